// LOAD and SAVE driven through the headless console as a user would: keys, clicks, the boxes
// they answer, and the files left in a directory of the test's own.
#include "song/song_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/page_test.h"
#include "tui/colours.h"
#include "tui/screen.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Runs each test inside a temporary folder, which the program sees as its current directory.
// Answers are queued in front before saveSong or loadSong is called, because those calls return
// only when their boxes have been answered. scriptDone then tells whether every queued wait, key
// and check was used up, so a box that never appeared is noticed.
class SongFilesTest : public PageTest {
  protected:
    SongFilesTest() : program(machine) {}

    void SetUp() override {
        PageTest::SetUp();
        folder.enter();
    }

    void hostFile(const std::string& name, const Bytes& bytes) {
        test::writeFile(root / name, bytes);
    }
    Bytes hostContent(const std::string& name) const { return test::readBytes(root / name); }
    std::vector<std::string> directoryNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted to be
        // compared with a list. It does not descend either: a subfolder counts as one name.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The song as the format writes it, without touching the file system.
    static Bytes songBytes() {
        // Works on the global song and leaves the offsets of the sample data and the slot table in
        // its header. The tests that patch the bytes of a file read them there after this call.
        prepareTnbHeader(song);
        MemoryOutput out;
        // ASSERT_TRUE cannot be used here, since it returns without a value from a function that
        // must return one.
        EXPECT_TRUE(writeTnbSong(out, song));
        return out.bytes();
    }

    // Answers the save dialog: clears the proposed name and types another, or cancels.
    void queueSaveAs(const std::string& name) {
        front.queueWaitFor("Saving song");
        // The name field is 8 characters wide, so eight deletes empty it whatever name is
        // proposed.
        for (int i = 0; i < 8; ++i) front.queueKey(PcKey::Delete);
        front.queueText(name).queueKey(PcKey::Enter);
    }
    void queueMessageAnswer(const std::string& line) {
        front.queueWaitFor(line).queueKey(PcKey::Enter);
    }

    test::TestDos disk;
    // Must stay above program, which is constructed with it, just as folder must stay above root.
    Machine machine;
    ProgramThread program;
    test::TempFolder folder;
    const fs::path root = folder.path();
};

TEST_F(SongFilesTest, SaveDialogProposesTheNameWithoutExtensionAndSavesACutName) {
    // A file bearing the name the save once wrote to first must survive it.
    hostFile("TNBSAV00.TMP", {4, 5, 6});
    fillPattern();
    // Set by the queued call, so that a script which never reached the checks cannot pass
    // unnoticed.
    bool checked = false;
    front.queueWaitFor("Saving song").queueCall([&](Console&) {
        EXPECT_EQ(front.text(22, 11, 11), "Saving song");
        // "Filename: " takes 10 columns from column 22, so the name itself begins at column 32. It
        // is padded to 8 characters before the extension.
        EXPECT_EQ(front.text(22, 13, 22), "Filename: NONAME  .TNB");
        EXPECT_EQ(front.attributeAt(22, 13), ATTR_DIALOG);
        EXPECT_EQ(front.text(32, 13, 8), "NONAME  ");
        EXPECT_EQ(front.attributeAt(32, 13), ATTR_TEMPLATE);
        // The key line fills the whole row: 33 characters of text and 47 spaces make 80 columns.
        EXPECT_EQ(front.rowText(24),
                  std::string("  ESC = Cancel  |  RETURN = Input") + std::string(47, ' '));
        EXPECT_EQ(front.attributeAt(79, 24), ATTR_KEY_LINE);
        checked = true;
    });
    for (int i = 0; i < 6; ++i) front.queueKey(PcKey::Delete);
    // The name is cut at the dot, which leaves "A", and then gets the song extension.
    front.queueText("A.B").queueKey(PcKey::Enter);
    saveSong();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(directoryNames(), (std::vector<std::string>{"A.TNB", "TNBSAV00.TMP"}));
    EXPECT_EQ(hostContent("TNBSAV00.TMP"), (Bytes{4, 5, 6}));
    // 32 + 1024 + 1024 + 4096 bytes: a song without notes still writes one Sequence of 1024 bytes,
    // and there is no sample data.
    EXPECT_EQ(hostContent("A.TNB").size(), 6176u);
    EXPECT_STREQ(song.songFileName, "A.TNB");
    EXPECT_TRUE(pageEqualsPattern());
}

