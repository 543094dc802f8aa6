// The end on a signal from outside, in a child process of the test's own: the program ends at
// its next look at its input, or from the alarm when it does not look in time, and either way
// with the temporary files of unfinished saves gone.
#include "platform/session/ending.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/temp_folder.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Runs body in a child process; the signal that ended it, or minus its exit status.
int endingSignalOf(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(Ending, TheSignalWaitsForTheProgramsNextLookAtItsInput) {
    test::TempFolder folder;
    const fs::path finished = folder / "finished";
    const int signal = endingSignalOf([&] {
        ending::install(30);
        raise(SIGHUP);
        // Still here: what the program was doing goes on to its end.
        test::writeFile(finished, "yes");
        if (const int asked = ending::requested()) ending::endBySignal(asked);
    });
    EXPECT_EQ(signal, SIGHUP);
    EXPECT_TRUE(fs::exists(finished));
}

TEST(Ending, AProgramThatDoesNotLookIsEndedWithItsTemporariesRemoved) {
    test::TempFolder folder;
    const fs::path temporary = folder / "TB123456.TMP", other = folder / "KEEP.TNB";
    test::writeFile(temporary, "half a song");
    test::writeFile(other, "a song");
    const auto started = std::chrono::steady_clock::now();
    const int signal = endingSignalOf([&] {
        ending::install(1);
        ending::trackTemporary(temporary.c_str());
        const int done = ending::trackTemporary((folder / "DONE.TMP").c_str());
        ending::forgetTemporary(done);
        kill(getpid(), SIGTERM);
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(other));
}

TEST(Ending, AnIgnoredSignalStaysIgnored) {
    const int signal = endingSignalOf([] {
        ::signal(SIGHUP, SIG_IGN);
        ending::install(1);
        raise(SIGHUP);
        if (ending::requested() != 0) _exit(3);
        ending::uninstall();
    });
    EXPECT_EQ(signal, 0);
}

}  // namespace
}  // namespace tb
