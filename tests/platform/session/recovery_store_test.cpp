// The recovery copies in a state folder of the test's own: one copy a running program, what a
// later start is offered, the five kept.
#include "platform/session/recovery_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each store stands for one run of the program, and all stores of a test share one folder.
// Destroying a store without endCleanly() plays a run that broke off, which is how the tests leave
// a copy to be offered.
class RecoveryStoreTest : public ::testing::Test {
  protected:
    std::unique_ptr<RecoveryStore> openStore() {
        auto store = std::make_unique<RecoveryStore>((folder / "state/tonebird").string());
        std::string error;
        EXPECT_TRUE(store->open(error)) << error;
        return store;
    }
    static RecoveryInfo unsavedSong(const char* name) {
        RecoveryInfo info;
        info.song = name;
        info.folder = "C:\\MUSIC";
        info.unsaved = true;
        return info;
    }
    // A run that wrote a copy of bytes and then ended without the user's own end.
    void crashedRun(const char* song, const Bytes& bytes) {
        // The store goes out of scope at the end without endCleanly(), so its copy counts as
        // unfinished. Waiting first makes sure that the copy has been written before the run is
        // gone.
        auto store = openStore();
        store->submit([bytes] { return bytes; }, unsavedSong(song));
        store->waitUntilWritten();
        EXPECT_EQ(store->copiesWritten(), 1u);
    }
    size_t copiesOnDisk() const {
        size_t n = 0;
        // The iterator throws if the folder does not exist, so a store must have been opened
        // before this is called. Files with another extension are not counted.
        for (const auto& entry : fs::directory_iterator(folder / "state/tonebird"))
            n += entry.path().extension() == ".tnb";
        return n;
    }

    // GoogleTest builds a new fixture for each test, so no copies carry over from one test to the
    // next.
    test::TempFolder folder;
};

TEST(RecoveryFolder, ComesFromXdgStateHomeOrHome) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied before the first setenv, which may invalidate the pointers getenv
    // returned. After that the pointers serve only to tell a variable that was unset from one that
    // was empty.
    const std::string state = savedState ? savedState : "", home = savedHome ? savedHome : "";
    setenv("XDG_STATE_HOME", "/s", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(RecoveryStore::folderFromEnvironment(), "/s/tonebird");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RecoveryStore::folderFromEnvironment(), "/h/.local/state/tonebird");
    setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the standard says
    EXPECT_EQ(RecoveryStore::folderFromEnvironment(), "/h/.local/state/tonebird");
    savedState ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST_F(RecoveryStoreTest, ACopyOfARunThatDidNotEndIsOfferedOnce) {
    crashedRun("SONG.TNB", {1, 2, 3});
    auto store = openStore();
    const auto copy = store->unfinishedCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->info.song, "SONG.TNB");
    EXPECT_EQ(copy->info.folder, "C:\\MUSIC");
    EXPECT_EQ(copy->written.size(), 16u) << copy->written;
    Bytes bytes;
    ASSERT_TRUE(store->readCopy(*copy, bytes));
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
    // The mask leaves out the set-id and sticky bits; what remains must be full access for the
    // owner and none for group or others.
    EXPECT_EQ(fs::status(folder / "state/tonebird").permissions() & fs::perms::all,
              fs::perms::owner_all);
    store->markOffered(*copy);
    EXPECT_FALSE(store->unfinishedCopy().has_value()) << "asked once only";
    EXPECT_TRUE(fs::exists(copy->copyPath)) << "a No leaves the copy where it is";
}