TEST_F(SongFilesTest, CancelledOrEmptyNameWritesNothing) {
    const std::function<void()> answers[] = {
        [&] { front.queueWaitFor("Saving song").queueKey(PcKey::Escape); },
        [&] { queueSaveAs(""); },
        // A name that starts with a dot is empty once cut.
        [&] { queueSaveAs(".X"); },
    };
    // The rounds share one song and one folder without a reset, because a save that was given up
    // must leave both as they were.
    for (const auto& answer : answers) {
        fillPattern();
        answer();
        saveSong();
        EXPECT_TRUE(front.scriptDone());
        EXPECT_TRUE(directoryNames().empty());
        EXPECT_STREQ(song.songFileName, "NONAME.TNB");
        EXPECT_TRUE(pageEqualsPattern());
    }
}

TEST_F(SongFilesTest, ReadOnlyFileIsNotWritten) {
    const Bytes old = {1, 2, 3};
    hostFile("RO.TNB", old);
    // No write right for anyone, which is what makes the file read-only to the program.
    fs::permissions(root / "RO.TNB", fs::perms::owner_read | fs::perms::group_read);
    queueSaveAs("ro");
    front.queueWaitFor("This file is READONLY.").queueCall([&](Console&) {
        EXPECT_EQ(front.text(22, 10, 6), "ro.TNB");  // as typed
        EXPECT_EQ(front.text(22, 13, 20), "You cannot write it!");
    });
    front.queueKey(PcKey::Enter);
    saveSong();
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(hostContent("RO.TNB"), old);
    EXPECT_STREQ(song.songFileName, "NONAME.TNB");
}

TEST_F(SongFilesTest, ExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    const Bytes old = {9, 9, 9, 9};
    cellAt(song, 1, 0, 0) = {36, 100, 0, 0};
    // Taken before any dialog, so it shows what the file must hold if the answer lets the save go
    // ahead.
    const Bytes expected = songBytes();
    struct Case {
        const char* answer;
        bool replaced;
    };
    // "\x1b" is the Escape character, and J is accepted as a yes just as Y is. The old file is put
    // back at the start of each round, so no case depends on the one before.
    for (const Case c : {Case{"n", false}, Case{"\x1b", false}, Case{"J", true}}) {
        SCOPED_TRACE(c.answer);
        hostFile("OLD.TNB", old);
        queueSaveAs("old");
        front.queueWaitFor("This file already exists.").queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 10, 7), "old.TNB");
            EXPECT_EQ(front.text(22, 13, 10), "Overwrite?");
        });
        front.queueText(c.answer);
        saveSong();
        EXPECT_TRUE(front.scriptDone());
        EXPECT_EQ(hostContent("OLD.TNB"), c.replaced ? expected : old);
        EXPECT_EQ(directoryNames(), std::vector<std::string>{"OLD.TNB"});
    }
}

