// Alt+U and Alt+E on the pages that show the song: the newest change undone, or the last one
// undone made again. The page the change was made on comes to the front with its cursor where
// the change was made, and the bottom line says what happened ("Undo: paste", "Nothing to redo")
// until the next key. Dialogs and input fields do not take these keys.
#pragma once

#include "song/history.h"
#include "tui/keys.h"

namespace tb {

// historyKeyCommand's answer to a key that is neither.
constexpr int NOT_HISTORY_KEY = -1;

// For Alt+U and Alt+E: undoes or redoes, and returns the page code of the page that shows it,
// currentPage or another; that page takes what it shows with takeShownChange. Any other key:
// NOT_HISTORY_KEY.
int historyKeyCommand(KeyCode key, int currentPage);

// On the page that historyKeyCommand named, once its screen is drawn: the bottom line's word
// goes up, and true with the place to show when the step had one.
bool takeShownChange(int page, EditPlace& place);

// Called for every key before the page acts on it: the bottom line's word comes down again,
// giving back what it covered, unless the page has drawn over it meanwhile.
void endHistoryMessage();

// On a page that has just drawn its whole screen, coming to the front for a change undone or
// redone on another page: the word on the bottom line, the cursor where the change was made.
template <class Page>
void showHistoryChange(Page& page, int currentPage) {
    EditPlace place;
    if (!takeShownChange(currentPage, place)) return;
    if constexpr (requires { page.showPlace(place); }) page.showPlace(place);
}

}  // namespace tb
