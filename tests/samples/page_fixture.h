// The Samples page and its loading page on a machine, a DOS state, a console and a folder of the
// test's own (the current directory), with the tests' driver recording its calls and voices.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "menu/page_code.h"
#include "platform/console/console.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "samples/samples_page.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/sound/core_fixture.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace tb::test {

class SamplesPageTest : public ::testing::Test {
  protected:
    SamplesPageTest() : program(machine), front(screen) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tbsamples.XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
    }
    ~SamplesPageTest() override {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void SetUp() override {
        setConsole(&screen);
        setTextMode();
        mouseReset();
        setNewSong(song);
        resetPlayerState();
        driverEntry = &TestDriver::entry;
        ASSERT_TRUE(readDriverInfo());
        driver.calls.clear();
        page = std::make_unique<SamplesPage>();
    }
    void TearDown() override {
        page.reset();
        for (int i = 0; i < SLOT_COUNT; ++i) {
            detachSample(i);
            freeSampleBlock(song.sampleBlocks[i]);
            song.sampleBlocks[i] = nullptr;
        }
        driverEntry = nullptr;
        readDriverInfo();
        setNewSong(song);
        resetPlayerState();
        setConsole(nullptr);
    }

    // A sample in a slot as an import leaves it: the slot filled, a registered block.
    static SampleBlock* putSample(int slot, const char* name, const std::vector<uint8_t>& pcm,
                                  uint32_t rate, int32_t loopStart = -1) {
        SampleSlot& s = song.sampleTable[slot];
        std::memset(&s, 0, sizeof s);
        std::strncpy(s.name, name, sizeof s.name - 1);
        s.length = static_cast<uint32_t>(pcm.size());
        s.loopStart = loopStart;
        s.rate = rate;
        SampleBlock* block = allocateSampleBlock(s.length);
        EXPECT_NE(block, nullptr);
        block->loopStart = loopStart < 0 ? 0 : static_cast<uint32_t>(loopStart);
        block->loops = loopStart >= 0;
        if (!pcm.empty()) std::memcpy(block->data(), pcm.data(), pcm.size());
        song.sampleBlocks[slot] = block;
        attachSample(slot, block);
        return block;
    }
    void hostFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(root / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the Samples page on the queued script, left with F1 unless the script leaves it.
    PageCode runPage(bool leave = true) {
        if (leave) front.queueKeyCode(KEY_F1);
        const PageCode r = page->run();
        EXPECT_TRUE(front.scriptDone()) << "the page left before the script's end";
        return r;
    }
    void queueKeys(std::initializer_list<KeyCode> keys) {
        for (KeyCode key : keys) front.queueKeyCode(key);
    }
    void queueCheck(std::function<void()> check) {
        front.queueCall([check = std::move(check)](Console&) { check(); });
    }
    std::string at(int column, int row, int length) const {
        return front.text(column, row, length);
    }

    TestDos disk;
    Machine machine;
    ProgramThread program;
    TestDriver driver;
    Console screen;
    HeadlessFrontend front;
    std::unique_ptr<SamplesPage> page;
    std::filesystem::path root, previous;
};

}  // namespace tb::test