// Saving used to delete the old file first, so a full disk lost the song on disk as well.
TEST_F(SongFilesTest, SaveThatFailsMidwayLeavesTheOldFileByteForByte) {
    // The content follows the index, and the length differs from that of the song's file. A
    // partial overwrite, a truncation or an appended piece would all show in the comparison.
    Bytes old(10000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 13);
    test::putSample(3, Bytes(50000, 77), -1, 11025);
    struct Case {
        const char* what;
        // How many bytes the disk still takes before a write fails; hardError makes that failure a
        // write fault instead of a full disk.
        uint64_t bytesLeft;
        bool hardError;
    };
    // The sample data starts at 32 + 1024 + 1024 = 2080, so a limit of 20000 strikes 17920 bytes
    // into the 50000 of the sample. The last limit is the length of the whole file, 56176 bytes:
    // everything has been written once, and the first write to fail is the one that goes back to
    // the header.
    const Case cases[] = {
        {"disk full at once", 0, false},
        {"disk full in the sample data", 20000, false},
        {"write fault in the header rewrite", 32 + 1024 + 1024 + 50000 + 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostFile("KEEP.TNB", old);
        std::strcpy(song.songFileName, "KEEP.TNB");
        disk.host.failWritesAfter(c.bytesLeft, c.hardError);
        queueSaveAs("keep");
        front.queueWaitFor("This file already exists.").queueText("y");
        front.queueWaitFor("Error while writing!!!").queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 10, 8), "keep.TNB");
            EXPECT_EQ(front.text(22, 13, 17), "File not saved!!!");
        });
        front.queueKey(PcKey::Enter);
        saveSong();
        disk.host.writeNormally();
        EXPECT_TRUE(front.scriptDone());
        EXPECT_EQ(hostContent("KEEP.TNB"), old);
        // The failed save must also take away whatever it had written under another name.
        EXPECT_EQ(directoryNames(), std::vector<std::string>{"KEEP.TNB"});
        EXPECT_STREQ(song.songFileName, "KEEP.TNB");
    }
}

// Saves once wrote to the first free name of TNBSAV00.TMP to TNBSAV99.TMP: the leftovers of
// killed saves used them up, and every later save failed.
TEST_F(SongFilesTest, LeftoversOfKilledSavesDoNotStopASave) {
    // Fills all hundred names from 00 to 99, with a zero put before the single digits.
    for (int i = 0; i < 100; ++i)
        hostFile("TNBSAV" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TMP", {7});
    queueSaveAs("new");
    saveSong();
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(hostContent("NEW.TNB"), songBytes());
    // The hundred leftovers and NEW.TNB.
    EXPECT_EQ(directoryNames().size(), 101u) << "nothing left of the save itself";
    EXPECT_EQ(hostContent("TNBSAV42.TMP"), Bytes{7});
}

// A save once replaced a link by a file of its own, with the rights every new file gets.
TEST_F(SongFilesTest, SaveKeepsLinksAndTheRightsOfTheOldFile) {
    // These rights are 0640, whereas a new file usually gets 0644, so a file that was created
    // afresh would give itself away.
    const fs::perms rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::create_directory(root / "store");
    hostFile("store/LINKED.TNB", {1, 2});
    // The target is relative, and is looked up from the folder that holds the link, not from the
    // current directory.
    fs::create_symlink("store/LINKED.TNB", root / "LINK.TNB");
    hostFile("PLAIN.TNB", {3, 4});
    for (const char* name : {"store/LINKED.TNB", "PLAIN.TNB"}) fs::permissions(root / name, rights);
    cellAt(song, 0, 0, 0) = {36, 100, 0, 0};
    const Bytes expected = songBytes();
    for (const char* name : {"link", "plain"}) {
        SCOPED_TRACE(name);
        queueSaveAs(name);
        front.queueWaitFor("This file already exists.").queueText("y");
        saveSong();
        EXPECT_TRUE(front.scriptDone());
    }
    EXPECT_TRUE(fs::is_symlink(root / "LINK.TNB"));
    for (const char* name : {"store/LINKED.TNB", "PLAIN.TNB"}) {
        SCOPED_TRACE(name);
        // Reading the file in store directly shows that the save went through the link to its
        // target.
        EXPECT_EQ(hostContent(name), expected);
        EXPECT_EQ(fs::status(root / name).permissions(), rights);
    }
    EXPECT_EQ(directoryNames(), (std::vector<std::string>{"LINK.TNB", "PLAIN.TNB", "store"}));
    EXPECT_EQ(fs::directory_iterator(root / "store")->path().filename(), "LINKED.TNB");
}

// A save under the name of a pipe or device (or of a link to one) once replaced it with a
// song file, without asking: the page could not open it, so it thought nothing was there.
TEST_F(SongFilesTest, SaveRefusesATargetThatIsNoFile) {
    fs::create_directory(root / "store");
    // Opening a pipe for writing can block until someone reads from it, so the save has to find
    // out what the target is before it opens it.
    ASSERT_EQ(mkfifo((root / "store/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root / "PIPE.TNB").c_str(), 0600), 0);
    fs::create_symlink(root / "store/pipe", root / "LINK.TNB");
    fs::create_directory(root / "DIR.TNB");
    for (const char* name : {"pipe", "link", "dir"}) {
        SCOPED_TRACE(name);
        queueSaveAs(name);
        front.queueWaitFor("Error while writing!!!").queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 13, 17), "File not saved!!!");
        });
        front.queueKey(PcKey::Enter);
        saveSong();
        EXPECT_TRUE(front.scriptDone());
        EXPECT_STREQ(song.songFileName, "NONAME.TNB");
    }
    // Each target must still be of its own kind. The link is checked by itself and so is the pipe
    // it points to, because a save could replace either one.
    EXPECT_TRUE(fs::is_fifo(root / "PIPE.TNB"));
    EXPECT_TRUE(fs::is_symlink(root / "LINK.TNB"));
    EXPECT_TRUE(fs::is_fifo(root / "store/pipe"));
    EXPECT_TRUE(fs::is_directory(root / "DIR.TNB"));
    EXPECT_EQ(directoryNames(),
              (std::vector<std::string>{"DIR.TNB", "LINK.TNB", "PIPE.TNB", "store"}));
}

