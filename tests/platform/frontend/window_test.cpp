#include "platform/frontend/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "platform/console/console.h"
#include "platform/frontend/text_frame.h"
#include "platform/frontend/window_settings.h"
#include "tests/support/temp_folder.h"

namespace tb {
namespace {

TEST(TextFrame, FontHasTheBoxAndBlockGlyphs) {
    Cp437Font font;
    std::string error;
    ASSERT_TRUE(loadUnifontHex(WindowFrontend::defaultFontPath(), font, error)) << error;
    const Glyph blank{};
    EXPECT_EQ(font[0], blank);
    EXPECT_EQ(font[' '], blank);
    for (uint8_t row : font[0xDB]) EXPECT_EQ(row, 0xFF) << "full block";
    for (uint8_t row : font[0xB3]) EXPECT_NE(row, 0) << "vertical line runs the whole cell";
    int fullRows = 0;
    for (uint8_t row : font[0xC4]) fullRows += row == 0xFF;
    EXPECT_GE(fullRows, 1) << "horizontal line";
    EXPECT_LE(fullRows, 2);
    for (int code : {int('A'), 0x81, 0x15, 0xE1, 0x01}) EXPECT_NE(font[code], blank) << code;
    EXPECT_FALSE(loadUnifontHex("/nonexistent/unifont.hex", font, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(TextFrame, GlyphsColoursCursorAndPointer) {
    Cp437Font font{};
    font[0xDB].fill(0xFF);
    std::vector<uint8_t> cells(SCREEN_CELL_BYTES, 0);
    const auto put = [&](int column, uint8_t character, uint8_t attribute) {
        cells[column * 2] = character;
        cells[column * 2 + 1] = attribute;
    };
    put(0, 0xDB, 0x1E);
    put(1, ' ', 0x1E);
    put(2, ' ', 0x1E);
    put(3, ' ', 0x1F);
    FrameState state;
    state.cursorShown = true;
    state.cursorColumn = 2;
    state.pointerShown = true;
    state.pointerColumn = 3;
    std::vector<uint32_t> pixels(FRAME_WIDTH * FRAME_HEIGHT, 0x12345678);
    renderFrame(cells.data(), font, state, pixels.data());
    const auto at = [&](int x, int y) { return pixels[y * FRAME_WIDTH + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFFFF55u) << "yellow block";
    EXPECT_EQ(at(7, 15), 0xFFFFFF55u);
    EXPECT_EQ(at(8, 0), 0xFF0000AAu) << "blue space";
    EXPECT_EQ(at(16, 13), 0xFF0000AAu) << "above the cursor";
    EXPECT_EQ(at(16, 14), 0xFFFFFF55u) << "the cursor underlines in the foreground";
    EXPECT_EQ(at(24, 5), 0xFFAA5500u) << "the pointer inverts white on blue to brown";
    EXPECT_EQ(at(639, 399), 0xFF000000u) << "every pixel is drawn";
}

// Environment settings a test changes, given back as they were when it ends.
class SavedEnvironment {
  public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr, value ? value : ""});
        }
    }
    ~SavedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.set) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }

  private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// SDL's dummy video driver stands in for a display (the offscreen one loads GL libraries,
// whose own leaks would fail the sanitizer run); events are pushed as a window system would.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { open(); }
    void TearDown() override { close(); }
    void open(const std::string& settingsPath = {}) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        frontend =
            std::make_unique<WindowFrontend>(WindowFrontend::defaultFontPath(), settingsPath);
        const std::string reason = frontend->unusableReason();
        // The font is checked when the build is configured and the dummy driver is SDL's own:
        // nothing here may be missing.
        ASSERT_TRUE(reason.empty()) << reason;
        console.setFrontend(frontend.get());
        console.setVideoMode(0x03);
        ASSERT_TRUE(frontend->isOpen());
    }
    void close() {
        console.setFrontend(nullptr);
        frontend.reset();
    }
    // Each window is the first of a video start, and the frontend starts video afresh.
    static SDL_Window* window() { return SDL_GetWindowFromID(1); }
    void key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    void text(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    std::vector<uint16_t> keys() {
        console.keyWaiting();
        std::vector<uint16_t> got(console.bufferedKeys().begin(), console.bufferedKeys().end());
        while (console.keyWaiting()) console.readKeyCode();
        return got;
    }

    Console console;
    std::unique_ptr<WindowFrontend> frontend;
};

