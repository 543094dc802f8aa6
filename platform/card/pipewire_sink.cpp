/*
 * Feeds a DeviceSink's queue into a PipeWire stream, calling libpipewire through a table of
 * function pointers filled on first use. open builds the loop, context and core connection once;
 * openDevice and closeDevice then make and destroy streams on that core as the base class asks.
 * Three threads meet here: the caller's, which holds the loop's lock for its calls on the core or
 * a stream; the loop's, which reports state changes and wakes a waiting openDevice; and the data
 * thread, which runs process without that lock. So gateOpen_ and pulling_, not the lock, decide
 * when the queue may be pulled from.
 */
#include "platform/card/pipewire_sink.h"

#include <dlfcn.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/card/loaded_library.h"

namespace tb {

namespace {

// The functions of libpipewire the stream needs, looked up at the first opening; the rest of
// what the headers offer is inline.
struct PipeWire {
    // decltype takes only the type from the header and refers to no symbol, so the program links
    // and starts without libpipewire.
    decltype(&pw_init) init;
    decltype(&pw_log_set_level) logSetLevel;
    decltype(&pw_thread_loop_new) loopNew;
    decltype(&pw_thread_loop_destroy) loopDestroy;
    decltype(&pw_thread_loop_start) loopStart;
    decltype(&pw_thread_loop_stop) loopStop;
    decltype(&pw_thread_loop_lock) loopLock;
    decltype(&pw_thread_loop_unlock) loopUnlock;
    decltype(&pw_thread_loop_get_loop) loopGetLoop;
    decltype(&pw_thread_loop_signal) loopSignal;
    decltype(&pw_thread_loop_timed_wait) loopTimedWait;
    decltype(&pw_context_new) contextNew;
    decltype(&pw_context_destroy) contextDestroy;
    decltype(&pw_context_connect) contextConnect;
    decltype(&pw_core_disconnect) coreDisconnect;
    decltype(&pw_properties_new) propertiesNew;
    decltype(&pw_stream_new) streamNew;
    decltype(&pw_stream_add_listener) streamAddListener;
    decltype(&pw_stream_connect) streamConnect;
    decltype(&pw_stream_destroy) streamDestroy;
    decltype(&pw_stream_dequeue_buffer) dequeue;
    decltype(&pw_stream_queue_buffer) queue;
    decltype(&pw_stream_set_active) setActive;
};

// Written once, inside the initialisation in pipeWire, and read by open after a null result.
std::string loadError;

// The static's initialiser runs once even when threads race to it, and a failure is kept as well:
// after a null, later calls return null without trying again.
const PipeWire* pipeWire() {
    static const PipeWire* const loaded = []() -> const PipeWire* {
        void* library = dlopen(PIPEWIRE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        static PipeWire f;
        // The chain stops at the first name not found, so dlerror still speaks of that one when
        // loadFailure asks.
        if (library != nullptr && resolveFunction(library, "pw_init", f.init) &&
            resolveFunction(library, "pw_log_set_level", f.logSetLevel) &&
            resolveFunction(library, "pw_thread_loop_new", f.loopNew) &&
            resolveFunction(library, "pw_thread_loop_destroy", f.loopDestroy) &&
            resolveFunction(library, "pw_thread_loop_start", f.loopStart) &&
            resolveFunction(library, "pw_thread_loop_stop", f.loopStop) &&
            resolveFunction(library, "pw_thread_loop_lock", f.loopLock) &&
            resolveFunction(library, "pw_thread_loop_unlock", f.loopUnlock) &&
            resolveFunction(library, "pw_thread_loop_get_loop", f.loopGetLoop) &&
            resolveFunction(library, "pw_thread_loop_signal", f.loopSignal) &&
            resolveFunction(library, "pw_thread_loop_timed_wait", f.loopTimedWait) &&
            resolveFunction(library, "pw_context_new", f.contextNew) &&
            resolveFunction(library, "pw_context_destroy", f.contextDestroy) &&
            resolveFunction(library, "pw_context_connect", f.contextConnect) &&
            resolveFunction(library, "pw_core_disconnect", f.coreDisconnect) &&
            resolveFunction(library, "pw_properties_new", f.propertiesNew) &&
            resolveFunction(library, "pw_stream_new", f.streamNew) &&
            resolveFunction(library, "pw_stream_add_listener", f.streamAddListener) &&
            resolveFunction(library, "pw_stream_connect", f.streamConnect) &&
            resolveFunction(library, "pw_stream_destroy", f.streamDestroy) &&
            resolveFunction(library, "pw_stream_dequeue_buffer", f.dequeue) &&
            resolveFunction(library, "pw_stream_queue_buffer", f.queue) &&
            resolveFunction(library, "pw_stream_set_active", f.setActive)) {
            f.init(nullptr, nullptr);
            // The library's complaints (a server that went away, a missing real-time kit)
            // would land on the program's screen; PIPEWIRE_DEBUG still asks for them.
            if (std::getenv("PIPEWIRE_DEBUG") == nullptr) f.logSetLevel(SPA_LOG_LEVEL_NONE);
            return &f;
        }
        loadError = loadFailure(PIPEWIRE_LIBRARY);
        return nullptr;
    }();
    return loaded;
}

// How long an opening may take before the server is given up on: the session manager links
// the stream to the sink in this time even on a loaded machine.
constexpr int OPEN_SECONDS = 3;

// Holds the loop's lock for a scope, so the early returns of the callers release it too. A copy
// would unlock twice, hence none is allowed.
class LoopLock {
  public:
    LoopLock(const PipeWire& pw, pw_thread_loop* loop) : pw_(pw), loop_(loop) {
        pw_.loopLock(loop_);
    }
    ~LoopLock() { pw_.loopUnlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    const PipeWire& pw_;
    pw_thread_loop* loop_;
};

}  // namespace

// What the library keeps pointers to while a stream lives. The sink owns it through handles_,
// which outlasts the stream because the destructor's body closes the stream before members are
// destroyed.
struct PipeWireSink::Handles {
    spa_hook listener{};
    pw_stream_events events{};

    static void process(void* user) { static_cast<PipeWireSink*>(user)->process(); }
    // Called with the loop's lock held, which is what lets openDevice read state_ and streamError_
    // plainly. The signal ends its timed wait early; false means the loop does not wait for the
    // woken thread to acknowledge.
    static void stateChanged(void* user, pw_stream_state, pw_stream_state state,
                             const char* error) {
        auto* sink = static_cast<PipeWireSink*>(user);
        sink->state_ = state;
        if (state == PW_STREAM_STATE_ERROR && error != nullptr) sink->streamError_ = error;
        pipeWire()->loopSignal(sink->loop_, false);
    }
};

// The output setting is looked at first: "sdl" with driver "pipewire" gives false. With no such
// setting, a null or empty driver gives true and "alsa" gives false.
bool wantsPipeWire(const char* outputSetting, const char* sdlDriver) {
    if (outputSetting != nullptr && std::string_view(outputSetting) == "sdl") return false;
    return sdlDriver == nullptr || *sdlDriver == '\0' || std::string_view(sdlDriver) == "pipewire";
}

std::unique_ptr<PipeWireSink> PipeWireSink::open(const DeviceSinkOptions& options,
                                                 std::string& error) {
    if (pipeWire() == nullptr) {
        error = loadError;
        return nullptr;
    }
    DeviceSinkOptions streamOptions = options;
    streamOptions.lateTakesAreShort = false;
    std::unique_ptr<PipeWireSink> sink(new PipeWireSink(streamOptions));
    // connect must come first, since openDevice makes its stream on core_. When either fails, the
    // destructor takes down whatever was built so far.
    if (!sink->connect(error) || !sink->start(error)) return nullptr;
    return sink;
}

PipeWireSink::PipeWireSink(const DeviceSinkOptions& options) : DeviceSink(options) {}

bool PipeWireSink::connect(std::string& error) {
    const PipeWire& pw = *pipeWire();
    handles_ = std::make_unique<Handles>();
    handles_->events.version = PW_VERSION_STREAM_EVENTS;
    handles_->events.state_changed = &Handles::stateChanged;
    handles_->events.process = &Handles::process;
    loop_ = pw.loopNew("tonebird-sound", nullptr);
    if (loop_ == nullptr) {
        error = "cannot make PipeWire's loop";
        return false;
    }
    // The real-time client configuration makes the context's data thread, where the stream's
    // cycles run, real-time (directly where the user may, else through RealtimeKit).
    context_ = pw.contextNew(pw.loopGetLoop(loop_),
                             pw.propertiesNew(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    // The context is made before the loop's thread runs, so it needs no lock; everything after
    // loopStart does.
    if (context_ == nullptr || pw.loopStart(loop_) != 0) {
        error = "cannot start PipeWire's client";
        return false;
    }
    LoopLock lock(pw, loop_);
    core_ = pw.contextConnect(context_, nullptr, 0);
    if (core_ == nullptr) {
        error = std::string("no PipeWire server (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

PipeWireSink::~PipeWireSink() {
    // Must happen here and not in a base destructor: closeDevice is virtual, and the data thread
    // may still be pulling from the queue until the gate shuts.
    closeForGood();
    const PipeWire* pw = pipeWire();
    if (pw == nullptr || loop_ == nullptr) return;
    {
        // The lock has to be released before loopStop, which waits for the loop's thread to end;
        // that thread may need the lock to get there.
        LoopLock lock(*pw, loop_);
        if (core_ != nullptr) pw->coreDisconnect(core_);
        core_ = nullptr;
    }
    pw->loopStop(loop_);
    // The context was made on this loop, so it goes before the loop does.
    if (context_ != nullptr) pw->contextDestroy(context_);
    pw->loopDestroy(loop_);
}

bool PipeWireSink::openDevice(uint32_t rate, uint16_t frames, std::string& error) {
    const PipeWire& pw = *pipeWire();
    char latency[32], nodeRate[32];
    // For 256 frames at 44100 this gives "256/44100", about 5.8 ms, and the node rate below
    // becomes "1/44100".
    std::snprintf(latency, sizeof latency, "%u/%u", static_cast<unsigned>(frames), rate);
    std::snprintf(nodeRate, sizeof nodeRate, "1/%u", rate);
    LoopLock lock(pw, loop_);
    // The latency asks the graph for a cycle of our buffer; the rate lets a server that allows
    // it run the graph at the card's rate, without resampling.
    pw_properties* props = pw.propertiesNew(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_APP_NAME, "Tonebird", PW_KEY_NODE_NAME, "tonebird", PW_KEY_NODE_LATENCY, latency,
        PW_KEY_NODE_RATE, nodeRate, nullptr);
    // The stream takes over props, so no path below frees them.
    stream_ = pw.streamNew(core_, "Tonebird", props);
    if (stream_ == nullptr) {
        error = std::string("cannot make a PipeWire stream (") + std::strerror(errno) + ")";
        return false;
    }
    // Reset before connecting, or a state left by an earlier stream could end the wait below at
    // once.
    state_ = PW_STREAM_STATE_UNCONNECTED;
    streamError_.clear();
    frames_ = frames;
    pw.streamAddListener(stream_, &handles_->listener, &handles_->events, this);
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    builder.data = buffer;
    builder.size = sizeof buffer;
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16;
    info.rate = rate;
    info.channels = static_cast<uint32_t>(channels());
    if (channels() == 1) {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    } else {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    // The only format offered is the queue's own, interleaved 16-bit samples, so process can pull
    // straight into the stream's buffer. The pod lies in the local buffer, which must last until
    // streamConnect returns.
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // Opened before connecting because cycles may start while this function still waits; behind a
    // shut gate they would get silence.
    gateOpen_ = true;
    // MAP_BUFFERS gives process a pointer it can write through, and RT_PROCESS has it called on
    // the data thread instead of the loop's.
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    int result = pw.streamConnect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(OPEN_SECONDS);
    // The timed wait gives up the lock while it sleeps, so stateChanged can run. It sleeps a
    // second at most, so a server that never answers is still noticed, up to about a second past
    // the deadline.
    while (result == 0 && state_ != PW_STREAM_STATE_PAUSED && state_ != PW_STREAM_STATE_STREAMING &&
           state_ != PW_STREAM_STATE_ERROR && std::chrono::steady_clock::now() < deadline)
        pw.loopTimedWait(loop_, 1);
    if (result == 0 && (state_ == PW_STREAM_STATE_PAUSED || state_ == PW_STREAM_STATE_STREAMING))
        return true;
    error = result != 0
                ? std::string("cannot connect the PipeWire stream (") + std::strerror(-result) + ")"
            : state_ == PW_STREAM_STATE_ERROR ? "the PipeWire stream failed: " + streamError_
                                              : std::string("the PipeWire stream did not start");
    // The base class does not count a failed opening as open and will not call closeDevice for it,
    // so the stream is taken down here.
    closeGate();
    pw.streamDestroy(stream_);
    stream_ = nullptr;
    return false;
}

void PipeWireSink::closeDevice() {
    if (stream_ == nullptr) return;
    const PipeWire& pw = *pipeWire();
    LoopLock lock(pw, loop_);
    closeGate();
    pw.streamDestroy(stream_);
    stream_ = nullptr;
}

bool PipeWireSink::pauseDevice() {
    if (stream_ == nullptr) return false;
    const PipeWire& pw = *pipeWire();
    LoopLock lock(pw, loop_);
    // Shut before the stream is asked to stop, since cycles may still arrive after the request and
    // DeviceSink clears the queue next. If setActive fails, the false makes DeviceSink close the
    // stream instead.
    closeGate();
    return pw.setActive(stream_, false) == 0;
}

bool PipeWireSink::resumeDevice() {
    if (stream_ == nullptr) return false;
    const PipeWire& pw = *pipeWire();
    LoopLock lock(pw, loop_);
    // The stream may have failed while paused. After a false, DeviceSink::play reopens, which
    // first closes this stream.
    if (state_ == PW_STREAM_STATE_ERROR || state_ == PW_STREAM_STATE_UNCONNECTED) return false;
    gateOpen_ = true;
    return pw.setActive(stream_, true) == 0;
}

// Callers hold the loop's lock while this spins. That cannot deadlock, because process never takes
// the lock, and the wait lasts no longer than one pull.
void PipeWireSink::closeGate() {
    gateOpen_.store(false);
    while (pulling_.load()) std::this_thread::yield();
}

void PipeWireSink::process() {
    const PipeWire& pw = *pipeWire();
    pw_buffer* buffer = pw.dequeue(stream_);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    const uint32_t stride = static_cast<uint32_t>(channels()) * sizeof(int16_t);
    uint32_t frames = 0;
    if (data.data != nullptr) {
        // In stereo a frame is 4 bytes: a maxsize of 4096 has room for 1024 frames, a request for
        // 256 cuts that to 256, so 512 samples are pulled and the chunk's size is 1024 bytes.
        frames = data.maxsize / stride;
        // The server says how much this cycle needs; an older one does not, and gets our buffer.
        frames = std::min<uint32_t>(
            frames, buffer->requested != 0 ? static_cast<uint32_t>(buffer->requested) : frames_);
        auto* samples = static_cast<int16_t*>(data.data);
        const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels());
        // Sequentially consistent with closeGate: either it sees this pull, or this pull sees
        // the gate shut.
        pulling_.store(true);
        if (gateOpen_.load())
            pullFromQueue(samples, count);
        else
            std::fill(samples, samples + count, int16_t{0});
        pulling_.store(false);
    }
    // Reached without mapped memory too, with frames 0: the buffer goes back empty, because one
    // that is dequeued and never queued is lost to the stream.
    data.chunk->offset = 0;
    data.chunk->stride = static_cast<int32_t>(stride);
    data.chunk->size = frames * stride;
    pw.queue(stream_, buffer);
}

}  // namespace tb