// The song's name as the directory lists it, whatever case it was typed in.
TEST_F(SongFilesTest, ASavedNameIsTheNameTheListShows) {
    queueSaveAs("mySong");
    saveSong();
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"MYSONG.TNB"});
    EXPECT_STREQ(song.songFileName, "MYSONG.TNB");
    // A host file of that name in lower case is the one replaced, and keeps its DOS name.
    test::resetProgramState();
    // Gives the host file a lower-case name. DOS names ignore case, so "Other" must find this file
    // instead of creating OTHER.TNB beside it.
    fs::rename(root / "MYSONG.TNB", root / "other.tnb");
    queueSaveAs("Other");
    front.queueWaitFor("This file already exists.").queueText("y");
    saveSong();
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"other.tnb"});
    EXPECT_STREQ(song.songFileName, "OTHER.TNB");
}

// A file cut short loads as far as it goes, and the user hears of what is missing before a
// save can make the loss final.
TEST_F(SongFilesTest, AFileThatEndsEarlyLoadsWhatIsThereAndSaysSo) {
    cellAt(song, 0, 3, 0) = {36, 100, 0, 0};
    test::putSample(0, std::vector<uint8_t>(64, 7), -1, 8000);
    test::putSample(2, std::vector<uint8_t>(64, 9), -1, 8000);
    Bytes bytes = songBytes();
    // The slot table first and the samples after it, so that the cut falls in the first one.
    const uint32_t data = song.header.sampleDataOffset, table = song.header.sampleTableOffset;
    // In the bytes as written, the 128 bytes of sample data lie between data and table, and the
    // slot table comes last. The parts are put together again as head, slot table, samples, and
    // both offsets in the header are changed to match.
    Bytes reordered(bytes.begin(), bytes.begin() + data);
    reordered.insert(reordered.end(), bytes.begin() + table, bytes.end());
    reordered.insert(reordered.end(), bytes.begin() + data, bytes.begin() + table);
    std::memcpy(&reordered[offsetof(SongHeader, sampleTableOffset)], &data, 4);
    const uint32_t pcm = data + TNB_SLOT_TABLE_SIZE;
    std::memcpy(&reordered[offsetof(SongHeader, sampleDataOffset)], &pcm, 4);
    // Leaves 10 of the 64 bytes of slot 0 and nothing of slot 2, hence two samples cut short.
    reordered.resize(pcm + 10);
    hostFile("CUT.TNB", reordered);
    // Here the slot table is still at the end, so the missing 100 bytes are taken from it. Without
    // a complete table the samples cannot be found, even though their data is all there.
    bytes.resize(bytes.size() - 100);
    hostFile("TAIL.TNB", bytes);
    test::resetProgramState();

    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case c : {Case{"CUT.TNB", "2 samples were cut short!!!"},
                         Case{"TAIL.TNB", "Its samples are lost!!!"}}) {
        SCOPED_TRACE(c.file);
        front.queueWaitFor("Loading song:").queueText("y");
        front.queueWaitFor("This file ended early:").queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 10, std::strlen(c.file)), c.file);
            EXPECT_EQ(front.text(22, 13, std::strlen(c.says)), c.says);
        });
        front.queueKey(PcKey::Enter);
        // A file that was cut still counts as loaded: the result is 1, and the song takes the name
        // of the file.
        EXPECT_EQ(loadSong(c.file), 1);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_EQ(cellAt(song, 0, 3, 0).note, 36);
        EXPECT_STREQ(song.songFileName, c.file);
    }
    // A whole file says nothing more.
    hostFile("WHOLE.TNB", songBytes());
    // No answer is queued for a second box, so this load has to finish on the "y" alone.
    front.queueWaitFor("Loading song:").queueText("y");
    EXPECT_EQ(loadSong("WHOLE.TNB"), 1);
    EXPECT_TRUE(front.scriptDone());
}

