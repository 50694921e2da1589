// SPDX-License-Identifier: MIT
// centurio-pc in a real terminal, driven through a tmux session: what the
// person types and what the terminal shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "run_pc.h"
#include "tmux_session.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;
using namespace std::chrono;
using e2e::quote;
using e2e::Tmux;

std::string centurio_pc() { return quote(CENTURIO_PC); }

TEST(Terminal, KeysTypedWhileTheSizeNoticeIsUpNeverReachThePc) {
    e2e::PcRun work;
    const fs::path report = work.floppy().parent_path() / "report.json";
    Tmux pc(70, 20,
            centurio_pc() + " --cpu host --floppy " + quote(work.floppy().string()) + " --report " +
                quote(report.string()));
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("needs 80x25")) << pc.screen();
    // Enter would begin the test on the welcome screen the person cannot see.
    ASSERT_TRUE(pc.keys("Enter"));
    ASSERT_TRUE(pc.keys("Enter"));
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(pc.resize(100, 30));
    ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_TRUE(pc.shows("Press [Esc] to quit Centurio", milliseconds(100))) << pc.screen();
    // With the screen in sight, keys reach the PC again.
    ASSERT_TRUE(pc.keys("Escape"));
    ASSERT_TRUE(pc.shows("press any key to power the PC off")) << pc.screen();
    ASSERT_TRUE(pc.keys("Enter"));
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    nlohmann::json r = nlohmann::json::parse(e2e::slurp(report), nullptr, false);
    EXPECT_EQ(r["outcome"], "quit") << r.dump(2);
    EXPECT_EQ(r["boots"], 1);
}

TEST(Terminal, VirtualSpeedNeedsAKeyScript) {
    e2e::PcRun work;
    const std::string floppy = quote(work.floppy().string());
    Tmux pc(100, 30,
            centurio_pc() + " --speed virtual --floppy " + floppy + "; echo \"refused with $?\"; " + centurio_pc() +
                " --speed virtual --cpu host --quiet --keys enter,enter,enter --floppy " + floppy);
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    const std::string screen = pc.screen();
    EXPECT_THAT(screen, HasSubstr("--speed virtual needs --keys"));
    EXPECT_THAT(screen, HasSubstr("refused with 64"));
    // With the keys given, virtual speed runs in a terminal as anywhere.
    EXPECT_THAT(screen, HasSubstr("exit status 0"));
}

// The year-end rollover as the person watches it under the PC's screen: the
// DOS date reaching 2000 and the plain chip's century left at 19.
TEST(Terminal, TheStatusLineShowsTheRolloverOfDosAndTheChip) {
    e2e::PcRun work;
    Tmux pc(110, 30,
            centurio_pc() + " --cpu host --machine at-no-fix --start '1999-06-15 12:00:00' --floppy " +
                quote(work.floppy().string()));
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
    EXPECT_TRUE(pc.shows("DOS 1999-06-15 12:00:")) << pc.screen();
    EXPECT_EQ(pc.screen().find("RTC"), std::string::npos) << pc.screen();
    ASSERT_TRUE(pc.keys("Enter"));
    ASSERT_TRUE(pc.shows("DOS 2000-01-01 00:00:0")) << pc.screen();
    EXPECT_TRUE(pc.shows("RTC 1900-01-01 00:00:0", seconds(3))) << pc.screen();
    EXPECT_TRUE(pc.shows("true 1999-06-15 12:00:", milliseconds(100))) << pc.screen();
    ASSERT_TRUE(pc.keys("C-c"));
    EXPECT_TRUE(pc.shows("exit status")) << pc.screen();
}

