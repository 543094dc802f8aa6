#include "menu/page_input.h"

#include "menu/history_keys.h"
#include "menu/menu_bar.h"
#include "tui/screen.h"

namespace tb {

namespace {

KeyCode readKey(KeyRead keyRead) {
    switch (keyRead) {
        case KeyRead::PianoKeyCode:
            return readPianoKeyCode();
        case KeyRead::Char: {
            const uint8_t c = readChar();
            return c == 0 ? scanKey(readChar()) : c;
        }
        case KeyRead::KeyCode:
            break;
    }
    return readKeyCode();
}

// Alt+U and Alt+E: a change of this page shown here, another page's by going there.
int historyCommand(const PageInput& input, KeyCode key) {
    const int shown = historyKeyCommand(key, input.menuPage);
    if (shown == NOT_HISTORY_KEY) return INPUT_MISSED;
    if (shown != input.menuPage) return shown;
    EditPlace place;
    if (takeShownChange(shown, place) && input.showPlace) input.showPlace(place);
    return CMD_NONE;
}

// The keys that mean the same on every page, before the page's own table sees them: the menu
// bar's, and undo and redo. The menu key of the page that shows means nothing here and goes on
// to the page.
int globalKeyCommand(const PageInput& input, KeyCode key) {
    if (input.menuPage == NO_MENU) return INPUT_MISSED;
    const int menu = menuKeyCommand(key, input.menuPage);
    return menu != CMD_NONE ? menu : historyCommand(input, key);
}

int clickCommand(const PageInput& input, const Click& click) {
    if (input.menuPage != NO_MENU) {
        const int menu = menuClickCommand(click, input.menuPage);
        if (menu != CMD_NONE) return menu;
    }
    const int button = buttonCommand(click, input.buttons);
    if (button != INPUT_MISSED || !input.click) return button;
    return input.click(click);
}

}  // namespace

int waitPageInput(const PageInput& input) {
    for (;;) {
        if (keyWaiting()) {
            const KeyCode key = readKey(input.keyRead);
            endHistoryMessage();
            const int global = globalKeyCommand(input, key);
            return global != INPUT_MISSED ? global : input.key(key);
        }
        NoteOn note;
        if (input.note && readNote(note)) return input.note(note);
        if (input.poll) {
            const int polled = input.poll();
            if (polled != INPUT_MISSED) return polled;
        }
        Click click;
        if (takeClick(click)) {
            const int clicked = clickCommand(input, click);
            if (clicked != INPUT_MISSED) return clicked;
        }
    }
}

}  // namespace tb