TEST_F(SongFilesTest, LoadConfirmationAnswersByKeyAndClick) {
    test::putSample(0, {1, 2, 3}, -1, 11025);
    const Bytes saved = songBytes();
    hostFile("SONG.TNB", saved);
    struct Case {
        const char* what;
        std::function<void(HeadlessFrontend&)> answer;
        int result;
    };
    // Each button is 10 columns wide: Yes covers columns 26 to 35 and No covers 42 to 51. The
    // clicks hit the outermost columns, 26 and 51, to test the edges.
    const Case cases[] = {
        {"n", [](HeadlessFrontend& f) { f.queueText("n"); }, 0},
        {"Esc", [](HeadlessFrontend& f) { f.queueKey(PcKey::Escape); }, 0},
        {"click on No", [](HeadlessFrontend& f) { f.queueClick(51, 14); }, 0},
        // Enter, other keys and a drag from Yes to No answer nothing; then No.
        {"ignored, then N",
         [](HeadlessFrontend& f) {
             f.queueKey(PcKey::Enter).queueKey(PcKey::F1).queueText(" x");
             // Pressed on Yes and released on No: a click needs both on the same button, so the
             // box stays open for the N.
             f.queuePress(30, 14).queueRelease(45, 14).queueText("N");
         },
         0},
        {"y", [](HeadlessFrontend& f) { f.queueText("y"); }, 1},
        {"J", [](HeadlessFrontend& f) { f.queueText("J"); }, 1},
        {"click on Yes", [](HeadlessFrontend& f) { f.queueClick(26, 14); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cellAt(song, 7, 7, 1).note = 50;  // gone after a load
        fillPattern();
        bool checked = false;
        front.queueWaitFor("Loading song:").queueCall([&](Console&) {
            EXPECT_EQ(front.text(30, 9, 8), "SONG.TNB");
            EXPECT_EQ(front.text(16, 11, 49), "All  data  of  the current song will be erased!!!");
            EXPECT_EQ(front.text(16, 12, 36), "Do You really want to load the file?");
            EXPECT_EQ(front.text(26, 14, 10), "   Yes    ");
            EXPECT_EQ(front.text(42, 14, 10), "    No    ");
            EXPECT_EQ(front.attributeAt(26, 14), ATTR_DIALOG_BUTTON);
            EXPECT_TRUE(screen.mousePointerShown());
            checked = true;
        });
        c.answer(front);
        EXPECT_EQ(loadSong("SONG.TNB"), c.result);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(front.scriptDone());
        // The pointer is shown only while the box waits, and must be hidden again whichever way it
        // was answered.
        EXPECT_FALSE(screen.mousePointerShown());
        EXPECT_TRUE(pageEqualsPattern());
        // The file was saved before this note was set, so a load brings back the 0 while a refusal
        // keeps the 50.
        EXPECT_EQ(cellAt(song, 7, 7, 1).note, c.result ? 0 : 50);
    }
}

// Nothing is queued here: the call has to return before it opens a box, as there would be no
// answer to one.
TEST_F(SongFilesTest, EmptyNameLoadsNothingAndAsksNothing) {
    EXPECT_EQ(loadSong(""), 0);
    EXPECT_FALSE(front.screenContains("Loading song:"));
}

TEST_F(SongFilesTest, LoadReplacesTheSongRegistersItsSamplesAndSetsItsTempo) {
    song.header.tempo = 150;
    cellAt(song, 4, 2, 3) = {60, 90, 1, 0};
    test::putSample(1, Bytes(3000, 200), 1000, 11025);
    test::putSample(2, {5, 6}, -1, 11025);
    hostFile("SONG.TNB", songBytes());
    // Empties the program state, so that the values checked below can only have come from the
    // file.
    test::resetProgramState();
    // Whatever is loaded now is released by the load.
    std::strcpy(song.songFileName, "OTHER.TNB");
    test::putSample(9, {1}, -1, 11025);

    front.queueWaitFor("Loading song:").queueText("y");
    ASSERT_EQ(loadSong("SONG.TNB"), 1);
    EXPECT_STREQ(song.songFileName, "SONG.TNB");
    EXPECT_EQ(cellAt(song, 4, 2, 3).note, 60);
    EXPECT_EQ(song.sampleBlocks[9], nullptr);
    // An entry of 0 means that the driver knows no sample in this slot. It has to go together with
    // the block, or the driver would go on reading freed memory.
    EXPECT_EQ(driverSampleTable[9], 0u);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        ASSERT_NE(song.sampleBlocks[i], nullptr);
        // The driver's table holds 32-bit addresses, so an entry is compared with the block's
        // address in that form.
        EXPECT_EQ(driverSampleTable[i], address32(song.sampleBlocks[i]));
    }
    // A loopStart of 1000 in the slot turns into a looping block, while the -1 of slot 2 gives one
    // that plays once.
    EXPECT_EQ(song.sampleBlocks[1]->loops, 1);
    EXPECT_EQ(song.sampleBlocks[1]->loopStart, 1000u);
    EXPECT_EQ(song.sampleBlocks[1]->data()[2999], 200);
    EXPECT_EQ(song.sampleBlocks[2]->loops, 0);
    // The tempo in the header is not enough: the load must also pass it on to the player, whose
    // step length is STEP_TIME divided by the tempo.
    EXPECT_EQ(playerState.stepLength, STEP_TIME / 150);
}

TEST_F(SongFilesTest, RefusedFilesLeaveTheSongUntouched) {
    Bytes version2 = songBytes();
    // Byte 12 of the header carries the version.
    version2[12] = 2;
    hostFile("V2.TNB", version2);
    hostFile("TEXT.TNB", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* name;
        const char* line3;
        const char* line4;
    };
    // A file that does not exist gets the same message as one with foreign content.
    const Case cases[] = {
        {"V2.TNB", "The version of this TNB-file", "is not supported!!!"},
        {"TEXT.TNB", "This file is no TNB-file!!!", ""},
        {"GONE.TNB", "This file is no TNB-file!!!", ""},
    };
    test::putSample(5, {1, 2, 3}, -1, 11025);
    cellAt(song, 0, 1, 2) = {40, 50, 5, 0};
    song.header.tempo = 99;
    const Bytes before = songBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillPattern();
        front.queueWaitFor("Loading song:").queueText("y");
        front.queueWaitFor(c.line3).queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 10, std::strlen(c.name)), c.name);
            // The expected line is padded with spaces and cut to 20 columns. An empty line4 thus
            // demands a blank row, and "is not supported!!!", which has 19 characters, is followed
            // by one space.
            EXPECT_EQ(front.text(22, 13, 20), (c.line4 + std::string(20, ' ')).substr(0, 20));
        });
        front.queueKey(PcKey::Enter);
        EXPECT_EQ(loadSong(c.name), 0);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_TRUE(pageEqualsPattern());
        // Compares the song as it would be saved, so Cells, samples and tempo are all covered at
        // once.
        EXPECT_EQ(songBytes(), before);
        EXPECT_STREQ(song.songFileName, "NONAME.TNB");
        EXPECT_EQ(driverSampleTable[5], address32(song.sampleBlocks[5]));
    }
}

