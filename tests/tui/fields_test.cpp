/*
 * Checks the input fields by queuing keys, opening a field and comparing the result, the caller's
 * value and the cells on the screen. The field calls block, so keys and snapshots have to be
 * queued before them. A snapshot taken with show() runs when the script reaches it and goes into
 * shown, which thus lists the field's states in key order. The fields return 1 when left with
 * Enter and 0 when left with Esc, and Esc leaves the caller's value as it was.
 */
#include "tui/fields.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/tui/tui_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

class FieldsTest : public TuiTest {
  protected:
    // Notes what the field shows at (column, row) each time the program waits for a key.
    void watch(int column, int row, int width) {
        column_ = column;
        row_ = row;
        width_ = width;
    }
    HeadlessFrontend& show() {
        // The position is read when the callback runs, not when it is queued, so a second watch()
        // before the field opens would move the earlier snapshots too.
        return front.queueCall([this](Console&) { shown.push_back(at(column_, row_, width_)); });
    }
    HeadlessFrontend& type(std::string_view text) {
        for (char c : text) {
            // Queued one by one so that a snapshot falls between the keys: "128" adds three
            // entries to shown.
            front.queueText(std::string(1, c));
            show();
        }
        return front;
    }

    std::vector<std::string> shown;

  private:
    int column_ = 0, row_ = 0, width_ = 0;
};

