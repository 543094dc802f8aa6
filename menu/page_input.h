// The wait for one key or click that every page's handleInput is, written once: the page says
// how its keys are read, what it redraws between polls, its keys and its click areas; the wait
// takes the menu bar's keys and cells for it.
#pragma once

#include <functional>
#include <span>

#include "menu/page_code.h"
#include "song/history.h"
#include "tui/click.h"
#include "tui/keys.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

// A key of a page's table: the command handleInput gives for it, after the action, when there
// is one, has done the key's work in place (such keys give CMD_NONE, and the page redraws).
template <class Page>
struct PageKey {
    KeyCode key;
    int command;
    void (*action)(Page& page) = nullptr;
};

// The command of key in a page's table, its action done; unlisted when the table does not list
// the key.
template <class Page>
int pageKeyCommand(Page& page, std::span<const PageKey<Page>> keys, KeyCode key,
                   int unlisted = INPUT_MISSED) {
    for (const PageKey<Page>& entry : keys) {
        if (entry.key != key) continue;
        if (entry.action != nullptr) entry.action(page);
        return entry.command;
    }
    return unlisted;
}

// How a page reads the key that ends its wait.
enum class KeyRead {
    KeyCode,       // readKeyCode: the grey block's keys end in 0xE0, the keypad's in 0
    PianoKeyCode,  // readPianoKeyCode: the note and track keys by their place on the keyboard
    Char,          // readChar: a key without a character as scanKey of its scan code, so the
                   // keypad's movement keys and the grey block's give the same code
};

// The page on whose behalf the wait takes no menu keys and cells: the loading page, which has
// no menu bar.
constexpr PageCode NO_MENU = 0;

struct PageInput {
    // The page whose menu bar is shown; its menu keys and cells come before the page's own.
    PageCode menuPage = NO_MENU;
    KeyRead keyRead = KeyRead::KeyCode;
    // The work of every poll while nothing was typed or clicked, such as moving a play marker:
    // INPUT_MISSED to go on waiting, else what handleInput gives.
    std::function<int()> poll = nullptr;
    // The page's keys: its table, then what it makes of a key the table does not list. What it
    // gives ends the wait (CMD_NONE for a key that does nothing).
    std::function<int(KeyCode)> key;
    // The page's buttons, tested after the menu cells.
    std::span<const PageButton> buttons = {};
    // The page's other click areas, tested after its buttons: INPUT_MISSED when the click hit
    // none of them and the wait goes on.
    std::function<int(const Click&)> click = nullptr;
    // Where the page puts its cursor to show a change of its own undone or redone (Alt+U,
    // Alt+E); a page without a cursor of its own in the song leaves it empty.
    std::function<void(const EditPlace&)> showPlace = nullptr;
    // A note-on from a musical keyboard (MIDI): what the page gives for it. Without one, notes
    // stay unread (and are dropped once stale, see Console::NOTE_STALE).
    std::function<int(const NoteOn&)> note = nullptr;
};

// Polls until the page has something to carry out and gives it: a page code, CMD_HELP, a
// command of the page or CMD_NONE.
int waitPageInput(const PageInput& input);

}  // namespace tb
