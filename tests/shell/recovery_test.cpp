// The song's recovery copy through the shell's SongRecovery and a state folder of the test's
// own: what reaches the copy and when, what the next start offers, and the end on a signal in
// the middle of a save (in a child process).
#include "shell/recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/session/ending.h"
#include "shell/shell.h"
#include "song/song.h"
#include "song/song_files.h"
#include "song/tnb_format.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/tui_fixture.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = SongRecovery::Clock;

// A heap that tells a song's blocks apart: frees them when the copy's song goes.
struct LooseBlocks {
    static SampleBlock* allocate(uint32_t length) {
        return static_cast<SampleBlock*>(std::malloc(sizeof(SampleBlock) + length));
    }
    static void attach(int, SampleBlock*) {}
    static void release(int, SampleBlock* block) { std::free(block); }
    static constexpr SampleBlockOps OPS = {&allocate, &attach, &release};
};

class SongRecoveryTest : public TuiTest {
  protected:
    SongRecoveryTest() : program(machine) {}
    void SetUp() override {
        TuiTest::SetUp();
        folder.enter();
        releaseSongBlocks(song, engineSampleBlocks);
        setNewSong(song);
        noteSongFiled();
    }
    void TearDown() override {
        test::releaseSamples();
        setNewSong(song);
        TuiTest::TearDown();
    }
    std::unique_ptr<RecoveryStore> openStore() {
        auto store = std::make_unique<RecoveryStore>(state());
        std::string error;
        EXPECT_TRUE(store->open(error)) << error;
        return store;
    }
    std::string state() const { return (folder / ".state/tonebird").string(); }
    // The song a copy holds.
    static std::unique_ptr<Song> songOf(const Bytes& bytes) {
        auto loaded = std::make_unique<Song>();
        setNewSong(*loaded);
        MemoryInput input(bytes);
        EXPECT_EQ(readTnbSong(input, readTnbHeader(input), *loaded, LooseBlocks::OPS),
                  TnbReadResult::Ok);
        return loaded;
    }

    test::TestDos disk;
    Machine machine;
    ProgramThread program;
    test::TempFolder folder;
    const Clock::time_point start = Clock::now();
};

TEST_F(SongRecoveryTest, ChangesReachTheCopyOnlyOnceTheyAreThereAndAtMostEveryFewSeconds) {
    auto store = openStore();
    SongRecovery recovery(*store);
    recovery.poll(start + std::chrono::seconds(2));
    store->waitUntilWritten();
    EXPECT_EQ(store->copiesWritten(), 0u) << "a song without changes needs no copy";

    cellAt(song, 0, 0, 0) = {36, 100, 1, 0};
    test::putSample(1, Bytes(5000, 77), -1, 22050);
    recovery.poll(start + std::chrono::seconds(4));
    store->waitUntilWritten();
    ASSERT_EQ(store->copiesWritten(), 1u);
    auto copy = songOf(test::readBytes(store->copyPath()));
    EXPECT_EQ(cellAt(*copy, 0, 0, 0).note, 36);
    ASSERT_NE(copy->sampleBlocks[1], nullptr);
    EXPECT_EQ(copy->sampleBlocks[1]->data()[4999], 77);
    releaseSongBlocks(*copy, LooseBlocks::OPS);

    // A change right after waits for the next turn, then goes out with everything since.
    cellAt(song, 0, 1, 0) = {38, 100, 1, 0};
    recovery.poll(start + std::chrono::seconds(5));
    store->waitUntilWritten();
    EXPECT_EQ(store->copiesWritten(), 1u);
    cellAt(song, 0, 2, 0) = {40, 100, 1, 0};
    recovery.poll(start + std::chrono::seconds(8));
    store->waitUntilWritten();
    ASSERT_EQ(store->copiesWritten(), 2u);
    copy = songOf(test::readBytes(store->copyPath()));
    EXPECT_EQ(cellAt(*copy, 0, 1, 0).note, 38);
    EXPECT_EQ(cellAt(*copy, 0, 2, 0).note, 40);
    releaseSongBlocks(*copy, LooseBlocks::OPS);
    recovery.poll(start + std::chrono::seconds(20));
    store->waitUntilWritten();
    EXPECT_EQ(store->copiesWritten(), 2u) << "nothing new, nothing written";
}