TEST_F(RecoveryStoreTest, NothingIsOfferedAfterACleanEndASaveOrFromARunningProgram) {
    {
        auto store = openStore();
        store->submit([] { return Bytes{4}; }, unsavedSong("CLEAN.TNB"));
        store->waitUntilWritten();
        store->endCleanly();
    }
    {
        auto store = openStore();
        store->submit([] { return Bytes{5}; }, unsavedSong("SAVED.TNB"));
        // This run has no clean end either; the later info with unsaved false is all that
        // withdraws its copy.
        RecoveryInfo saved = unsavedSong("SAVED.TNB");
        saved.unsaved = false;
        store->submitInfo(saved);
        store->waitUntilWritten();
    }
    auto running = openStore();
    // This store stays open while the next one looks, so its unsaved copy must be passed over as
    // belonging to a live run.
    running->writeNow({6}, unsavedSong("RUNNING.TNB"));
    auto store = openStore();
    EXPECT_FALSE(store->unfinishedCopy().has_value());
    // Once the running one has gone without its end, its copy is offered.
    running.reset();
    // The same store is asked again without being reopened, so the answer has to follow the other
    // run's end and not be fixed at open().
    const auto copy = store->unfinishedCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->info.song, "RUNNING.TNB");
}

TEST_F(RecoveryStoreTest, TwoProgramsWriteCopiesOfTheirOwn) {
    // Both stores live in one process, so the process id alone could not keep their paths apart.
    auto first = openStore();
    auto second = openStore();
    EXPECT_NE(first->copyPath(), second->copyPath());
    first->writeNow({1}, unsavedSong("A.TNB"));
    second->writeNow({2}, unsavedSong("B.TNB"));
    EXPECT_EQ(test::readBytes(first->copyPath()), Bytes{1});
    EXPECT_EQ(test::readBytes(second->copyPath()), Bytes{2});
}

TEST_F(RecoveryStoreTest, TheNewestFiveCopiesAreKept) {
    std::vector<std::string> paths;
    for (int run = 0; run < 7; ++run) {
        auto store = openStore();
        store->writeNow({static_cast<uint8_t>(run)}, unsavedSong("S.TNB"));
        paths.push_back(store->copyPath());
        // The limit is checked while the run is still open, so its own copy counts among those
        // kept.
        EXPECT_LE(copiesOnDisk(), RecoveryStore::KEPT_COPIES);
    }
    // Runs 0 to 6 write seven copies; with five kept, 0 and 1 are gone and 2 to 6 remain.
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(fs::exists(paths[i]), i >= 2) << i;
    // The newest unfinished one is the one offered.
    auto store = openStore();
    const auto copy = store->unfinishedCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->copyPath, paths.back());
}

TEST_F(RecoveryStoreTest, TheLatestQueuedCopyWinsAndWriteNowGoesLast) {
    auto store = openStore();
    // Copies in between may be skipped, so only the last is checked: 1000 bytes of 49. Each
    // function captures its i by value, because it may run after the loop has moved on.
    for (uint8_t i = 0; i < 50; ++i)
        store->submit([i] { return Bytes(1000, i); }, unsavedSong("S"));
    store->waitUntilWritten();
    EXPECT_EQ(test::readBytes(store->copyPath()), Bytes(1000, 49));
    store->submit([] { return Bytes(1000, 1); }, unsavedSong("S"));
    // The copy submitted just before may still be waiting; it must not replace this one
    // afterwards. The ten bytes are shorter than the thousand, so a leftover tail of the older
    // copy would show as well.
    ASSERT_TRUE(store->writeNow(Bytes(10, 2), unsavedSong("S")));
    store->waitUntilWritten();
    EXPECT_EQ(test::readBytes(store->copyPath()), Bytes(10, 2));
    EXPECT_EQ(store->writeFailures(), 0u);
}

TEST_F(RecoveryStoreTest, AFolderThatCannotBeMadeIsSaid) {
    test::writeFile(folder / "state", "a file where the folder would be");
    // Built directly, since openStore() expects open() to succeed. The plain file named state
    // makes it impossible to create a folder beneath it.
    RecoveryStore store((folder / "state/tonebird").string());
    std::string error;
    EXPECT_FALSE(store.open(error));
    EXPECT_NE(error.find("state"), std::string::npos) << error;
    // After a failed open the store can still be called, and a write reports failure through its
    // result.
    EXPECT_FALSE(store.writeNow({1}, unsavedSong("S.TNB")));
}

}  // namespace
}  // namespace tb