TEST_F(SongFilesTest, SampleTooBigForMemoryLeavesAnEmptySongThatPlaysAtItsTempo) {
    test::putSample(0, {1, 2, 3}, -1, 11025);
    test::putSample(1, {4, 5, 6}, -1, 11025);
    song.header.tempo = 60;
    Bytes bytes = songBytes();
    // Slot 1 now claims more than the heap below 4 GiB can ever give.
    const uint32_t table = song.header.sampleTableOffset;
    const uint32_t huge = 0xF0000000u;
    // A slot takes 32 bytes in the table, so slot 1 starts 32 bytes in. Only its length is
    // changed; slot 0 remains a sample that could be loaded.
    std::memcpy(bytes.data() + table + 32 + offsetof(SampleSlot, length), &huge, 4);
    hostFile("BIG.TNB", bytes);
    // Makes the player run at 60 beforehand, so that the step length checked at the end has to
    // come from the failed load resetting the tempo.
    setTempo(60);

    front.queueWaitFor("Loading song:").queueText("y");
    front.queueWaitFor("File is too big!!!").queueCall([&](Console&) {
        EXPECT_EQ(front.text(22, 10, 7), "BIG.TNB");
        EXPECT_EQ(front.text(22, 13, 20), "Buy some more RAM!!!");
    });
    front.queueKey(PcKey::Enter);
    EXPECT_EQ(loadSong("BIG.TNB"), 0);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_STREQ(song.songFileName, "NONAME");
    // By the time the memory runs out the old song is gone, so there is nothing to go back to. No
    // slot may keep a block or an entry in the driver's table, not even slot 0, whose sample is
    // small enough to load.
    for (int i = 0; i < SLOT_COUNT; ++i) {
        ASSERT_EQ(song.sampleBlocks[i], nullptr) << i;
        ASSERT_EQ(driverSampleTable[i], 0u) << i;
    }
    EXPECT_EQ(song.header.tempo, DEFAULT_TEMPO);
    EXPECT_EQ(playerState.stepLength, STEP_TIME / DEFAULT_TEMPO);
    EXPECT_EQ(song.orderList.entries[0], ORDER_END);
}

