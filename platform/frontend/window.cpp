#include "platform/frontend/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/keystroke.h"
#include "platform/frontend/input_queue.h"
#include "platform/frontend/screen_dump.h"
#include "platform/frontend/text_frame.h"
#include "platform/frontend/window_settings.h"
#include "platform/frontend/x_errors.h"

namespace tb {

namespace {

using Clock = std::chrono::steady_clock;

// The hardware cursor blinks as a VGA's does, about four times a second.
constexpr auto CURSOR_BLINK = std::chrono::milliseconds(267);
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(1);

bool numLockOn(uint16_t modifiers) {
    return (modifiers & KMOD_NUM) != 0;
}

uint8_t pcModifiers(uint16_t sdl) {
    uint8_t modifiers = 0;
    if (sdl & KMOD_SHIFT) modifiers |= MOD_SHIFT;
    if (sdl & KMOD_CTRL) modifiers |= MOD_CTRL;
    // The right Alt is Alt Gr on the German layout, which types characters.
    if (sdl & KMOD_LALT) modifiers |= MOD_ALT;
    return modifiers;
}

// The keystroke of a key that the PC reports by itself; 0 for a key that types text, which
// comes as text input.
uint16_t keyDownKeystroke(const SDL_Keysym& key) {
    const uint8_t modifiers = pcModifiers(key.mod);
    const SDL_Scancode s = key.scancode;
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) {
        return pcKeystroke(static_cast<PcKey>(static_cast<int>(PcKey::F1) + (s - SDL_SCANCODE_F1)),
                           modifiers);
    }
    switch (s) {
        case SDL_SCANCODE_HOME:
            return pcKeystroke(PcKey::Home, modifiers);
        case SDL_SCANCODE_UP:
            return pcKeystroke(PcKey::Up, modifiers);
        case SDL_SCANCODE_PAGEUP:
            return pcKeystroke(PcKey::PageUp, modifiers);
        case SDL_SCANCODE_LEFT:
            return pcKeystroke(PcKey::Left, modifiers);
        case SDL_SCANCODE_RIGHT:
            return pcKeystroke(PcKey::Right, modifiers);
        case SDL_SCANCODE_END:
            return pcKeystroke(PcKey::End, modifiers);
        case SDL_SCANCODE_DOWN:
            return pcKeystroke(PcKey::Down, modifiers);
        case SDL_SCANCODE_PAGEDOWN:
            return pcKeystroke(PcKey::PageDown, modifiers);
        case SDL_SCANCODE_INSERT:
            return pcKeystroke(PcKey::Insert, modifiers);
        case SDL_SCANCODE_DELETE:
            return pcKeystroke(PcKey::Delete, modifiers);
        case SDL_SCANCODE_RETURN:
            return pcKeystroke(PcKey::Enter, modifiers);
        case SDL_SCANCODE_KP_ENTER:
            return pcKeystroke(PcKey::PadEnter, modifiers);
        case SDL_SCANCODE_ESCAPE:
            return pcKeystroke(PcKey::Escape, modifiers);
        case SDL_SCANCODE_TAB:
            return pcKeystroke(PcKey::Tab, modifiers);
        case SDL_SCANCODE_BACKSPACE:
            return pcKeystroke(PcKey::Backspace, modifiers);
        default:
            break;
    }
    // The keypad's movement keys: with Num Lock off (or Shift held) they are keys of their
    // own, with Num Lock on they type digits.
    const bool padMoves = !numLockOn(key.mod) || (modifiers & MOD_SHIFT);
    if (padMoves) {
        const uint8_t padModifiers = modifiers & ~MOD_SHIFT;
        switch (s) {
            case SDL_SCANCODE_KP_7:
                return pcKeystroke(PcKey::PadHome, padModifiers);
            case SDL_SCANCODE_KP_8:
                return pcKeystroke(PcKey::PadUp, padModifiers);
            case SDL_SCANCODE_KP_9:
                return pcKeystroke(PcKey::PadPageUp, padModifiers);
            case SDL_SCANCODE_KP_4:
                return pcKeystroke(PcKey::PadLeft, padModifiers);
            case SDL_SCANCODE_KP_5:
                return pcKeystroke(PcKey::PadCentre, padModifiers);
            case SDL_SCANCODE_KP_6:
                return pcKeystroke(PcKey::PadRight, padModifiers);
            case SDL_SCANCODE_KP_1:
                return pcKeystroke(PcKey::PadEnd, padModifiers);
            case SDL_SCANCODE_KP_2:
                return pcKeystroke(PcKey::PadDown, padModifiers);
            case SDL_SCANCODE_KP_3:
                return pcKeystroke(PcKey::PadPageDown, padModifiers);
            case SDL_SCANCODE_KP_0:
                return pcKeystroke(PcKey::PadInsert, padModifiers);
            case SDL_SCANCODE_KP_PERIOD:
                return pcKeystroke(PcKey::PadDelete, padModifiers);
            default:
                break;
        }
    }
    // Alt and Ctrl with a letter or digit have codes of their own and type no text.
    const SDL_Keycode sym = key.sym;
    const bool letter = sym >= SDLK_a && sym <= SDLK_z;
    const bool digit = sym >= SDLK_0 && sym <= SDLK_9;
    if ((modifiers & MOD_ALT) && (letter || digit)) return altCharKeystroke(uint8_t(sym));
    if ((modifiers & MOD_CTRL) && !(key.mod & KMOD_RALT) && letter) {
        // A desktop's undo and redo keys, by their label in the user's layout, give the
        // keystrokes of the terminal editors' Alt+U and Alt+E, which the program takes for them.
        if (sym == SDLK_z && !(modifiers & MOD_SHIFT)) return altCharKeystroke('u');
        if (sym == SDLK_y || sym == SDLK_z) return altCharKeystroke('e');
        return charKeystroke(uint8_t(sym - SDLK_a + 1));
    }
    return 0;
}

// The PC scan code of the physical key (SDL names keys by their place on a US keyboard); 0
// for a key that types no character of the main block.
uint8_t pcScanCode(SDL_Scancode s) {
    // A to Z.
    static constexpr uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return LETTERS[s - SDL_SCANCODE_A];
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return uint8_t(0x02 + (s - SDL_SCANCODE_1));
    switch (s) {
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        default:
            return 0;
    }
}

uint16_t windowTextKeystroke(uint8_t character, int sdlScancode) {
    const uint8_t scan = pcScanCode(static_cast<SDL_Scancode>(sdlScancode));
    if (scan == 0) return charKeystroke(character);
    return static_cast<uint16_t>(scan << 8 | character);
}

}  // namespace

