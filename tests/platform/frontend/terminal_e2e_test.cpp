// The terminal frontend in a real terminal: the key echo program runs in tmux, is driven with
// send-keys, and is watched through capture-pane and tmux's view of the terminal modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/command_output.h"
#include "tests/support/host_tools.h"

namespace {

using tb::test::commandOutput;
using tb::test::shellQuote;

// A private tmux server with one session named e2e, living as long as the object. Its own socket
// and configuration file keep it apart from other servers on the machine and from the user's
// settings. The methods are const because they change the terminal, not the object.
class Tmux {
  public:
    Tmux(const std::string& term, int width, int height, const std::string& command) {
        static int counter = 0;
        // The process id separates test runs going on at once, the counter separates objects
        // within one run, such as those of the signal test.
        socket_ = "tb-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        config_ = testing::TempDir() + socket_ + ".conf";
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before tmux reads it. The status line is off because it would take a row from
        // the pane, and the program needs all 25.
        std::ofstream(config_) << "set -g default-terminal " << term << "\n"
                               << "set -g status off\n";
        run("new-session -d -s e2e -x " + std::to_string(width) + " -y " + std::to_string(height) +
            " " + shellQuote(command));
    }
    ~Tmux() {
        // Ends the session too, and with it the long sleep that echoCommand leaves running.
        run("kill-server");
        std::remove(config_.c_str());
    }

    // Error output is merged in, so a tmux failure shows up in the text the checks print.
    std::string run(const std::string& arguments) const {
        return commandOutput("tmux -L " + socket_ + " -f " + shellQuote(config_) + " " + arguments +
                             " 2>&1");
    }
    std::string screen() const { return run("capture-pane -p -t e2e"); }
    // Rows count from 0, as on the console: line(24) is the last row of a 25-row pane.
    std::string line(int row) const {
        std::istringstream lines(screen());
        std::string text;
        for (int i = 0; i <= row && std::getline(lines, text); ++i) {
        }
        return text;
    }
    // Expands a tmux format such as #{cursor_flag}. The line break tmux adds is cut off so that
    // the answer can be compared exactly.
    std::string format(const std::string& spec) const {
        std::string out = run("display -p -t e2e " + shellQuote(spec));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The names go in unquoted, so tmux reads them as keys: "F1" is one key press, not two
    // characters. literal sends its text as it stands, which is how raw escape sequences and
    // characters such as ü get in.
    void keys(const std::string& names) const { run("send-keys -t e2e " + names); }
    void literal(const std::string& bytes) const {
        run("send-keys -t e2e -l " + shellQuote(bytes));
    }

    // Waits, with a generous limit, until the condition holds for what the pane shows.
    bool waitFor(const std::function<bool()>& condition) const {
        // Running out of time gives false and does not fail the test by itself; the caller must
        // check the result. The condition is tried before the first sleep, so a screen that is
        // already right costs no delay.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool waitForText(const std::string& text) const {
        return waitFor([&] { return screen().find(text) != std::string::npos; });
    }

  private:
    std::string socket_;
    std::string config_;
};

// The program ends, then the shell reports its status and the terminal modes it finds, and
// last a marker: what the checks read is all there once the marker is.
constexpr const char* CHECKED = "CHECKED-AFTER-EXIT";
// Semicolons let the later commands run however the program ended, and the status must be echoed
// first, before another command replaces $?. The line breaks of stty become spaces so that a mode
// can be looked up with a space on both sides. The sleep keeps the shell alive; without it the
// pane would close before it could be read.
std::string echoCommand(const std::string& arguments = "") {
    return std::string(TERMINAL_ECHO_PATH) + " " + arguments +
           "; echo EXIT $?; stty -a | tr '\\n' ' '; echo; echo " + CHECKED + "; sleep 600";
}

// Row 0 of the echo program: a double frame with the title and the four block shades.
std::string frameTop() {
    // These are 13 columns; 66 more bars and the corner make the full 80.
    std::string line = "╔═ Echo ░▒▓█ ";
    for (int i = 0; i < 66; ++i) line += "═";
    return line + "╗";
}

// Call this once the program has been told to end. A failed ASSERT here leaves this function but
// not the test that called it.
void expectTerminalGivenBack(const Tmux& tmux) {
    ASSERT_TRUE(tmux.waitForText(CHECKED)) << tmux.screen();
    // With the history (a sanitizer's report may push it up) and wrapped lines joined (tmux
    // rewraps the normal screen when the window was resized meanwhile).
    std::string unwrapped = tmux.run("capture-pane -p -J -S - -t e2e");
    // Line breaks go so that text split over two rows is still found.
    std::erase(unwrapped, '\n');
    EXPECT_NE(unwrapped.find("Printed before the screen was taken."), std::string::npos)
        << "the normal screen is back with what was printed before:\n"
        << tmux.screen();
    // In order: the normal screen is showing, mouse reporting and its SGR form are off, and the
    // cursor is visible.
    EXPECT_EQ(tmux.format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}"),
              "0 0 0 1");
    const std::string screen = tmux.screen();
    // The spaces matter: stty writes a mode that is off with a minus, as in "-echo", which " echo
    // " does not match.
    EXPECT_NE(screen.find(" echo "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" icanon "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" isig "), std::string::npos) << screen;
}

class TerminalEndToEnd : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { TB_REQUIRE_TOOLS("tmux"); }
};

