// The program's global state for the page tests: one reset, before every test and after it, so
// that no test sees what another left behind.
#pragma once

namespace tb::test {

// As start-up leaves it: a new song with nothing to undo, its sample blocks released; the player
// stopped at the default tempo with every track on; no driver, the program's own Voice records in
// its place; the browser's list empty.
void resetProgramState();

}  // namespace tb::test
