// A mutex whose holder runs at the priority of the highest thread waiting for it. The clock's
// thread, real-time where the host allows it, waits for the processor while the program thread
// of ordinary priority holds it; on a busy machine any other process could otherwise keep the
// holder, and so the card, off the processor for a whole time slice, and the sound runs dry.
// Uncontended, it costs what a plain mutex does.
#pragma once

#include <pthread.h>

namespace tb {

class InheritingMutex {
  public:
    InheritingMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        // Where the protocol is not supported the mutex is an ordinary one.
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        if (pthread_mutex_init(&mutex_, &attributes) != 0) pthread_mutex_init(&mutex_, nullptr);
        pthread_mutexattr_destroy(&attributes);
    }
    ~InheritingMutex() { pthread_mutex_destroy(&mutex_); }
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t mutex_;
};

}  // namespace tb