struct WindowFrontend::State {
    std::string fontPath;
    std::string settingsPath;
    WindowSettings opened;  // as the window was opened, so an unchanged one is not written
    WindowSize windowed{FRAME_WIDTH, FRAME_HEIGHT};  // the size to go back to from fullscreen
    Cp437Font font{};
    bool fontLoaded = false;
    bool open = false;
    bool videoStarted = false;
    // wake() from other threads: whether SDL's event queue takes events now, and a request the
    // next wait honours even when a pump that did not wait took its event.
    std::atomic<bool> wakeable{false};
    std::atomic<bool> woken{false};
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Draws into the window's own image, which keeps what was drawn from one frame to the next.
    bool keepsFrame = false;
    SDL_Texture* texture = nullptr;
    int scale = 1;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(FRAME_WIDTH * FRAME_HEIGHT, 0);
    uint8_t shown[SCREEN_CELL_BYTES] = {};
    FrameState shownState;
    bool haveShown = false;
    InputQueue input;
    uint16_t pressed = 0;      // the buttons as the window last reported them
    char32_t swallowText = 0;  // the text the key just pressed may send, which is not a key
    int textScancode = SDL_SCANCODE_UNKNOWN;  // the key whose text may come next
    Clock::time_point blinkStart = Clock::now();
    Clock::time_point lastLook{};  // when the window system's events were last taken
    // Tests that compare a screenshot with the text memory name a file for each frame's cells.
    std::string dumpPath;
    uint64_t frames = 0;