// After the program, the view waits for a key and says so at every size it
// shows the PC at, the exact 80x25 included, where no row is left below.
TEST(Terminal, TheEndLineShowsAtEverySize) {
    for (auto [columns, rows] : {std::pair{80, 25}, {80, 26}, {100, 30}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        e2e::PcRun work;
        Tmux pc(columns, rows, centurio_pc() + " --cpu host --quiet --floppy " + quote(work.floppy().string()));
        ASSERT_TRUE(pc.started());
        ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
        ASSERT_TRUE(pc.keys("Escape"));
        ASSERT_TRUE(pc.shows("The program has ended: press any key to power the PC off.")) << pc.screen();
        ASSERT_TRUE(pc.keys("Enter"));
        EXPECT_TRUE(pc.shows("exit status 81")) << pc.screen();
    }
}

// The row of the screen that begins with `start`, or "".
std::string row_starting(const std::string& screen, const std::string& start) {
    std::size_t at = screen.rfind("\n" + start);
    if (at == std::string::npos) return "";
    return screen.substr(at + 1, screen.find('\n', at + 1) - at - 1);
}

// The status line at 80 columns holds whole fields only, below the screen at
// 26 rows and over the PC's blank last row at exactly 25; the machine time
// joins it where it fits whole.
TEST(Terminal, TheStatusLineIsWholeAt80ColumnsAndShownAt25Rows) {
    // true, DOS, the machine and the boot: 71 columns; the machine time after
    // them needs 21 more (22 from 10 s on).
    const std::string clocks = R"(true 1999-06-15 12:00:\d\d   DOS 1999-06-15 12:00:\d\d   y2k-ready   boot 1)";
    struct Case {
        int columns, rows;
        bool machine_time;
    };
    for (auto [columns, rows, machine_time] : {Case{80, 25, false}, {80, 26, false}, {91, 26, false}, {95, 26, true}}) {
        const std::regex whole(clocks + (machine_time ? R"(   machine time \d+\.\d s *)" : " *"));
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        e2e::PcRun work;
        Tmux pc(columns, rows,
                centurio_pc() + " --cpu host --quiet --start '1999-06-15 12:00:00' --floppy " +
                    quote(work.floppy().string()));
        ASSERT_TRUE(pc.started());
        ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
        ASSERT_TRUE(pc.shows("   boot 1")) << pc.screen();
        const std::string screen = pc.screen();
        const std::string line = row_starting(screen, "true ");
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        // The row it is on: the PC's last at 25 rows, the one below at 26.
        std::size_t row = static_cast<std::size_t>(
            std::count(screen.begin(), screen.begin() + static_cast<long>(screen.rfind("\ntrue ")) + 1, '\n'));
        EXPECT_EQ(row, 24u + static_cast<std::size_t>(rows - 25)) << screen;
        ASSERT_TRUE(pc.keys("Escape"));
        ASSERT_TRUE(pc.shows("The program has ended: press any key to power the PC off.")) << pc.screen();
        ASSERT_TRUE(pc.keys("Enter"));
        EXPECT_TRUE(pc.shows("exit status 81")) << pc.screen();
    }
}

// Any SGR colour code: 30-37, 40-47, 90-97, 100-107, or 38/48 for more colours.
bool has_colour(const std::string& text) {
    static const std::regex colour("\x1b\\[([0-9]+;)*(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9]+)*m");
    return std::regex_search(text, colour);
}

// NO_COLOR set and not empty: the PC's screen in no colour, its bright and
// inverse cells still told apart.
TEST(Terminal, NoColorIsHonoured) {
    for (const char* no_color : {"1", ""}) {
        SCOPED_TRACE(std::string("NO_COLOR='") + no_color + "'");
        e2e::PcRun work;
        Tmux pc(100, 30,
                "NO_COLOR=" + quote(no_color) + " " + centurio_pc() + " --cpu host --quiet --floppy " +
                    quote(work.floppy().string()));
        ASSERT_TRUE(pc.started());
        ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
        const std::string shown = pc.screen_with_attributes();
        EXPECT_EQ(has_colour(shown), *no_color == '\0') << shown;
        ASSERT_TRUE(pc.keys("Escape"));
        ASSERT_TRUE(pc.shows("press any key"));
        ASSERT_TRUE(pc.keys("Enter"));
        EXPECT_TRUE(pc.shows("exit status 81")) << pc.screen();
    }
}

}  // namespace

namespace {

// A script watched: the PC's screens come and go in the terminal while the
// script types, the person's own keys go nowhere, and the run ends as a
// scripted one does: the terminal as it was, the summary line on stderr.
TEST(Terminal, AScriptedRunCanBeWatched) {
    e2e::PcRun work;
    Tmux pc(100, 30,
            "echo before the run; " + centurio_pc() +
                " --cpu host --watch --speed 4x --keys wait=8,enter,wait=2,enter,enter --floppy " +
                quote(work.floppy().string()));
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
    EXPECT_TRUE(pc.shows("   boot 1")) << pc.screen();
    // Esc from the terminal would quit at the welcome screen: it is not the script's.
    ASSERT_TRUE(pc.keys("Escape"));
    ASSERT_TRUE(pc.shows("Test Results")) << pc.screen();
    EXPECT_TRUE(pc.shows("   boot 2")) << pc.screen();
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    const std::string screen = pc.screen();
    EXPECT_EQ(screen.rfind("before the run\n", 0), 0u) << screen;
    EXPECT_THAT(screen, HasSubstr("centurio-pc: completed: status 0, every test passed"));
    EXPECT_THAT(screen, HasSubstr("exit status 0"));
    EXPECT_EQ(screen.find("Test Results"), std::string::npos) << screen;
}

// Watched at real speed, the POST stays up for its machine time: 8 s at
// 4x is 2 s in the terminal before the program's first screen.
TEST(Terminal, AWatchedPostStaysUpForItsTime) {
    e2e::PcRun work;
    Tmux pc(100, 30,
            centurio_pc() + " --cpu host --machine at-no-fix --set post-time=8 --watch --speed 4x --keys esc,enter" +
                " --floppy " + quote(work.floppy().string()));
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("Memory test: 640K OK")) << pc.screen();
    EXPECT_THAT(pc.screen(), HasSubstr("Tessera AT ROM BIOS 1.01"));
    EXPECT_THAT(pc.screen(), HasSubstr("BIOS date 11/15/85"));
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_THAT(pc.screen(), HasSubstr("Memory test: 640K OK"));
    EXPECT_EQ(pc.screen().find("Centurio is about to perform"), std::string::npos) << pc.screen();
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    EXPECT_THAT(pc.screen(), HasSubstr("exit status 81"));
}