TEST_P(TerminalEndToEnd, KeysClicksGlyphsAndColours) {
    Tmux tmux(GetParam(), 80, 25, echoCommand());
    // The text on screen shows that the program has drawn, so keys sent from here on reach it. "no
    // mouse" would satisfy this wait as well, which is why the bottom row is checked separately.
    ASSERT_TRUE(tmux.waitForText("mouse")) << tmux.screen();
    EXPECT_EQ(tmux.line(0), frameTop());
    EXPECT_EQ(tmux.line(24).find("no mouse"), std::string::npos) << "tmux offers a mouse";
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "0") << "the program hid the cursor";
    // With -e the capture keeps its colour sequences; 38;5;n sets the foreground and 48;5;n the
    // background from the 256-colour palette.
    const std::string colours = tmux.run("capture-pane -p -e -t e2e -S 0 -E 0");
    EXPECT_NE(colours.find("38;5;207"), std::string::npos) << "light magenta title";
    EXPECT_NE(colours.find("48;5;19"), std::string::npos) << "blue background";

    struct Case {
        bool literal;
        const char* send;
        const char* shows;
    };
    // Codes are in the BIOS form, scan code in the high byte and character in the low one.
    // Function and Alt keys have a low byte of 00, the grey keys E0. Typed characters show 00 in
    // the high byte and their code page 437 value, so the two UTF-8 bytes of ü become 0081.
    const Case cases[] = {
        {false, "F1", "KEY 3B00"},      {false, "F5", "KEY 3F00"},
        {false, "F10", "KEY 4400"},     {false, "F11", "KEY 8500"},
        {false, "F12", "KEY 8600"},     {false, "S-F10", "KEY 5D00"},
        {false, "M-d", "KEY 2000"},     {false, "M-c", "KEY 2E00"},
        {false, "C-PPage", "KEY 84E0"}, {false, "C-NPage", "KEY 76E0"},
        {false, "Home", "KEY 47E0"},    {false, "End", "KEY 4FE0"},
        {false, "PPage", "KEY 49E0"},   {false, "NPage", "KEY 51E0"},
        {false, "IC", "KEY 52E0"},      {false, "DC", "KEY 53E0"},
        {false, "Up", "KEY 48E0"},      {false, "Down", "KEY 50E0"},
        {false, "Left", "KEY 4BE0"},    {false, "Right", "KEY 4DE0"},
        {false, "Enter", "KEY 000D"},   {false, "Escape", "KEY 001B"},
        {false, "Tab", "KEY 0009"},     {false, "BSpace", "KEY 0008"},
        {true, "ü", "KEY 0081"},        {true, "§", "KEY 0015"},
        {true, "\"", "KEY 0022"},       {true, "$", "KEY 0024"},
        {true, "!", "KEY 0021"},        {true, "ö", "KEY 0094"},
        {true, "ß", "KEY 00E1"},        {true, "y", "KEY 0079"},
        {true, "Ä", "KEY 008E"},
    };
    for (const Case& c : cases) {
        if (c.literal) {
            tmux.literal(c.send);
        } else {
            tmux.keys(c.send);
        }
        // Waiting after each key keeps the keys from running together; an Escape followed at once
        // by other bytes could be read as the start of a sequence. No two rows expect the same
        // code, so the text left by the previous key cannot satisfy the wait.
        EXPECT_TRUE(tmux.waitFor([&] { return tmux.line(4).find(c.shows) != std::string::npos; }))
            << c.send << " should show " << c.shows << "; row 4 is: " << tmux.line(4);
    }

    // SGR mouse reports: button 0, column, row, then M for a press or m for a release. They count
    // from 1 and the console from 0, so 11;6 shows as 10,5 and 13;7 as 12,6.
    tmux.literal("\033[<0;11;6M");
    tmux.literal("\033[<0;13;7m");
    EXPECT_TRUE(tmux.waitForText("CLICK 10,5 12,6")) << tmux.screen();
    // Press and release in one read: the program still sees the press.
    tmux.literal("\033[<0;31;4M\033[<0;31;4m");
    EXPECT_TRUE(tmux.waitForText("CLICK 30,3 30,3")) << tmux.screen();

    // Alt-X ends the echo program, and the shell then goes on to print the status and the marker.
    tmux.keys("M-x");
    expectTerminalGivenBack(tmux);
    EXPECT_NE(tmux.screen().find("Echo ended.\nEXIT 0"), std::string::npos) << tmux.screen();
}