// A sample erased and another imported in its place may get the same address; the copy must
// still see that it changed.
TEST_F(SongRecoveryTest, ASampleReplacedInTheSameSlotAndPlaceReachesTheCopy) {
    auto store = openStore();
    SongRecovery recovery(*store);
    test::putSample(3, Bytes(4000, 11), -1, 22050);
    recovery.poll(start + std::chrono::seconds(2));
    store->waitUntilWritten();
    SampleBlock* old = song.sampleBlocks[3];
    detachSample(3);
    freeSampleBlock(old);
    song.sampleBlocks[3] = nullptr;
    test::putSample(3, Bytes(4000, 22), -1, 22050);
    recovery.poll(start + std::chrono::seconds(6));
    store->waitUntilWritten();
    ASSERT_EQ(store->copiesWritten(), 2u);
    auto copy = songOf(test::readBytes(store->copyPath()));
    EXPECT_EQ(copy->sampleBlocks[3]->data()[0], 22);
    releaseSongBlocks(*copy, LooseBlocks::OPS);
}

// Megabytes of samples are copied a slice a look, so no look holds the program up for long;
// a sample replaced while its copy is under way starts the image again.
TEST_F(SongRecoveryTest, BigSamplesAreCopiedOverSeveralLooks) {
    auto store = openStore();
    SongRecovery recovery(*store);
    const size_t big = 3 * SongRecovery::COPY_SLICE + 100;
    test::putSample(0, Bytes(big, 5), -1, 22050);
    auto now = start + std::chrono::seconds(2);
    recovery.poll(now);
    recovery.poll(now);
    store->waitUntilWritten();
    EXPECT_EQ(store->copiesWritten(), 0u) << "half a sample is not written";
    SampleBlock* old = song.sampleBlocks[0];
    detachSample(0);
    freeSampleBlock(old);
    test::putSample(0, Bytes(big, 6), -1, 22050);
    for (int look = 0; look < 10; ++look) {
        now += std::chrono::seconds(4);
        recovery.poll(now);
    }
    store->waitUntilWritten();
    ASSERT_GE(store->copiesWritten(), 1u);
    auto copy = songOf(test::readBytes(store->copyPath()));
    ASSERT_NE(copy->sampleBlocks[0], nullptr);
    EXPECT_EQ(copy->sampleBlocks[0]->length, big);
    EXPECT_EQ(copy->sampleBlocks[0]->data()[0], 6);
    EXPECT_EQ(copy->sampleBlocks[0]->data()[big - 1], 6);
    releaseSongBlocks(*copy, LooseBlocks::OPS);
}

TEST_F(SongRecoveryTest, ASaveLeavesNothingToOfferAndAnEndBySignalWritesAtOnce) {
    {
        auto store = openStore();
        SongRecovery recovery(*store);
        cellAt(song, 5, 0, 0) = {50, 100, 0, 0};
        recovery.poll(start + std::chrono::seconds(2));
        store->waitUntilWritten();
        noteSongFiled();  // as a save does
        recovery.poll(start + std::chrono::seconds(4));
        store->waitUntilWritten();
    }
    EXPECT_FALSE(openStore()->unfinishedCopy().has_value());
    {
        auto store = openStore();
        SongRecovery recovery(*store);
        cellAt(song, 5, 1, 0) = {52, 100, 0, 0};
        recovery.writeBeforeEnd();
        auto copy = songOf(test::readBytes(store->copyPath()));
        EXPECT_EQ(cellAt(*copy, 5, 1, 0).note, 52);
    }
    EXPECT_TRUE(openStore()->unfinishedCopy().has_value());
}