    std::string prepare();
    void openWindow(Console& console);
    void setIcon();
    void toggleFullscreen();
    bool fullscreen() const;
    void rememberSettings();
    void closeWindow();
    void handle(const SDL_Event& event);
    void present(Console& console);
    int idleWait(const Console& console) const;
    void dumpFrame();
};

WindowFrontend::WindowFrontend(std::string fontPath, std::string settingsPath)
    : state_(std::make_unique<State>()) {
    state_->fontPath = std::move(fontPath);
    state_->settingsPath = std::move(settingsPath);
}

WindowFrontend::~WindowFrontend() {
    close();
}

std::string WindowFrontend::defaultFontPath() {
    return TONEBIRD_UNIFONT_HEX;
}

bool WindowFrontend::isOpen() const {
    return state_->open;
}
int WindowFrontend::scale() const {
    return state_->scale;
}
const uint32_t* WindowFrontend::frame() const {
    return state_->pixels.data();
}

std::string WindowFrontend::unusableReason() {
    return state_->prepare();
}

std::string WindowFrontend::State::prepare() {
    if (!fontLoaded) {
        std::string error;
        if (!loadUnifontHex(fontPath, font, error))
            return "Tonebird cannot open its window: " + error + ".";
        fontLoaded = true;
    }
    if (!videoStarted) {
        // Without SDL's SIGINT and SIGTERM handlers, which would turn a signal from outside
        // into the exit question; closing the window still asks it.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The software renderer draws into the window system's own image (X11 shared memory);
        // without this SDL puts an OpenGL texture behind it, and Mesa's software OpenGL starts
        // a thread for every core.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ignoreSendEventToAGoneWindow();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return std::string("Tonebird cannot open its window: no display (") + SDL_GetError() +
                   ").";
        }
        videoStarted = true;
        // Without a display SDL falls back to drivers that show nothing, and the program would
        // run where nobody can see or end it; only a named SDL_VIDEODRIVER asks for them.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                     std::strcmp(driver, "dummy") == 0);
        if (invisible && (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoStarted = false;
            return "Tonebird cannot open its window: no display (DISPLAY or WAYLAND_DISPLAY "
                   "names none); without --window it runs in the terminal.";
        }
    }
    return {};
}

void WindowFrontend::videoModeSet(Console& console, uint8_t) {
    if (state_->open) {
        state_->haveShown = false;
        return;
    }
    state_->openWindow(console);
}

void WindowFrontend::close() {
    state_->closeWindow();
}

