// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture.h"
#include "platform/console.h"
#include "screens/screens.h"
#include "support.h"

namespace {

using screens_test::expect_screen;
using screens_test::Picture;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::TestMachine;

// A text's row on the screen. The text is drawn from column 1, so its leading blanks are part of
// what the tests compare.
struct Label {
    int row;
    std::string text;
};

// The labels are right-aligned by padding each to 43 characters, which puts every colon in column
// 43. Column 44 then stays free and the results start in column 45.
const std::vector<Label> kLabels = {
    {6, "              BIOS Acceptance of Year 2000:"},  {8, "             Real Time Clock Date Rollover:"},
    {10, "                        BIOS Date Rollover:"}, {12, "     BIOS Fix of Invalid CMOS Date on Boot:"},
    {14, "               BIOS Leap Year in Year 2000:"}, {16, "                 Force BIOS to 29 Feb 2000:"},
    {18, "    Real Time Clock Leap Year in Year 2000:"},
};

// The screen as it should be before any result is shown. The tests lay their expected cells over a
// copy of this picture, so a stray change elsewhere on the screen fails the comparison too.
Picture empty_grid() {
    Picture p = screens_test::framed();
    p.put(34, 4, "Test Results", 0x1F);
    for (const Label& l : kLabels) p.put(1, l.row, l.text, 0x17);
    return p;
}

TEST(Grid, Screen2DrawsLabelsAndWaitsForNothing) {
    TestMachine tm;
    // The cursor is made visible first, so that finding it hidden afterwards is Screen2's doing.
    dos::_setcursortype(dos::CURSOR_NORMAL);
    Screen2();  // the script is empty: a key wait would halt
    expect_screen(tm.pc(), empty_grid());
    EXPECT_EQ(tm.pc().video.cursor_shape, machine::CursorShape::hidden);
    EXPECT_EQ(tm.pc().keyboard.typist.next, 0);
    for (const Label& l : kLabels) {
        EXPECT_EQ(l.text.size(), 43u);
        // The row's string counts from 0 while screen columns count from 1, so index 42 is column
        // 43.
        EXPECT_EQ(tm.row(l.row)[42], ':') << "row " << l.row;
        EXPECT_EQ(tm.row(l.row).find_last_not_of(' '), 42u) << "row " << l.row;
    }
}

struct Step {
    int row;
    int look;
};

struct Shown {
    int row;
    std::string text;  // from column 45
    std::uint8_t attribute;
};

// The steps go through ShowCell and the shown texts into the expected picture, where a later text
// overwrites an earlier one. For a pass on row 14, ten blanks in 0x9B are laid first and "Pass" in
// 0x12 over them: four steady cells, then six blanks that still carry 0x9B.
struct LifeCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Shown> shown;  // laid over the empty grid in this order
};

// The ten blanks left by a Blank keep Testing's blinking light cyan, which
// shows as plain blue.
Shown blanked(int row) { return {row, std::string(10, ' '), 0x9B}; }

// Cells written the way the second part writes them, down to what is left.
TEST(Grid, CellsEndInTheirFinalLookWithNothingLeftBehind) {
    // The N/A case for row 16 needs no Blank step, because its 27 characters cover all ten of
    // "Testing...". Pass and Fail have only four, so their cases blank the cell first.
    const LifeCase cases[] = {
        {"row 14 passes after Testing",
         {{14, LOOK_TESTING}, {14, LOOK_BLANK}, {14, LOOK_PASS}},
         {blanked(14), {14, "Pass", 0x12}}},
        {"row 18 fails after Testing",
         {{18, LOOK_TESTING}, {18, LOOK_BLANK}, {18, LOOK_FAIL}},
         {blanked(18), {18, "Fail", 0x14}}},
        {"row 16 N/A straight over Testing",
         {{16, LOOK_TESTING}, {16, LOOK_NA}},
         {{16, "N/A - BIOS Leap Year was OK", 0x13}}},
        {"row 12 N/A", {{12, LOOK_NA}}, {{12, "N/A - RTC Rollover was OK", 0x13}}},
        {"row 12 not tested again", {{12, LOOK_NOT_RETESTED}}, {{12, "Could not be tested again", 0x1E}}},
        {"first four rows, then all three Testing at once",
         {{6, LOOK_PASS},
          {8, LOOK_FAIL},
          {10, LOOK_PASS},
          {12, LOOK_FAIL},
          {14, LOOK_TESTING},
          {16, LOOK_TESTING},
          {18, LOOK_TESTING}},
         {{6, "Pass", 0x12},
          {8, "Fail", 0x14},
          {10, "Pass", 0x12},
          {12, "Fail", 0x14},
          {14, "Testing...", 0x9B},
          {16, "Testing...", 0x9B},
          {18, "Testing...", 0x9B}}},
    };
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        Screen2();
        for (const Step& s : c.steps) ShowCell(s.row, s.look);

        Picture want = empty_grid();
        for (const Shown& s : c.shown) want.put(45, s.row, s.text, s.attribute);
        expect_screen(tm.pc(), want);
        for (int row = 6; row <= 18; row += 2)
            EXPECT_EQ(tm.cell(44, row), (machine::Cell{' ', 0x1F}))
                << "column 44 stays as the frame left it, row " << row;
    }
}

// Pass and Fail set a colour below 16 over the blinking attribute: steady.
TEST(Grid, FinalLookAfterTestingIsSteady) {
    for (int look : {LOOK_PASS, LOOK_FAIL, LOOK_NA}) {
        TestMachine tm;
        Screen2();
        ShowCell(16, LOOK_TESTING);
        EXPECT_EQ(tm.cell(45, 16).attribute & 0x80, 0x80);
        // Without the blank, "Pass" over "Testing..." would leave "Passing..." on the screen.
        if (look != LOOK_NA) ShowCell(16, LOOK_BLANK);
        ShowCell(16, look);
        // Bit 0x80 is the blink bit. Only the first four cells are checked, the length of "Pass"
        // and "Fail", since the blanks after these keep the blinking attribute.
        for (int x = 45; x < 45 + 4; ++x) EXPECT_EQ(tm.cell(x, 16).attribute & 0x80, 0) << "look " << look;
        EXPECT_THAT(tm.row(16), Not(HasSubstr("Testing")));
        // The dots are looked for separately, as a half-overwritten "Testing..." no longer
        // contains the whole word.
        EXPECT_THAT(tm.row(16), Not(HasSubstr("...")));
    }
}

TEST(Grid, BlankChangesOnlyTheBackground) {
    TestMachine tm;
    Screen2();
    ShowCell(14, LOOK_TESTING);
    ShowCell(14, LOOK_BLANK);
    EXPECT_EQ(tm.row(14).substr(44, 10), std::string(10, ' '));
    // Blank replaces the characters but leaves the attribute that Testing set, so the next look
    // has to bring its own colour.
    for (int x = 45; x < 55; ++x) EXPECT_EQ(tm.cell(x, 14).attribute, 0x9B);
    // Column 55 is the first one past the ten cells. It still has the frame's 0x1F, which shows
    // that neither Testing nor Blank writes further.
    EXPECT_EQ(tm.cell(55, 14).attribute, 0x1F);
    EXPECT_EQ(tm.cell(55, 14).character, ' ');
}

}  // namespace
