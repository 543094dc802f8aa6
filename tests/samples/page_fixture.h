// The Samples page and its loading page on a machine, a DOS state, a console and a folder of the
// test's own (the current directory), with the tests' driver recording its calls and voices.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "menu/page_code.h"
#include "platform/machine/machine.h"
#include "samples/samples_page.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/sound/core_fixture.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/page_test.h"
#include "tui/keys.h"

namespace tb::test {

class SamplesPageTest : public PageTest {
  protected:
    SamplesPageTest() : program(machine) { root.enter(); }

    void SetUp() override {
        PageTest::SetUp();
        driverEntry = &TestDriver::entry;
        ASSERT_TRUE(readDriverInfo());
        driver.calls.clear();
        page = std::make_unique<SamplesPage>();
    }
    void TearDown() override {
        page.reset();
        PageTest::TearDown();
    }

    // A sample in a slot as an import leaves it, under the name the table shows. The driver's
    // record starts after it, so that a test counts only what the page asks of the driver.
    SampleBlock* putSample(int slot, const char* name, const std::vector<uint8_t>& pcm,
                           uint32_t rate, int32_t loopStart = -1) {
        SampleBlock* block = test::putSample(slot, pcm, loopStart, rate);
        SampleSlot& s = song.sampleTable[slot];
        std::strncpy(s.name, name, sizeof s.name - 1);
        driver.calls.clear();
        return block;
    }
    void hostFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(root / name, bytes);
    }

    PageCode runPage(bool leave = true) { return runPageScript(*page, leave); }

    TestDos disk;
    Machine machine;
    ProgramThread program;
    TestDriver driver;
    std::unique_ptr<SamplesPage> page;
    TempFolder root;
};

}  // namespace tb::test
