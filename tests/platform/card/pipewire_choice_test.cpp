// Which way the program's sound goes: its own PipeWire stream unless the user named another.
#include <gtest/gtest.h>

#include "platform/card/pipewire_sink.h"

namespace tb {
namespace {

TEST(PipeWireChoice, OwnStreamUnlessSdlOrAnotherOfSdlsDriversIsNamed) {
    struct Case {
        const char* output;
        const char* sdlDriver;
        bool wanted;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "", true},
        {nullptr, "pipewire", true},
        {"", nullptr, true},
        {nullptr, "pulseaudio", false},
        {nullptr, "alsa", false},
        {nullptr, "disk", false},
        {"sdl", nullptr, false},
        // SDL's own pipewire backend.
        {"sdl", "pipewire", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wantsPipeWire(c.output, c.sdlDriver), c.wanted)
            << (c.output ? c.output : "(unset)") << " " << (c.sdlDriver ? c.sdlDriver : "(unset)");
}

}  // namespace
}  // namespace tb