// Ctrl-C stops a watched run as it stops an interactive one.
TEST(Terminal, CtrlCStopsAWatchedRun) {
    e2e::PcRun work;
    Tmux pc(100, 30,
            centurio_pc() + " --cpu host --watch --keys wait=60,enter --floppy " + quote(work.floppy().string()));
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
    ASSERT_TRUE(pc.keys("C-c"));
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    EXPECT_THAT(pc.screen(), HasSubstr("exit status 130"));
}

// Nothing to watch on: no terminal, or a clock too fast to see.
TEST(Terminal, AWatchNeedsATerminalAndAVisiblePace) {
    e2e::PcRun work;
    const std::string floppy = quote(work.floppy().string());
    const e2e::Ran piped = e2e::run("--cpu host --watch --keys enter --floppy " + floppy);
    EXPECT_EQ(piped.status, 64);
    EXPECT_THAT(piped.err, HasSubstr("--watch: no terminal to show the PC on"));
    Tmux pc(100, 30, centurio_pc() + " --cpu host --watch --speed virtual --keys enter --floppy " + floppy);
    ASSERT_TRUE(pc.started());
    ASSERT_TRUE(pc.shows("exit status")) << pc.screen();
    EXPECT_THAT(pc.screen(), HasSubstr("--watch with --speed virtual"));
    EXPECT_THAT(pc.screen(), HasSubstr("exit status 64"));
}

// The SGR codes in force where `word` starts on the row holding `label`.
std::set<int> codes_at(const std::string& screen, const std::string& label, const std::string& word) {
    const std::size_t row = screen.find(label);
    if (row == std::string::npos) return {};
    const std::size_t at = screen.find(word, row);
    const std::size_t start = screen.rfind('\n', row) + 1;
    std::set<int> codes;
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    const std::string before = screen.substr(start, at - start);
    for (std::sregex_iterator i(before.begin(), before.end(), sgr), end; i != end; ++i) {
        std::stringstream params((*i)[1].str());
        for (std::string p; std::getline(params, p, ';');) {
            const int code = p.empty() ? 0 : std::stoi(p);
            if (code == 0)
                codes.clear();
            else
                codes.insert(code);
        }
        if ((*i)[1].str().empty()) codes.clear();
    }
    return codes;
}

// On the grid, Pass and Fail differ with NO_COLOR as they do in colour:
// Fail in reverse, Pass bold, where colour gives them red and green.
TEST(Terminal, PassAndFailStayApartWithoutColour) {
    for (bool no_colour : {true, false}) {
        SCOPED_TRACE(no_colour ? "NO_COLOR=1" : "in colour");
        e2e::PcRun work;
        Tmux pc(100, 30,
                std::string(no_colour ? "NO_COLOR=1 " : "") + centurio_pc() +
                    " --cpu host --machine at-no-fix --watch --speed 4x --keys enter,wait=40,enter,enter,enter "
                    "--floppy " +
                    quote(work.floppy().string()));
        ASSERT_TRUE(pc.started());
        ASSERT_TRUE(pc.shows("Real Time Clock Leap Year in Year 2000: Pass")) << pc.screen();
        const std::string shown = pc.screen_with_attributes();
        const std::set<int> fail = codes_at(shown, "Real Time Clock Date Rollover:", "Fail");
        const std::set<int> pass = codes_at(shown, "BIOS Acceptance of Year 2000:", "Pass");
        if (no_colour) {
            EXPECT_TRUE(fail.count(7) && !fail.count(1)) << ::testing::PrintToString(fail);
            EXPECT_TRUE(pass.count(1) && !pass.count(7)) << ::testing::PrintToString(pass);
            EXPECT_FALSE(has_colour(shown));
        } else {
            EXPECT_TRUE(fail.count(31) || fail.count(91)) << ::testing::PrintToString(fail);
            EXPECT_TRUE(pass.count(32) || pass.count(92)) << ::testing::PrintToString(pass);
        }
        ASSERT_TRUE(pc.keys("C-c"));
        EXPECT_TRUE(pc.shows("exit status")) << pc.screen();
    }
}

}  // namespace