TEST_P(TerminalEndToEnd, HardwareCursorWhereTheProgramPutsIt) {
    Tmux tmux(GetParam(), 100, 30, echoCommand("--cursor"));
    ASSERT_TRUE(tmux.waitForText("mouse")) << tmux.screen();
    // Polled, because the cursor may reach its place only after the text is on screen. The flag 1
    // means visible, unlike in the run without --cursor.
    EXPECT_TRUE(tmux.waitFor([&] {
        return tmux.format("#{cursor_flag} #{cursor_x},#{cursor_y}") == "1 10,10";
    })) << tmux.format("#{cursor_flag} #{cursor_x},#{cursor_y}");
    EXPECT_EQ(tmux.line(0), frameTop()) << "a larger terminal shows the screen at its top left";
    tmux.keys("M-x");
    expectTerminalGivenBack(tmux);
}

TEST_P(TerminalEndToEnd, SmallTerminalGetsAMessageUntilItGrows) {
    Tmux tmux(GetParam(), 60, 20, echoCommand());
    // The message is wider than 60 columns and wraps, so the rows are trimmed and joined with
    // single spaces before the search.
    const auto joined = [&] {
        std::string all;
        std::istringstream lines(tmux.screen());
        for (std::string line; std::getline(lines, line);) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) all += (all.empty() ? "" : " ") + line;
        }
        return all;
    };
    EXPECT_TRUE(tmux.waitFor([&] {
        return joined().find(
                   "Tonebird needs a terminal of at least 80 x 25 characters; this one "
                   "is 60 x 20.") != std::string::npos;
    })) << tmux.screen();
    // The program is still running and must notice the new size by itself: 80 x 25 is the smallest
    // that will do.
    tmux.run("resize-window -t e2e -x 80 -y 25");
    EXPECT_TRUE(tmux.waitForText("Echo")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Tonebird needs"), std::string::npos);
    tmux.keys("M-x");
    expectTerminalGivenBack(tmux);
}

TEST_P(TerminalEndToEnd, SignalsGiveTheTerminalBack) {
    // Covers requests to end as well as crashes. A signal ends the program, so each one gets a
    // terminal of its own.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        Tmux tmux(GetParam(), 80, 25, echoCommand());
        ASSERT_TRUE(tmux.waitForText("mouse")) << tmux.screen();
        // The pane's process is the shell, which must survive to report the modes, so the signal
        // goes to its child. Linux lists the children under /proc, and >> takes the first id.
        const std::string shell = tmux.format("#{pane_pid}");
        std::string children;
        std::ifstream("/proc/" + shell + "/task/" + shell + "/children") >> children;
        ASSERT_FALSE(children.empty()) << "no program under the pane's shell " << shell;
        ASSERT_EQ(kill(std::stoi(children), signal), 0);
        expectTerminalGivenBack(tmux);
    }
}

// Needs no tmux, so it stands outside the parameterized suite. Input comes from /dev/null and the
// output is captured, so neither is a terminal.
TEST(TerminalFrontend, WithoutATerminalTheProgramSaysSoAndEnds) {
    const std::string out =
        commandOutput(std::string(TERMINAL_ECHO_PATH) + " </dev/null 2>&1; echo status $?");
    EXPECT_NE(out.find("Printed before the screen was taken."), std::string::npos) << out;
    EXPECT_NE(
        out.find("Tonebird needs a terminal: its standard input and output must be a terminal."),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalEndToEnd,
                         ::testing::Values("screen-256color", "xterm-256color"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so screen-256color becomes screen_256color.
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
