/*
 * Drives a Console from a script in place of a real keyboard, mouse and screen. The queue
 * functions append items, and pump applies them in order, holding the script after a mouse press
 * or release until the program has polled in the way that shows it noticed. The push functions and
 * the direct mouse functions bypass the script and act on the console at once. Screen text is read
 * straight from the console's cells, and a wait that lasts too long prints page 0 and aborts.
 */
#include "platform/frontend/headless.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console/cp437.h"

namespace tb {

// The console keeps a pointer to this object and this object a reference to the console, so the
// console has to outlive it.
HeadlessFrontend::HeadlessFrontend(Console& console, bool mouse) : console_(console) {
    console_.setFrontend(this);
    console_.setMouseAvailable(mouse);
}

HeadlessFrontend::~HeadlessFrontend() {
    // Another frontend may have taken over since, and it must not be detached.
    if (console_.frontend() == this) console_.setFrontend(nullptr);
}

void HeadlessFrontend::videoModeSet(Console&, uint8_t) {
    ++videoModeSets_;
}

// At most one keystroke, note, press or release is applied per call, so the program can react
// before the next. Satisfied waits and finished calls do not use up that turn. mayWait tells
// whether the program is really waiting, which allows sleeping and the idle check.
void HeadlessFrontend::pump(Console& console, bool mayWait) {
    ++pumps_;
    bool applied = false;
    while (!script_.empty() && !applied) {
        Item& item = script_.front();
        if (holdingPress_) {
            // The press must be seen by one buttons read and then let go at the next one.
            if (console.pollKind() != ConsolePoll::MouseButtons ||
                console.mouseButtonReads() <= pressReads_) {
                break;
            }
            holdingPress_ = false;
        }
        // After a release the program notes where it happened; its next look at the keyboard
        // says it has done with the click.
        if (holdingRelease_) {
            if (console.pollKind() != ConsolePoll::Keyboard) break;
            holdingRelease_ = false;
        }
        switch (item.kind) {
            case Item::Keystroke:
                console.pushKey(item.keystroke);
                applied = true;
                break;
            case Item::Note:
                // The arrival time counts from the moment the note is applied, not from when it
                // was queued, so a script can be built well ahead.
                item.note.arrival = Clock::now() + item.later;
                console.notes().push(item.note);
                applied = true;
                break;
            case Item::Press:
                console.setMouseState(item.column, item.row, item.buttons);
                holdingPress_ = true;
                pressReads_ = console.mouseButtonReads();
                applied = true;
                break;
            case Item::Release:
                console.setMouseState(item.column, item.row, 0);
                holdingRelease_ = true;
                applied = true;
                break;
            case Item::WaitFor:
                // An unmet wait stays at the front of the script and is tested again at each pump.
                // Its timeout runs from the first failed look.
                if (!screenContains(item.text, item.page)) {
                    const auto now = Clock::now();
                    if (!waiting_) {
                        waiting_ = true;
                        waitStart_ = now;
                    } else if (now - waitStart_ > waitTimeout_) {
                        fail("waited " + std::to_string(waitTimeout_.count()) + " ms for page " +
                             std::to_string(item.page) + " to show \"" + cp437ToUtf8(item.text) +
                             "\"");
                    }
                    if (mayWait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return;
                }
                // Cleared so that the next wait starts its own full timeout.
                waiting_ = false;
                break;
            case Item::Call: {
                // The keys given before it are read first, so the call sees what they did.
                if (!console.bufferedKeys().empty() || !console.notes().empty()) {
                    // The program still has input to read, so this time does not count as idle.
                    idle_ = false;
                    return;
                }
                // The action is moved out and its item removed before it runs, so an action that
                // queues more items or pumps the console again does not meet itself. The continue
                // then skips the pop below, which would drop the following item.
                auto action = std::move(item.action);
                script_.pop_front();
                action(console);
                continue;
            }
        }
        script_.pop_front();
    }
    if (applied) {
        idle_ = false;
        return;
    }
    // A look at the mouse between two waits for a key is still waiting.
    if (!mayWait) return;
    // The program waits for input that the script does not give: fail loudly rather than hang.
    const auto now = Clock::now();
    // The idle clock starts at the first waiting pump that had nothing to apply, and any applied
    // input stops it.
    if (!idle_) {
        idle_ = true;
        idleStart_ = now;
    } else if (now - idleStart_ > idleTimeout_) {
        const std::string waited =
            "the program has waited " + std::to_string(idleTimeout_.count()) + " ms for input";
        if (script_.empty() && !holdingPress_ && !holdingRelease_) {
            fail(waited + " and the script has nothing left");
        }
        // One of the two holds is set here: the loop leaves items unapplied only by breaking on a
        // hold, and an empty script without a hold has failed above.
        fail(waited + " but the script cannot go on: " +
             (holdingPress_ ? "a press waits for the program to read the buttons"
                            : "a release waits for the program to look at the keyboard"));
    }
    if (script_.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Does not return: abort ends the process without running destructors, so the reason and the
// screen are printed first.
void HeadlessFrontend::fail(const std::string& why) const {
    std::fprintf(stderr, "HeadlessFrontend: %s; page 0 shows:\n%s", why.c_str(),
                 screenDump(0).c_str());
    std::abort();
}

void HeadlessFrontend::pushKeyCode(uint16_t keyCode) {
    console_.pushKey(keystrokeOfKeyCode(keyCode));
}
void HeadlessFrontend::pushKeystroke(uint16_t keystroke) {
    console_.pushKey(keystroke);
}
void HeadlessFrontend::pushKey(PcKey key, uint8_t modifiers) {
    console_.pushKey(pcKeystroke(key, modifiers));
}
void HeadlessFrontend::pushText(std::string_view cp437) {
    // The cast matters for characters above 127, which would be negative where char is signed.
    for (char c : cp437) console_.pushKey(charKeystroke(static_cast<uint8_t>(c)));
}
void HeadlessFrontend::moveMouse(int column, int row) {
    // Keeps the buttons as they are, so moving after a press makes a drag.
    console_.setMouseState(column, row, console_.hostMouseButtons());
}
void HeadlessFrontend::pressMouse(int column, int row, uint16_t buttons) {
    console_.setMouseState(column, row, buttons);
}
void HeadlessFrontend::releaseMouse(int column, int row) {
    console_.setMouseState(column, row, 0);
}

HeadlessFrontend& HeadlessFrontend::queue(Item item) {
    script_.push_back(std::move(item));
    return *this;
}

HeadlessFrontend& HeadlessFrontend::queueKeyCode(uint16_t keyCode) {
    return queueKeystroke(keystrokeOfKeyCode(keyCode));
}
HeadlessFrontend& HeadlessFrontend::queueKeystroke(uint16_t keystroke) {
    Item item;
    item.kind = Item::Keystroke;
    item.keystroke = keystroke;
    return queue(std::move(item));
}
HeadlessFrontend& HeadlessFrontend::queueKey(PcKey key, uint8_t modifiers) {
    return queueKeystroke(pcKeystroke(key, modifiers));
}
HeadlessFrontend& HeadlessFrontend::queueText(std::string_view cp437) {
    for (char c : cp437) queueKeystroke(charKeystroke(static_cast<uint8_t>(c)));
    return *this;
}
HeadlessFrontend& HeadlessFrontend::queuePress(int column, int row, uint16_t buttons) {
    Item item;
    item.kind = Item::Press;
    item.column = column;
    item.row = row;
    item.buttons = buttons;
    return queue(std::move(item));
}
HeadlessFrontend& HeadlessFrontend::queueRelease(int column, int row) {
    Item item;
    item.kind = Item::Release;
    item.column = column;
    item.row = row;
    return queue(std::move(item));
}
// The two items cannot merge into one unseen change, since pump holds the release back until the
// program has read the buttons.
HeadlessFrontend& HeadlessFrontend::queueClick(int column, int row) {
    queuePress(column, row);
    return queueRelease(column, row);
}
HeadlessFrontend& HeadlessFrontend::queueWaitFor(std::string_view cp437, int page) {
    Item item;
    item.kind = Item::WaitFor;
    // Copies the text, because the caller's view may be gone by the time the script reaches this
    // item.
    item.text = std::string(cp437);
    item.page = page;
    return queue(std::move(item));
}
HeadlessFrontend& HeadlessFrontend::queueCall(std::function<void(Console&)> action) {
    Item item;
    item.kind = Item::Call;
    item.action = std::move(action);
    return queue(std::move(item));
}

HeadlessFrontend& HeadlessFrontend::queueNote(uint8_t note, uint8_t velocity,
                                              std::chrono::milliseconds later) {
    Item item;
    item.kind = Item::Note;
    item.note.note = note;
    item.note.velocity = velocity;
    item.later = later;
    return queue(std::move(item));
}

uint8_t HeadlessFrontend::charAt(int column, int row, int page) const {
    // Each cell is two bytes, the character first and its attribute second.
    return console_.cell(page, column, row)[0];
}
uint8_t HeadlessFrontend::attributeAt(int column, int row, int page) const {
    return console_.cell(page, column, row)[1];
}
std::string HeadlessFrontend::text(int column, int row, int length, int page) const {
    std::string out;
    // Stops at the right edge and does not run on into the next row, so the result may be shorter
    // than length.
    for (int c = column; c < column + length && c < SCREEN_COLUMNS; ++c) {
        out += static_cast<char>(charAt(c, row, page));
    }
    return out;
}
std::string HeadlessFrontend::rowText(int row, int page) const {
    return text(0, row, SCREEN_COLUMNS, page);
}
// Looks at one row at a time, so text that wraps from one row to the next is not found; the same
// holds for queueWaitFor.
bool HeadlessFrontend::screenContains(std::string_view cp437, int page) const {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        if (rowText(row, page).find(cp437) != std::string::npos) return true;
    }
    return false;
}
std::string HeadlessFrontend::screenDump(int page) const {
    std::string out;
    for (int row = 0; row < SCREEN_ROWS; ++row) out += cp437ToUtf8(rowText(row, page)) + "\n";
    return out;
}

// Bytes run 3, 10, 17 and so on, wrapping at 256, so the one at index 37 is 6. As 7 is odd, all
// 256 values occur before the pattern repeats, which makes shifted or overwritten memory show.
// screenShowsPattern has to use the same formula.
void fillScreenPattern(Console& console) {
    for (int i = 0; i < SCREEN_CELL_BYTES; ++i)
        console.textMemory[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool screenShowsPattern(const Console& console) {
    for (int i = 0; i < SCREEN_CELL_BYTES; ++i)
        if (console.textMemory[i] != static_cast<uint8_t>(i * 7 + 3)) return false;
    return true;
}

}  // namespace tb