TEST_F(SongFilesTest, SaveLoadSaveThroughTheDialogsGivesIdenticalFiles) {
    song.header.tempo = 133;
    const uint8_t orders[] = {0, 5, 5, 2, ORDER_END};
    std::memcpy(song.orderList.entries, orders, sizeof orders);
    // Sequence 5 is the highest one in use, so the file holds Sequences 0 to 5, including the
    // empty ones in between: 6 * 1024 bytes.
    cellAt(song, 5, 10, 1) = {48, 64, 40, 0};
    cellAt(song, 2, 0, 0) = {NOTE_KEY_OFF, 8, 0, 0};
    // Slot 40 is filled before slot 3, to show that the data in the file follows the slot number
    // and not the order in which the samples arrived.
    test::putSample(40, Bytes(777, 130), 100, 11025);
    test::putSample(3, Bytes(5, 1), -1, 11025);
    queueSaveAs("first");
    saveSong();
    const Bytes first = hostContent("FIRST.TNB");
    ASSERT_EQ(first.size(), 32u + 1024 + 6 * 1024 + 777 + 5 + 4096);
    // Slot 3 before slot 40 in the data.
    EXPECT_EQ(first[32 + 1024 + 6 * 1024], 1);

    // With the program state emptied, the second file can only repeat what the load has restored.
    test::resetProgramState();
    front.queueWaitFor("Loading song:").queueText("y");
    ASSERT_EQ(loadSong("FIRST.TNB"), 1);
    EXPECT_EQ(driverSampleTable[40], address32(song.sampleBlocks[40]));
    front.queueWaitFor("Saving song").queueCall([&](Console&) {
        // After a load the dialog proposes the name of the loaded file, without its extension and
        // padded to 8 characters.
        EXPECT_EQ(front.text(32, 13, 8), "FIRST   ");
    });
    for (int i = 0; i < 8; ++i) front.queueKey(PcKey::Delete);
    front.queueText("second").queueKey(PcKey::Enter);
    saveSong();
    EXPECT_EQ(hostContent("SECOND.TNB"), first);
}

}  // namespace
}  // namespace tb