void WindowFrontend::State::openWindow(Console& console) {
    const std::string reason = prepare();
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::exit(EXIT_FAILURE);
    }
    // The largest whole scale that leaves room on the desktop.
    SDL_Rect usable{0, 0, FRAME_WIDTH, FRAME_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, FRAME_WIDTH, FRAME_HEIGHT};
    scale = 1;
    while (FRAME_WIDTH * (scale + 1) <= usable.w * 9 / 10 &&
           FRAME_HEIGHT * (scale + 1) <= usable.h * 9 / 10) {
        ++scale;
    }
    // The size the user left it at, as long as it still fits this desktop. Always centred: a
    // remembered place could lie off a desktop that has changed since.
    const WindowSettings saved =
        settingsPath.empty() ? WindowSettings{} : readWindowSettings(settingsPath);
    windowed = fitWindowSize(saved, {usable.w, usable.h}, {FRAME_WIDTH, FRAME_HEIGHT},
                             {FRAME_WIDTH * scale, FRAME_HEIGHT * scale});
    opened = {windowed.width, windowed.height, saved.fullscreen};
    // Hidden until the renderer exists: making one may replace the window with another, and
    // the first should never be seen (nor found by anything that looks for the program's).
    window = SDL_CreateWindow("Tonebird", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              windowed.width, windowed.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                                  (saved.fullscreen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u));
    // 640 x 400 pixels a frame need no OpenGL (whose software form starts threads of its own).
    if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr && window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_RendererInfo info{};
    keepsFrame = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
                 (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    FRAME_WIDTH, FRAME_HEIGHT);
    }
    if (texture == nullptr) {
        std::fprintf(stderr, "Tonebird cannot open its window: %s\n", SDL_GetError());
        closeWindow();
        std::exit(EXIT_FAILURE);
    }
    // The renderer scales by the drawable's real pixels, so a high-DPI desktop stays sharp;
    // one whole scale is the least the window may shrink to.
    SDL_RenderSetLogicalSize(renderer, FRAME_WIDTH, FRAME_HEIGHT);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_SetWindowMinimumSize(window, FRAME_WIDTH, FRAME_HEIGHT);
    setIcon();
    SDL_ShowWindow(window);
    // The program draws its own pointer in the text, as the mouse driver does.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    open = true;
    wakeable = true;
    haveShown = false;
    frames = 0;
    const char* dump = std::getenv("TONEBIRD_SCREEN_DUMP");
    dumpPath = dump != nullptr ? dump : "";
    console.setMouseAvailable(true);
}

// The eighth note of code page 437 in yellow on blue, each pixel of the glyph doubled across.
void WindowFrontend::State::setIcon() {
    constexpr int SIZE = 16;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, SIZE, SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    const Glyph& rows = font[0x0D];
    for (int y = 0; y < SIZE; ++y) {
        auto* line =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < SIZE; ++x)
            line[x] = (rows[y] >> (7 - x / 2)) & 1 ? 0xFFFFFF55u : 0xFF0000AAu;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The desktop's own size, where the renderer keeps the whole-number scale centred.
void WindowFrontend::State::toggleFullscreen() {
    const bool full = fullscreen();
    if (!full) SDL_GetWindowSize(window, &windowed.width, &windowed.height);
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Not every video driver gives the old size back by itself.
    if (full) SDL_SetWindowSize(window, windowed.width, windowed.height);
    haveShown = false;
}

bool WindowFrontend::State::fullscreen() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Written only when the user changed something: a default size is worked out afresh on each
// desktop, and a settings folder that cannot be written costs nothing until then.
void WindowFrontend::State::rememberSettings() {
    if (settingsPath.empty()) return;
    WindowSettings now{windowed.width, windowed.height, fullscreen()};
    if (!now.fullscreen) SDL_GetWindowSize(window, &now.width, &now.height);
    std::string error;
    if (now != opened && !writeWindowSettings(settingsPath, now, error))
        std::fprintf(stderr, "tonebird: the window's size is not remembered: %s.\n", error.c_str());
}

void WindowFrontend::State::closeWindow() {
    wakeable = false;
    if (open) rememberSettings();
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    open = false;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
}

void WindowFrontend::State::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            // Alt+Enter is the desktop's fullscreen key (F11 is the program's own).
            if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
                (key.mod & KMOD_ALT) != 0) {
                toggleFullscreen();
                swallowText = 0;
                break;
            }
            const uint16_t keystroke = keyDownKeystroke(key);
            if (keystroke != 0) input.push({InputEvent::Key, keystroke, 0, 0, 0});
            // Alt or Ctrl with a letter or digit has its own code; the window system may still
            // send the character as text right after it.
            const bool characterKey = (key.sym >= SDLK_a && key.sym <= SDLK_z) ||
                                      (key.sym >= SDLK_0 && key.sym <= SDLK_9);
            swallowText = keystroke != 0 && characterKey ? char32_t(key.sym) : 0;
            textScancode = key.scancode;
            break;
        }
        case SDL_TEXTINPUT: {
            std::string_view text = event.text.text;
            const Utf8Decoded first = decodeUtf8(text);
            if (swallowText != 0 && first.length == static_cast<int>(text.size()) &&
                (char32_t(first.codePoint) == swallowText ||
                 char32_t(first.codePoint) + 32 == swallowText)) {
                swallowText = 0;
                break;
            }
            swallowText = 0;
            // One character is the key just pressed; more come from an input method.
            const bool oneKey = first.length == static_cast<int>(text.size());
            const int scancode = oneKey ? textScancode : SDL_SCANCODE_UNKNOWN;
            textScancode = SDL_SCANCODE_UNKNOWN;
            while (!text.empty()) {
                const Utf8Decoded d = decodeUtf8(text);
                if (d.length == 0) break;
                const int code = d.codePoint < 0 ? -1 : unicodeToCp437(char32_t(d.codePoint));
                if (code > 0) {
                    input.push(
                        {InputEvent::Key, windowTextKeystroke(uint8_t(code), scancode), 0, 0, 0});
                }
                text.remove_prefix(size_t(d.length));
            }
            break;
        }
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int x, y;
            if (event.type == SDL_MOUSEMOTION) {
                x = event.motion.x;
                y = event.motion.y;
            } else {
                x = event.button.x;
                y = event.button.y;
                const uint16_t bit = event.button.button == SDL_BUTTON_LEFT     ? 1
                                     : event.button.button == SDL_BUTTON_RIGHT  ? 2
                                     : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                                : 0;
                pressed = event.type == SDL_MOUSEBUTTONDOWN ? uint16_t(pressed | bit)
                                                            : uint16_t(pressed & ~bit);
            }
            input.push({InputEvent::Mouse, 0, x / GLYPH_WIDTH, y / GLYPH_HEIGHT, pressed});
            break;
        }
        case SDL_QUIT:
            // Closing the window is the program's own way out, with its question.
            input.push({InputEvent::Key, altCharKeystroke('x'), 0, 0, 0});
            break;
        case SDL_WINDOWEVENT:
            haveShown = false;
            break;
        default:
            break;
    }
}