TEST_F(FieldsTest, NumFieldWithAFirstKeyRefusesAValueAbove255) {
    watch(14, 9, 3);
    uint8_t value = 127;
    show();
    front.queueText("\r");
    show();
    front.queueText("\x1b");
    // The '5' is passed in as if it had been typed first: 127 loses its left digit and becomes
    // 275. Enter refuses that and the field stays open, hence the same text twice, until Esc gives
    // up.
    EXPECT_EQ(numField(14, 9, value, '5'), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"275", "275"}));
    EXPECT_EQ(value, 127);
    EXPECT_EQ(attributeAt(14, 9), ATTR_TEMPLATE);
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(FieldsTest, NumFieldShiftsDigitsInFromTheRight) {
    watch(14, 9, 3);
    uint8_t value = 0;
    show();
    type("128");
    // The cursor stays on the first cell while the digits move through the field.
    front.queueCall([&](Console&) {
        EXPECT_TRUE(screen.cursorVisible());
        EXPECT_EQ(screen.cursorColumn(), 14);
        EXPECT_EQ(screen.cursorRow(), 9);
    });
    front.queueText("\r");
    EXPECT_EQ(numField(14, 9, value, 0), 1);
    // The first entry is the field before any key; after that each digit pushes the others left,
    // 000, 001, 012, 128.
    EXPECT_EQ(shown, (std::vector<std::string>{"000", "001", "012", "128"}));
    EXPECT_EQ(value, 128);
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(FieldsTest, NumFieldLeftWithEscKeepsTheValue) {
    uint8_t value = 7;
    front.queueText("99x");
    front.queueKey(PcKey::Left);   // no digit, even though its scan code is "K"
    // Read as a digit, this would turn 799 into 990.
    front.queueKeystroke(0x3000);  // Alt+B: scan code 0x30 is "0"
    front.queueText("\x1b");
    EXPECT_EQ(numField(3, 3, value, 0), 0);
    EXPECT_EQ(value, 7);
    // 007 became 079 and then 799. Esc doesn't redraw the old value, so the cells still show the
    // typed digits although value is 7.
    EXPECT_EQ(at(3, 3, 3), "799");
}

// Keys of the line editors: text is typed, the others are named keys.
struct EditStep {
    PcKey key;
    // Null marks a step that presses key; otherwise the text is typed and key is ignored.
    const char* text = nullptr;
};

class LineEditTest : public FieldsTest {
  protected:
    void queue(std::initializer_list<EditStep> steps) {
        for (const EditStep& step : steps) {
            if (step.text != nullptr) {
                front.queueText(step.text);
            } else {
                front.queueKey(step.key);
            }
        }
    }
};

EditStep typed(const char* text) {
    // Enter is only a filler here and is not sent, because queue() looks at the text first.
    return {PcKey::Enter, text};
}

TEST_F(LineEditTest, NumberEditOfWidthThree) {
    // Three digits and the terminator.
    char text[4] = "12";
    watch(32, 13, 3);
    queue({{PcKey::End}, typed("7")});
    show();
    // The field is full at 127, so the 9 must change nothing.
    queue({typed("9")});
    show();
    // The second byte of a key without a character is read with a poll of its own, where a
    // check would run too early; an ignored key lets the field redraw first.
    queue({{PcKey::Home}, {PcKey::Delete}, typed("x")});
    show();
    queue({{PcKey::Enter}});
    EXPECT_EQ(numberEdit(32, 13, text, 3), 1);
    // Home and Delete take the 1 away, and the freed cell at the end is shown as a blank.
    EXPECT_EQ(shown, (std::vector<std::string>{"127", "127", "27 "}));
    EXPECT_STREQ(text, "27");
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(LineEditTest, NumberEditTakesOnlyDigitsAndMinus) {
    char text[6] = "";
    // The letters, the blank and the point are dropped, which leaves -12.
    queue({typed("a-1 .2x"), {PcKey::Enter}});
    EXPECT_EQ(numberEdit(0, 0, text, 5), 1);
    EXPECT_STREQ(text, "-12");
}

struct TextEditCase {
    const char* name;
    const char* start;
    int width;
    // The list only refers to its elements. They live as long as the local array of cases; copying
    // the cases into a vector would leave the lists dangling.
    std::initializer_list<EditStep> steps;
    int result;
    const char* text;
};

// Typing behind the end fills the gap with blanks: in "AB" the position goes from 2 to 4, and c
// gives "AB  c". The position stops at width - 1, so four times Right in a field of 3 puts the z
// in cell 2.
TEST_F(LineEditTest, TextEditRules) {
    const TextEditCase cases[] = {
        {"two cells behind the end",
         "AB",
         8,
         {{PcKey::End}, {PcKey::Right}, {PcKey::Right}, typed("c"), {PcKey::Enter}},
         1,
         "AB  c"},
        {"insert inside keeps the case",
         "ac",
         8,
         {{PcKey::Right}, typed("B"), {PcKey::Enter}},
         1,
         "aBc"},
        {"full field ignores more",
         "abcd",
         4,
         {{PcKey::End}, typed("e"), {PcKey::Enter}},
         1,
         "abcd"},
        {"insert into a full field is ignored", "abcd", 4, {typed("X"), {PcKey::Enter}}, 1, "abcd"},
        {"backspace", "abc", 8, {{PcKey::End}, {PcKey::Backspace}, {PcKey::Enter}}, 1, "ab"},
        {"backspace at the start does nothing",
         "abc",
         8,
         {{PcKey::Backspace}, {PcKey::Enter}},
         1,
         "abc"},
        {"delete behind the end does nothing",
         "abc",
         8,
         {{PcKey::End}, {PcKey::Delete}, {PcKey::Enter}},
         1,
         "abc"},
        {"left stops at 0", "ab", 8, {{PcKey::Left}, typed("x"), {PcKey::Enter}}, 1, "xab"},
        {"right stops at the last cell",
         "",
         3,
         {{PcKey::Right},
          {PcKey::Right},
          {PcKey::Right},
          {PcKey::Right},
          typed("z"),
          {PcKey::Enter}},
         1,
         "  z"},
        {"inner blanks stay, trailing ones go", "a b", 8, {typed(" "), {PcKey::Enter}}, 1, " a b"},
        {"esc leaves the text", "keep", 8, {typed("xyz"), {PcKey::Escape}}, 0, "keep"},
    };
    for (const TextEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        char text[EDIT_WIDTH_MAX + 1];
        // The marks show how far the editor writes. The byte checked is text[width + 1], so a case
        // needs a width below EDIT_WIDTH_MAX to stay inside the array.
        std::memset(text, '#', sizeof text);
        std::strcpy(text, c.start);
        queue(c.steps);
        EXPECT_EQ(textEdit(40, 2, text, c.width), c.result);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_STREQ(text, c.text);
        // Nothing past width + 1 bytes is written.
        EXPECT_EQ(text[c.width + 1], '#');
    }
}

TEST_F(LineEditTest, EditorShowsTheBufferAndPutsTheCursorOnThePosition) {
    char text[11] = "1234";
    front.queueCall([&](Console&) {
        EXPECT_EQ(at(10, 4, 10), "1234      ");
        EXPECT_EQ(attributeAt(19, 4), ATTR_TEMPLATE);
        EXPECT_TRUE(screen.cursorVisible());
        EXPECT_EQ(screen.cursorColumn(), 10);
    });
    // End moves the cursor to 10 + 4 = 14. The x is refused by a number field and only gives it
    // time to redraw before the check.
    queue({{PcKey::End}, typed("x")});
    front.queueCall([&](Console&) { EXPECT_EQ(screen.cursorColumn(), 14); });
    queue({{PcKey::Escape}});
    EXPECT_EQ(numberEdit(10, 4, text, 10), 0);
    EXPECT_TRUE(front.scriptDone());
}

TEST_F(LineEditTest, ByteFieldReopensUntilTheValueFits) {
    struct ByteCase {
        const char* name;
        uint8_t start;
        std::initializer_list<EditStep> steps;
        int result;
        uint8_t value;
    };
    // A refused value stays in the field for editing: 300 loses its last digit and becomes 30, and
    // -5 loses its sign through Delete at position 0. An empty field counts as 0.
    const ByteCase cases[] = {
        {"empty gives 0", 42, {{PcKey::Delete}, {PcKey::Delete}, {PcKey::Enter}}, 1, 0},
        {"300 reopens with 300, then 30",
         7,
         {{PcKey::Delete},
          typed("300"),
          {PcKey::Enter},
          {PcKey::End},
          {PcKey::Backspace},
          {PcKey::Enter}},
         1,
         30},
        {"-5 reopens, then 5",
         9,
         {{PcKey::Delete}, typed("-5"), {PcKey::Enter}, {PcKey::Delete}, {PcKey::Enter}},
         1,
         5},
        {"255 fits", 1, {{PcKey::Delete}, typed("255"), {PcKey::Enter}}, 1, 255},
        {"esc keeps the value", 200, {{PcKey::Delete}, {PcKey::Escape}}, 0, 200},
        {"digits up to the first non-digit", 0, {typed("1-"), {PcKey::Enter}}, 1, 1},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t value = c.start;
        queue(c.steps);
        EXPECT_EQ(byteField(32, 13, value), c.result);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(LineEditTest, ByteFieldStartsWithTheValueWithoutLeadingZeros) {
    uint8_t value = 5;
    // Shorter values are padded with blanks behind the digits, not in front.
    front.queueCall([&](Console&) { EXPECT_EQ(at(32, 13, 3), "5  "); });
    queue({{PcKey::Escape}});
    byteField(32, 13, value);
    value = 120;
    front.queueCall([&](Console&) { EXPECT_EQ(at(32, 13, 3), "120"); });
    queue({{PcKey::Escape}});
    byteField(32, 13, value);
    EXPECT_TRUE(front.scriptDone());
}

}  // namespace
}  // namespace tb