TEST_F(SongRecoveryTest, TheNextStartOffersTheCopyAndYesRestoresItUnderItsName) {
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        {
            // A run that ended by a signal with a change it never saved.
            auto store = openStore();
            SongRecovery recovery(*store);
            std::strcpy(song.songFileName, "MINE.TNB");
            cellAt(song, 2, 3, 1) = {60, 90, 0, 0};
            song.header.tempo = 133;
            recovery.writeBeforeEnd();
        }
        setNewSong(song);
        noteSongFiled();
        auto store = openStore();
        SongRecovery recovery(*store);
        front.queueWaitFor("Restore it?").queueCall([&](Console&) {
            EXPECT_EQ(at(22, 10, 25), "Recovery copy of MINE.TNB");
            EXPECT_EQ(at(22, 11, 3), "of ");
            EXPECT_EQ(at(22, 12, 30), "changes that were never saved.");
        });
        front.queueText(answer);
        std::string where;
        EXPECT_EQ(recovery.offerRestore(where), *answer == 'y');
        EXPECT_TRUE(front.scriptDone());
        if (*answer == 'y') {
            EXPECT_EQ(cellAt(song, 2, 3, 1).note, 60);
            EXPECT_EQ(song.header.tempo, 133);
            EXPECT_STREQ(song.songFileName, "MINE.TNB");
            // Unsaved still: this run keeps a copy of its own of it.
            recovery.poll(start + std::chrono::seconds(2));
            store->waitUntilWritten();
            EXPECT_EQ(store->copiesWritten(), 1u);
        } else {
            EXPECT_EQ(cellAt(song, 2, 3, 1).note, 0);
        }
        // A No leaves the copy to be opened by hand; either way the question comes once.
        EXPECT_FALSE(recovery.offerRestore(where));
    }
}

// A signal in the middle of a save once ended the program at once and left a half-written
// TB*.TMP beside the song. Now the save finishes first, or, when it takes longer than the
// grace, the file goes.
class EndDuringSaveTest : public ::testing::Test {
  protected:
    // The child runs the test again from its start, in a process of its own: it takes the
    // parent's folder from the environment.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* shared = std::getenv("TONEBIRD_TEST_SAVE_FOLDER");
        if (shared != nullptr) {
            where = shared;
        } else {
            where = folder.path();
            setenv("TONEBIRD_TEST_SAVE_FOLDER", where.c_str(), 1);
        }
    }
    void TearDown() override { unsetenv("TONEBIRD_TEST_SAVE_FOLDER"); }
    test::TempFolder folder;
    fs::path where;

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(where))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The whole program on the headless console: F1, F7, a name, Enter; the signal comes with
    // the save's first write, and each write takes writeMs.
    // Sends the signal at the save's first write, with its temporary file beside the song,
    // and takes writeMs for every write.
    struct SlowDisk : test::TestHost {
        int writeMs = 0;
        bool signalled = false;
        ssize_t write(int fd, const void* buffer, size_t count) override {
            if (!signalled) {
                signalled = true;
                bool temporary = false;
                for (const auto& entry : fs::directory_iterator("."))
                    temporary |= entry.path().extension() == ".TMP";
                if (!temporary) _exit(9);
                kill(getpid(), SIGTERM);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(writeMs));
            return TestHost::write(fd, buffer, count);
        }
    };

    void saveAndSignal(int writeMs, unsigned grace) {
        SlowDisk host;
        host.writeMs = writeMs;
        dos::Dos dos(host);
        dos::CurrentDos current(dos);
        Machine machine;
        ProgramThread program(machine);
        Console screen;
        setConsole(&screen);
        HeadlessFrontend front(screen);
        fs::current_path(where);
        ending::install(grace);
        front.queueWaitFor("SB.DRV did not load").queueKeyCode(KEY_ENTER);
        front.queueWaitFor("NOTE VEL SMP").queueKeyCode(KEY_F1);
        front.queueWaitFor("loaded file:").queueKeyCode(KEY_F7);
        front.queueWaitFor("Saving song");
        for (int i = 0; i < 8; ++i) front.queueKey(PcKey::Delete);
        front.queueText("SONG").queueKey(PcKey::Enter);
        Pages pages;
        cellAt(song, 0, 0, 0) = {36, 100, 0, 0};
        runShell(pages);
        _exit(7);  // never: the end comes by the signal
    }
};

TEST_F(EndDuringSaveTest, TheSaveFinishesAndThenTheProgramEnds) {
    EXPECT_EXIT(saveAndSignal(1, 30), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(names(), std::vector<std::string>{"SONG.TNB"});
    EXPECT_EQ(fs::file_size(where / "SONG.TNB"), 6176u);
}

TEST_F(EndDuringSaveTest, ASaveThatOutlastsTheGraceLeavesNoHalfFile) {
    EXPECT_EXIT(saveAndSignal(3000, 1), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tb