// The cursor's blink is the window's own: a long wait while the sound rests must not hold it.
int WindowFrontend::State::idleWait(const Console& console) const {
    int wait = idleWaitMs();
    if (console.cursorVisible()) {
        const auto left = CURSOR_BLINK - (Clock::now() - blinkStart) % CURSOR_BLINK;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        if (ms < wait) wait = static_cast<int>(ms);
    }
    return wait;
}

void WindowFrontend::State::present(Console& console) {
    FrameState state;
    const bool blinkOn = ((Clock::now() - blinkStart) / CURSOR_BLINK) % 2 == 0;
    state.cursorShown = console.cursorVisible() && blinkOn && console.cursorColumn() >= 0 &&
                        console.cursorColumn() < SCREEN_COLUMNS && console.cursorRow() >= 0 &&
                        console.cursorRow() < SCREEN_ROWS;
    state.cursorColumn = console.cursorColumn();
    state.cursorRow = console.cursorRow();
    state.pointerShown = console.mousePointerShown();
    state.pointerColumn = console.hostMouseColumn();
    state.pointerRow = console.hostMouseRow();
    const bool sameState = state.cursorShown == shownState.cursorShown &&
                           state.cursorColumn == shownState.cursorColumn &&
                           state.cursorRow == shownState.cursorRow &&
                           state.pointerShown == shownState.pointerShown &&
                           state.pointerColumn == shownState.pointerColumn &&
                           state.pointerRow == shownState.pointerRow;
    if (haveShown && sameState && std::memcmp(shown, console.textMemory, SCREEN_CELL_BYTES) == 0) {
        return;
    }
    // Most frames change a few cells (a blink, a marker, the pointer): only those are drawn
    // again and handed to the texture.
    std::array<bool, SCREEN_COLUMNS * SCREEN_ROWS> dirty{};
    const bool whole = !haveShown;
    if (!whole) {
        for (int cell = 0; cell < SCREEN_COLUMNS * SCREEN_ROWS; ++cell) {
            dirty[cell] = std::memcmp(shown + 2 * cell, console.textMemory + 2 * cell, 2) != 0;
        }
        for (const FrameState* s : {&shownState, &state}) {
            for (const auto& [column, row] : {std::pair{s->cursorColumn, s->cursorRow},
                                              std::pair{s->pointerColumn, s->pointerRow}}) {
                if (column >= 0 && column < SCREEN_COLUMNS && row >= 0 && row < SCREEN_ROWS) {
                    dirty[row * SCREEN_COLUMNS + column] = true;
                }
            }
        }
    } else {
        dirty.fill(true);
    }
    std::memcpy(shown, console.textMemory, SCREEN_CELL_BYTES);
    shownState = state;
    haveShown = true;
    int top = SCREEN_ROWS, bottom = -1;
    for (int cell = 0; cell < SCREEN_COLUMNS * SCREEN_ROWS; ++cell) {
        if (!dirty[cell]) continue;
        const int row = cell / SCREEN_COLUMNS;
        renderCell(shown, font, state, cell % SCREEN_COLUMNS, row, pixels.data());
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    }
    if (bottom < 0) top = bottom = 0;  // only the state changed, in no cell on the screen
    const SDL_Rect rows{0, top * GLYPH_HEIGHT, FRAME_WIDTH, (bottom - top + 1) * GLYPH_HEIGHT};
    SDL_UpdateTexture(texture, &rows, pixels.data() + rows.y * FRAME_WIDTH, FRAME_WIDTH * 4);
    if (whole || !keepsFrame) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    } else {
        // Scaling the rows that changed is most of a frame's work saved.
        SDL_RenderCopy(renderer, texture, &rows, &rows);
    }
    SDL_RenderPresent(renderer);
    ++frames;
    if (!dumpPath.empty()) dumpFrame();
}

