// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screens/screens.h"
#include "support.h"

namespace {

using machine::CursorShape;
using screens_test::expect_cursor;
using screens_test::expect_screen;
using screens_test::framed;
using testing_support::TestMachine;

using Lines = std::vector<std::pair<int, std::string>>;  // row, text from column 1

// One screen with what it must leave behind: the rows it draws inside the frame, and the place of
// the cursor once the key that ends it has been read.
struct MessageCase {
    const char* name;
    std::function<void()> show;
    Lines lines;
    int cursor_column;
    int cursor_row;
};

// The braces zero every other field, so a screen given this result can depend only on the two
// flags passed in.
Test_Results flags(bool rol, bool fix) {
    Test_Results r{};
    r.CMOSRol = rol;
    r.BIOSFix = fix;
    return r;
}

const std::string kFinish = "          Press [Enter] to Finish Centurio";
// Screen5's prompt stands five columns further left than the others'.
const std::string kFinish5 = "     Press [Enter] to Finish Centurio";

// The expected text is spelled out here in full, so a change of wording or of a row in a screen
// has to be repeated in this table.
std::vector<MessageCase> message_cases() {
    const Lines screen5_head = {{4, "     Centurio suggests that the following needs installing on this"},
                                {5, "     computer:"}};
    // Each call copies the two heading lines and appends its own, so the four Screen5 cases cannot
    // affect one another. The reference capture is sound because the lambda is used only inside
    // this function, while the heading still exists.
    auto screen5 = [&](Lines extra) {
        Lines all = screen5_head;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // Screen5's prompt moves down with the number of suggestions: row 10 with none, 11 with one,
    // 12 with two. A single suggestion takes row 8 whichever flag asks for it. On all screens but
    // Screen1 the cursor ends in column 1, two rows below the prompt, as with 12 for a prompt on
    // row 10. Screen1 leaves it just after its last line, whose 38 characters end before column
    // 39.
    return {
        {"Screen1",
         [] { Screen1(); },
         {{4, "     Centurio is about to perform several year 2000 compliance tests"},
          {5, "     on your computer's internal date system."},
          {7, "     The first part of the test involves setting the date to"},
          {8, "     31 December 1999, at 23:59:59 and checking to see how the BIOS"},
          {9, "     and the CMOS cope with the change to the year 2000. The computer"},
          {10, "     will then be restarted to test how the BIOS responds to the new"},
          {11, "     date."},
          {14, "          Press [Enter] to begin Centurio"},
          {16, "          Press [Esc] to quit Centurio"}},
         39,
         16},
        {"Screen4",
         [] { Screen4(); },
         {{4, "     Centurio was unable to set the CMOS date correctly."},
          {6, "     This could be due to any of four reasons:"},
          {8, "          1. This computer does not have CMOS RAM."},
          {10, "          2. The CMOS RAM is not located at the standard I/O base."},
          {12, "          3. The date is not stored at the standard address in CMOS"},
          {13, "             RAM."},
          {15, "          4. The CMOS circuitry inside this computer is damaged."},
          {17, "     Centurio cannot continue"},
          {19, kFinish}},
         1,
         21},
        {"Screen5 no flags", [] { Screen5(flags(false, false)); }, screen5({{10, kFinish5}}), 1, 12},
        {"Screen5 CMOSRol", [] { Screen5(flags(true, false)); },
         screen5({{8, "          Horolog RealTime Software"}, {11, kFinish5}}), 1, 13},
        {"Screen5 BIOSFix", [] { Screen5(flags(false, true)); },
         screen5({{8, "          Kalendix Boot Fix Software"}, {11, kFinish5}}), 1, 13},
        {"Screen5 both", [] { Screen5(flags(true, true)); },
         screen5(
             {{8, "          Horolog RealTime Software"}, {9, "          Kalendix Boot Fix Software"}, {12, kFinish5}}),
         1, 14},
        {"Screen6",
         [] { Screen6(); },
         {{4, "     This version of Centurio cannot fix your BIOS date problems."}, {7, kFinish}},
         1,
         9},
        {"Screen7",
         [] { Screen7(); },
         {{4, "     This computer is already running in the 21st century! To run Centurio"},
          {5, "     you must change the date to some time the 20th century."},
          {8, kFinish}},
         1,
         10},
    };
}

// Each screen, over a screen left dirty by earlier output, with ignored keys
// (Esc too, except on Screen1) before the Enter that ends it.
TEST(MessageScreens, DrawTheirRowsAndWaitForEnter) {
    for (const MessageCase& c : message_cases()) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        // An odd colour and some text are put on the screen first, so a screen that did not clear
        // or repaint everything would fail the comparison.
        dos::textattr(0xCE);
        dos::cprintf("left over");
        dos::_setcursortype(dos::CURSOR_NORMAL);
        const bool is_screen1 = std::string(c.name) == "Screen1";
        // Esc is left out for Screen1 because it would end that screen before the Enter. For the
        // others it is one more key to be ignored.
        tm.type(is_screen1 ? "a,f1,up,space,tab,f12,enter" : "a,esc,f1,up,space,f12,enter");

        c.show();

        screens_test::Picture want = framed();
        for (const auto& [row, text] : c.lines) want.put(1, row, text, 0x17);
        expect_screen(tm.pc(), want);
        expect_cursor(tm.pc(), c.cursor_column, c.cursor_row, CursorShape::hidden);
        // Enter is the last key of the script, so a screen that returned on an earlier key would
        // leave some unread and next below count.
        EXPECT_EQ(tm.pc().keyboard.typist.next, tm.pc().keyboard.typist.count) << "every key was read";

        // Later output goes on from the cursor in light grey on blue.
        dos::cprintf("x");
        EXPECT_EQ(tm.cell(c.cursor_column, c.cursor_row).character, 'x');
        EXPECT_EQ(tm.cell(c.cursor_column, c.cursor_row).attribute, 0x17);
    }
}

TEST(MessageScreens, ShowHeadLeavesCursorAfterTheDoubleLine) {
    TestMachine tm;
    dos::_setcursortype(dos::CURSOR_NORMAL);
    ShowHead();
    expect_screen(tm.pc(), framed());
    // ShowHead leaves the cursor visible, unlike the message screens, which hide it.
    expect_cursor(tm.pc(), 73, 2, CursorShape::normal);
    dos::cprintf("x");
    EXPECT_EQ(tm.cell(73, 2).attribute, 0x17);
}

TEST(MessageScreens, BannerIsCentredAndNamesTheProgram) {
    const std::string_view b = screens_test::kBanner;
    // This stops the test on a wrong length, before the positions below are worked out from it.
    ASSERT_EQ(b.size(), 66u);
    const auto lead = b.find_first_not_of(' ');
    const auto trail = b.size() - 1 - b.find_last_not_of(' ');
    // The smaller count is taken from the larger because both are unsigned and a negative
    // difference would wrap to a huge number. A difference of one is allowed, as an odd number of
    // blanks cannot be split evenly.
    EXPECT_LE(lead > trail ? lead - trail : trail - lead, 1u);
    EXPECT_NE(b.find("Centurio"), std::string_view::npos);
    EXPECT_NE(b.find("Year 2000"), std::string_view::npos);
}

TEST(MessageScreens, Screen1ResultNamesTheKey) {
    struct KeyCase {
        const char* keys;
        // Enter gives 0 and Esc gives 1. In the last case Enter comes before Esc, so the result is
        // 0 and the Esc is never reached.
        int result;
    } cases[] = {{"enter", 0}, {"esc", 1}, {"x,f1,left,esc", 1}, {"space,f10,enter,esc", 0}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        TestMachine tm;
        tm.type(c.keys);
        EXPECT_EQ(Screen1(), c.result);
    }
}

// An extended key whose scan code equals Esc's or Enter's code (Alt+] comes
// as 0 then 27) is neither.
TEST(MessageScreens, ExtendedKeyScanCodeIsNotTakenForAKey) {
    // Both pushed keys have 0 as their first half and the code in the second. If the 27 were taken
    // for Esc, Screen1 would return 1 instead of 0.
    TestMachine tm;
    machine::key_push(tm.pc().keyboard, {0, 27});
    machine::key_push(tm.pc().keyboard, {0, 13});
    tm.type("enter");
    EXPECT_EQ(Screen1(), 0);
}

TEST(MessageScreens, ExhaustedScriptHaltsTheWait) {
    const std::vector<std::pair<const char*, std::function<void()>>> screens = {
        {"Screen1", [] { Screen1(); }}, {"Screen4", [] { Screen4(); }}, {"Screen5", [] { Screen5(flags(true, true)); }},
        {"Screen6", [] { Screen6(); }}, {"Screen7", [] { Screen7(); }},
    };
    for (const auto& [name, show] : screens) {
        SCOPED_TRACE(name);
        TestMachine tm;
        // None of these keys may end its screen, so Esc is again missing for Screen1 only.
        tm.type(std::string(name) == "Screen1" ? "a,f2,space" : "a,esc,f2");
        // The screen is run as a program so that the halt on an empty script comes back as the way
        // the run ended, and the loop can go on to the next screen.
        machine::ProgramRun run = tm.run_as_program([&show] {
            show();
            // This is reached only if the screen returns by itself. The empty output checked below
            // therefore shows that the wait never ended.
            dos::printf("returned without Enter");
        });
        EXPECT_EQ(run.end, machine::RunEnd::keys_exhausted);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
