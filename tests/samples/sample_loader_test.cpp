// The sample loading page as the Samples page opens it: the frame and the list of directories,
// WAV files and AIFF files, the test play and its release, the confirmation, the directory kept
// between visits, and the ways out.
#include <filesystem>

#include "tests/platform/dos/test_host.h"
#include "tests/samples/page_fixture.h"
#include "tests/samples/sample_files.h"
#include "tui/colours.h"

namespace tb {
namespace {

using test::SamplesPageTest;

const test::Bytes TONE = test::wavFile(1, 8000, 8, test::Bytes(100, 200));

// The kind of each listed entry of the screen, in order: D directory, W WAV, A AIFF, G OGG, and
// the first letter of the extension for the others.
std::string listKinds(const HeadlessFrontend& front, int rows) {
    std::string kinds;
    for (int i = 0; i < rows; ++i) {
        const std::string name = front.text(2, 5 + i, 12);
        if (front.text(18, 5 + i, 12) == "[Directory ]")
            kinds += 'D';
        else if (name.find(".WAV") != std::string::npos)
            kinds += 'W';
        else if (name.find(".AIF") != std::string::npos)
            kinds += 'A';
        else if (const size_t dot = name.find('.'); dot + 1 < name.size())
            kinds += name.compare(dot + 1, 3, "OGG") == 0 ? 'G' : name[dot + 1];
        else
            kinds += '?';
    }
    return kinds;
}

// The loading page reads its keys with readChar, and the second read of a key without a
// character lets the script hand in its next key while one still waits. A click on nothing is
// taken only once the keyboard is empty: behind one, a check sees what every key before it did.
void queueSettle(HeadlessFrontend& front) {
    front.queueClick(39, 1);  // between two menu cells of the Samples page
}

TEST_F(SamplesPageTest, LoaderListsDirectoriesThenWavAiffFlacOggOpusMp3Files) {
    // The long extensions under their aliases (.FLA, .OPU, .AIF); W64 and CAF files come last.
    for (const char* name : {"W1.WAV", "A1.AIF", "W2.WAV", "A2.aiff", "Z.MP3", "kick.flac", "A.OGG",
                             "voice.opus", "S.CAF", "S.W64", "B.FLA"})
        hostFile(name, TONE);
    hostFile("SONG.TNB", TONE);
    std::filesystem::create_directory(root / "D1");
    std::filesystem::create_directory(root / "D2");
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE");
    queueCheck([&] {
        EXPECT_EQ(at(33, 0, 14), "LOADING SAMPLE");
        EXPECT_EQ(front.attributeAt(33, 0), ATTR_KEY_LINE);
        EXPECT_EQ(at(2, 3, 9), "Drive: C:");
        EXPECT_EQ(at(56, 22, 8), "Entries:");
        EXPECT_EQ(at(65, 22, 5), "00014");
        // The count's box at the list's bottom right: its top meets the CANCEL button's rule.
        EXPECT_EQ(at(54, 21, 26),
                  "\xDA" + std::string(16, '\xC4') + "\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
        EXPECT_EQ(at(54, 22, 1), "\xB3");
        EXPECT_EQ(at(0, 23, 80), "\xC0" + std::string(53, '\xC4') + "\xC1" +
                                     std::string(16, '\xC4') + "\xC1" + std::string(7, '\xC4') +
                                     "\xD9");
        EXPECT_EQ(at(72, 3, 7), " DRIVE ");
        EXPECT_EQ(at(72, 22, 7), " CANCEL");
        EXPECT_EQ(front.rowText(24),
                  "  ESC = CANCEL/STOP SOUND  |  F5 = DRIVE  |  F6 = LOAD  | "
                  " SPACE BAR = TEST     ");
        EXPECT_EQ(listKinds(front, 14), "DDDWWAAFFGOMWC");
        EXPECT_EQ(at(2, 5, 2), "..");
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT) << "the highlight on the first entry";
    });
    front.queueKeyCode(KEY_ESC);
    runPage();
}

TEST_F(SamplesPageTest, LoaderTestPlaysAFileAndEscSilencesItBeforeLeaving) {
    hostFile("TONE.WAV", TONE);
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE");
    // On ".." neither TEST nor LOAD does anything.
    front.queueKeyCode(KEY_SPACE);
    front.queueKey(PcKey::F6);
    queueSettle(front);
    queueCheck([&] {
        EXPECT_EQ(song.sampleBlocks[PREVIEW_SLOT], nullptr);
        EXPECT_FALSE(front.screenContains("Loading sample:"));
    });
    // The keypad moves the highlight here: the page reads its keys with readChar.
    front.queueKey(PcKey::PadDown);
    front.queueKeyCode(KEY_SPACE);
    queueSettle(front);
    queueCheck([&] {
        ASSERT_NE(song.sampleBlocks[PREVIEW_SLOT], nullptr);
        EXPECT_STREQ(song.sampleTable[PREVIEW_SLOT].name, "TONE.WAV");
        EXPECT_EQ(driver.table()[PREVIEW_SLOT], address32(song.sampleBlocks[PREVIEW_SLOT]));
        EXPECT_EQ(driver.voice(0).command, VOICE_START);
        EXPECT_EQ(+driver.voice(0).sample, PREVIEW_SLOT);
        EXPECT_EQ(+driver.voice(0).pitch, 8000u << 16) << "the file's own rate";
    });
    // A second test releases the first before it loads again.
    front.queueKeyCode(KEY_SPACE);
    front.queueKeyCode(KEY_ESC);
    queueSettle(front);
    queueCheck([&] {
        EXPECT_EQ(song.sampleBlocks[PREVIEW_SLOT], nullptr);
        EXPECT_EQ(driver.table()[PREVIEW_SLOT], 0u);
        EXPECT_EQ(driver.voice(0).command, VOICE_OFF);
        EXPECT_TRUE(front.screenContains("LOADING SAMPLE")) << "the first Esc only silences";
    });
    front.queueKeyCode(KEY_ESC);
    queueSettle(front);
    queueCheck([&] { EXPECT_FALSE(front.screenContains("LOADING SAMPLE")); });
    runPage();
    EXPECT_EQ(song.sampleTable[0].name[0], 0);
    EXPECT_EQ(driver.count(DRV_SAMPLES_CHANGED), 4) << "two loads and two releases";
}

TEST_F(SamplesPageTest, LoaderLoadsIntoTheSlotAfterYes) {
    hostFile("TONE.WAV", TONE);
    page->cursorRow = 2;
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE");
    front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_ENTER).queueWaitFor("Loading sample:");
    queueSettle(front);
    queueCheck([&] {
        EXPECT_EQ(at(16, 9, 24), "Loading sample: TONE.WAV");
        EXPECT_EQ(at(16, 11, 39), "Do You really want to load this sample?");
        EXPECT_EQ(at(26, 13, 10), "   Yes    ");
        EXPECT_EQ(at(42, 13, 10), "    No    ");
        EXPECT_EQ(at(72, 22, 7), " CANCEL") << "the box is drawn over the page";
    });
    // Enter does not answer; No keeps the page open.
    front.queueKeyCode(KEY_ENTER).queueText("n");
    queueSettle(front);
    queueCheck([&] {
        EXPECT_FALSE(front.screenContains("Loading sample:"));
        EXPECT_TRUE(front.screenContains("LOADING SAMPLE"));
    });
    // One click on a name asks at once; J answers Yes.
    front.queueClick(3, 6).queueWaitFor("Loading sample:").queueText("J");
    queueSettle(front);
    queueCheck([&] {
        EXPECT_EQ(at(11, 9, 12), "TONE.WAV    ");
        EXPECT_EQ(at(26, 9, 6), "000100");
        EXPECT_EQ(at(58, 9, 6), "008000");
    });
    runPage();
    EXPECT_STREQ(song.sampleTable[2].name, "TONE.WAV");
    EXPECT_EQ(driver.table()[2], address32(song.sampleBlocks[2]));
    EXPECT_EQ(song.sampleBlocks[PREVIEW_SLOT], nullptr);
}

TEST_F(SamplesPageTest, LoaderFailureKeepsThePageOpen) {
    hostFile("BAD.WAV", {'n', 'o', 'p', 'e'});
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE");
    front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_ENTER).queueWaitFor("Loading sample:");
    front.queueText("y").queueWaitFor("This file is no WAV-file!!!").queueKeyCode(KEY_ENTER);
    queueSettle(front);
    queueCheck([&] { EXPECT_TRUE(front.screenContains("LOADING SAMPLE")); });
    front.queueClick(75, 22);  // CANCEL
    runPage();
    EXPECT_EQ(song.sampleTable[0].name[0], 0);
    EXPECT_EQ(song.sampleBlocks[0], nullptr);
}