void WindowFrontend::State::dumpFrame() {
    ScreenDump dump;
    dump.frame = frames;
    std::memcpy(dump.cells, shown, SCREEN_CELL_BYTES);
    dump.state = shownState;
    std::string error;
    if (!writeScreenDump(dumpPath, dump, error)) {
        std::fprintf(stderr, "Tonebird: %s; no more screen dumps.\n", error.c_str());
        dumpPath.clear();
    }
}

void WindowFrontend::wake() {
    State& s = *state_;
    s.woken = true;
    if (!s.wakeable) return;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

void WindowFrontend::pump(Console& console, bool mayWait) {
    State& s = *state_;
    if (!s.open) return;
    const bool wait = mayWait && !s.woken.exchange(false);
    SDL_Event event;
    bool any = false;
    // A look at the window system is a round of SDL's event pump and a read on the X
    // connection. The pages look at the mouse many times between two waits for a key, and a
    // loop waiting for a button's release does nothing else: once a millisecond is as fresh
    // as their input needs to be.
    if (mayWait || Clock::now() - s.lastLook >= LOOK_INTERVAL) {
        while (SDL_PollEvent(&event)) {
            s.handle(event);
            any = true;
        }
        s.lastLook = Clock::now();
    }
    bool delivered = s.input.deliver(console, Clock::now());
    s.present(console);
    if (wait && !any && !delivered && s.input.empty() &&
        SDL_WaitEventTimeout(&event, s.idleWait(console))) {
        s.handle(event);
        while (SDL_PollEvent(&event)) s.handle(event);
    }
    if (mayWait) s.lastLook = Clock::now();
    s.input.deliver(console, Clock::now());
}

}  // namespace tb