TEST(WindowWithoutDisplay, IsRefusedAtOnceRatherThanDrawnWhereNobodySees) {
    std::string reason;
    {
        SavedEnvironment saved({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
        reason = WindowFrontend().unusableReason();
    }
    EXPECT_NE(reason.find("no display"), std::string::npos) << reason;
}

TEST_F(WindowTest, AltEnterTogglesFullscreenAndIsNoKey) {
    SDL_Window* window = WindowTest::window();
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(keys(), std::vector<uint16_t>{});
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    keys();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(WindowTest, PcKeysGreyBlockApartFromKeypadAltAndText) {
    key(SDL_SCANCODE_F5, SDLK_F5);
    key(SDL_SCANCODE_F10, SDLK_F10, KMOD_LSHIFT);
    key(SDL_SCANCODE_UP, SDLK_UP);
    key(SDL_SCANCODE_KP_8, SDLK_KP_8);  // Num Lock off: the keypad's own Up
    key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL);
    key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
    text("x");  // the text of Alt+X is not a key of its own
    key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM);
    text("8");  // Num Lock on: the digit
    key(SDL_SCANCODE_LEFTBRACKET, 0xFC);
    text("\xC3\xBC");  // u umlaut
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    EXPECT_EQ(keys(), (std::vector<uint16_t>{0x3F00, 0x5D00, 0x48E0, 0x4800, 0x84E0, 0x2D00, 0x0938,
                                             0x1A81, 0x1C0D, 0x0E08}));
    // Text that comes without a key of its own (as some input methods send it) is not taken
    // for the text of the function key before it.
    key(SDL_SCANCODE_F1, SDLK_F1);
    text("\xC3\xB6");
    EXPECT_EQ(keys(), (std::vector<uint16_t>{0x3B00, 0x2794}));
    // Text carries the physical key it was typed on: a US keyboard's bottom-left letter and
    // Shift+2 sit where the German layout has y and the double quote.
    key(SDL_SCANCODE_Z, SDLK_z);
    text("z");
    key(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT);
    text("@");
    EXPECT_EQ(keys(), (std::vector<uint16_t>{0x2C7A, 0x0340}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(keys(), std::vector<uint16_t>{0x2D00}) << "closing the window asks as Alt+X does";
}

TEST_F(WindowTest, ClicksInCellsAndTheFrameShowsPageZero) {
    console.mouseReset();
    const int s = frontend->scale();
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = (12 * 8 + 3) * s;
    press.button.y = (5 * 16 + 2) * s;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&press);
    SDL_PushEvent(&release);
    console.keyWaiting();
    ASSERT_EQ(console.mouseButtons(), 1);
    EXPECT_EQ(console.mouseColumn(), 12);
    EXPECT_EQ(console.mouseRow(), 5);
    EXPECT_EQ(console.mouseButtons(), 0);

    console.cell(0, 79, 24)[0] = 0xDB;
    console.cell(0, 79, 24)[1] = 0x4E;
    console.keyWaiting();
    EXPECT_EQ(frontend->frame()[(FRAME_HEIGHT - 1) * FRAME_WIDTH + FRAME_WIDTH - 1], 0xFFFFFF55u);
    EXPECT_EQ(frontend->frame()[0], 0xFF000000u) << "mode 03h cleared to grey on black";
}

// Only the cells that changed are drawn again: the frame must still be what drawing the whole
// screen gives, after changes scattered over rows and a cursor that moved and hid.
TEST_F(WindowTest, AFrameDrawnInPartsEqualsTheWholeScreenDrawn) {
    Cp437Font font{};
    std::string error;
    ASSERT_TRUE(loadUnifontHex(WindowFrontend::defaultFontPath(), font, error)) << error;
    const auto expectWholeScreen = [&](const char* when) {
        FrameState state;  // the cursor is hidden, the pointer not shown
        std::vector<uint32_t> whole(FRAME_WIDTH * FRAME_HEIGHT);
        renderFrame(console.textMemory, font, state, whole.data());
        EXPECT_EQ(std::memcmp(frontend->frame(), whole.data(), whole.size() * 4), 0) << when;
    };
    for (int cell = 0; cell < 2000; ++cell) {
        console.textMemory[2 * cell] = uint8_t('A' + cell % 26);
        console.textMemory[2 * cell + 1] = uint8_t(cell % 128);
    }
    console.setCursorShape(0x20, 0x00);
    console.keyWaiting();
    expectWholeScreen("the first frame");
    for (const auto& [column, row] : {std::pair{0, 0}, std::pair{79, 3}, std::pair{40, 24}}) {
        console.cell(0, column, row)[0] = 0xDB;
        console.cell(0, column, row)[1] = 0x4E;
    }
    console.keyWaiting();
    expectWholeScreen("three cells changed on three rows");
}

TEST(WindowSettingsPath, FollowsTheConfigurationFolderSettings) {
    struct Case {
        const char* config;  // nullptr: unset
        const char* home;
        const char* path;
    };
    // A relative configuration folder is not one (it would follow the current directory).
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/tonebird/window.conf"},
        {"/cfg/", "/home/u", "/cfg/tonebird/window.conf"},
        {"relative", "/home/u", "/home/u/.config/tonebird/window.conf"},
        {nullptr, "/home/u", "/home/u/.config/tonebird/window.conf"},
        {"", "/home/u", "/home/u/.config/tonebird/window.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    SavedEnvironment saved({"XDG_CONFIG_HOME", "HOME"});
    for (const Case& c : cases) {
        const auto put = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        put("XDG_CONFIG_HOME", c.config);
        put("HOME", c.home);
        EXPECT_EQ(windowSettingsPath(), c.path)
            << "XDG_CONFIG_HOME=" << (c.config ? c.config : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

// What the window gets from the file it finds, on the dummy driver's 1024 x 768 desktop.
TEST_F(WindowTest, SettingsFileGivesAWindowThatFitsTheDesktop) {
    struct Case {
        const char* what;
        std::string contents;  // empty: no file
        int width, height;
        bool fullscreen;
    };
    const Case cases[] = {
        {"no file", "", 640, 400, false},
        {"as written", formatWindowSettings({800, 600, false}), 800, 600, false},
        {"fullscreen", "width=800\nheight=600\nfullscreen=yes\n", 800, 600, true},
        {"blanks, CRLF, comments", "# mine\r\n width = 900 \r\nheight=700\r\n", 900, 700, false},
        {"smaller than the minimum", "width=100\nheight=50\n", 640, 400, false},
        {"larger than the desktop", "width=50000\nheight=40000\n", 1024, 768, false},
        {"one side only", "width=800\n", 640, 400, false},
        {"negative", "width=-800\nheight=600\n", 640, 400, false},
        {"zero", "width=0\nheight=0\n", 640, 400, false},
        {"too long a number", "width=99999999999999999999\nheight=600\n", 640, 400, false},
        {"not decimal", "width=0x320\nheight=6e2\n", 640, 400, false},
        {"bytes of no text", std::string("\0\xFF\xFEwidth\n=\n==\nfullscreen=maybe", 31), 640, 400,
         false},
        {"larger than a settings file", std::string(8192, '#') + "\nwidth=800\nheight=600\n", 640,
         400, false},
    };
    test::TempFolder folder;
    const std::string path = folder / "window.conf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        std::filesystem::remove(path);
        if (!c.contents.empty()) test::writeFile(path, c.contents);
        open(path);
        SDL_Window* w = window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0, c.fullscreen);
        // Fullscreen fills the desktop; the remembered size comes back when it is left.
        if (c.fullscreen) {
            key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
            keys();
        }
        int width = 0, height = 0, x = -1, y = -1;
        SDL_GetWindowSize(w, &width, &height);
        SDL_GetWindowPosition(w, &x, &y);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1024 && y + height <= 768)
            << "off the desktop at " << x << "," << y;
    }
    // Nothing but a plain file is read; a pipe would stop the start until someone wrote to it.
    for (const char* what : {"folder", "pipe"}) {
        SCOPED_TRACE(what);
        close();
        std::filesystem::remove_all(path);
        if (what[0] == 'f') {
            std::filesystem::create_directory(path);
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        open(path);
        int width = 0, height = 0;
        SDL_GetWindowSize(window(), &width, &height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 400);
    }
}

TEST_F(WindowTest, SizeAndFullscreenAreRememberedForTheNextStart) {
    test::TempFolder folder;
    const std::string path = folder / "config" / "tonebird" / "window.conf";
    close();
    open(path);
    SDL_SetWindowSize(window(), 900, 600);
    close();
    EXPECT_EQ(test::readFile(path), formatWindowSettings({900, 600, false}));
    EXPECT_EQ(std::filesystem::status(folder / "config").permissions(),
              std::filesystem::perms::owner_all)
        << "a configuration folder made for the user is the user's alone";

    open(path);
    int width = 0, height = 0;
    SDL_GetWindowSize(window(), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    {
        key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        keys();
    }
    close();
    // The size kept is the window's, not the desktop's it filled.
    EXPECT_EQ(parseWindowSettings(test::readFile(path)), (WindowSettings{900, 600, true}));

    // A window left as it opened writes nothing: the user's own lines stay.
    const std::string mine = "# my window\nwidth=1000\nheight=700\n";
    test::writeFile(path, mine);
    open(path);
    close();
    EXPECT_EQ(test::readFile(path), mine);
}

TEST(WindowSettingsFile, AFailedWriteLeavesTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder / "window.conf";
    const std::string old = formatWindowSettings({800, 600, false});
    test::writeFile(path, old);
    std::string error;
    {
        // A full disk, as far as this process goes (root writes through any file mode).
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tiny = saved;
        tiny.rlim_cur = 8;
        const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tiny);
        EXPECT_FALSE(writeWindowSettings(path, {900, 700, true}, error));
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // No folder can be made where a file stands.
    EXPECT_FALSE(writeWindowSettings(path + "/below/window.conf", {900, 700, true}, error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    EXPECT_EQ(test::readFile(path), old);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file is gone";
}

// settings.conf: one name=value a line, beside window.conf; a setting written keeps the others
// (and the user's comments) as they were.
TEST(ProgramSettingsFile, KeepsOtherLinesAndReadsTheLastValue) {
    SavedEnvironment saved({"XDG_CONFIG_HOME", "HOME"});
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(programSettingsPath(), "/cfg/tonebird/settings.conf");
    struct Case {
        const char* text;
        const char* value;    // of audio_buffer
        const char* written;  // with audio_buffer=256
    };
    const Case cases[] = {
        {"", "", "# Tonebird's settings, one name=value a line.\naudio_buffer=256\n"},
        {"# mine\nmidi=on\n", "", "# mine\nmidi=on\naudio_buffer=256\n"},
        {"audio_buffer = 128\r\nmidi=on", "128", "midi=on\naudio_buffer=256\n"},
        {"audio_buffer=64\naudio_buffer=512\n", "512",
         "# Tonebird's settings, one name=value a line.\naudio_buffer=256\n"},
        {"#audio_buffer=128\n", "", "#audio_buffer=128\naudio_buffer=256\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingValue(c.text, "audio_buffer"), c.value) << c.text;
        EXPECT_EQ(withSetting(c.text, "audio_buffer", "256"), c.written) << c.text;
    }
    test::TempFolder folder;
    const std::string path = folder / "below" / "settings.conf";
    std::string error;
    ASSERT_TRUE(writeSetting(path, "midi", "on", error)) << error;
    ASSERT_TRUE(writeSetting(path, "audio_buffer", "128", error)) << error;
    ASSERT_TRUE(writeSetting(path, "audio_buffer", "256", error)) << error;
    EXPECT_EQ(settingValue(readSettingsText(path), "midi"), "on");
    EXPECT_EQ(settingValue(readSettingsText(path), "audio_buffer"), "256");
}

}  // namespace
}  // namespace tb