TEST_F(SamplesPageTest, LoaderKeepsItsDirectoryAndCancelReleasesTheTest) {
    std::filesystem::create_directory(root / "SUB");
    hostFile("SUB/IN.WAV", TONE);
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE");
    front.queueKeyCode(KEY_DOWN);
    front.queueKeyCode(KEY_ENTER);
    queueSettle(front);
    queueCheck([&] {
        EXPECT_EQ(at(2, 5, 12), "..          ");
        EXPECT_EQ(at(2, 6, 12), "IN.WAV      ");
        EXPECT_EQ(page->loader.browser.cursorRow, 0) << "the highlight on the first entry";
    });
    front.queueKeyCode(KEY_ESC);
    runPage();
    // Elsewhere meanwhile (as after the File page), the loader comes back to its directory.
    std::filesystem::current_path(root.path());
    front.queueKeyCode(KEY_F5).queueWaitFor("IN.WAV");
    front.queueKeyCode(KEY_DOWN);
    front.queueKeyCode(KEY_SPACE);
    queueSettle(front);
    queueCheck([&] { EXPECT_NE(song.sampleBlocks[PREVIEW_SLOT], nullptr); });
    front.queueClick(75, 22);  // CANCEL, while the test sounds
    queueSettle(front);
    queueCheck([&] {
        EXPECT_FALSE(front.screenContains("LOADING SAMPLE"));
        EXPECT_EQ(song.sampleBlocks[PREVIEW_SLOT], nullptr);
        EXPECT_EQ(driver.voice(0).command, VOICE_OFF);
    });
    runPage();
}

}  // namespace
}  // namespace tb
