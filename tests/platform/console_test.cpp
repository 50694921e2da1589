// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

// One change of the current attribute and the byte it should leave: text colour in bits 0-3,
// background in bits 4-6, blink in bit 7. The change is a plain function pointer, so its lambda
// can capture nothing.
struct AttributeCase {
    const char* name;
    int start;
    void (*change)();
    int expected;
};

TEST(Console, ColourOperationsSetTheRightBits) {
    const AttributeCase cases[] = {
        {"textcolor 15 from 0x9B drops blink", 0x9B, [] { dos::textcolor(15); }, 0x1F},
        {"textbackground 4 from 0x1F", 0x1F, [] { dos::textbackground(4); }, 0x4F},
        {"background 1 then colour 7", 0x4F,
         [] {
             dos::textbackground(1);
             dos::textcolor(7);
         },
         0x17},
        {"textcolor with blink bit", 0x17, [] { dos::textcolor(128 + 11); }, 0x9B},
        {"textbackground keeps blink", 0x9B, [] { dos::textbackground(2); }, 0xAB},
        {"textbackground takes bits 0-2 only", 0x07, [] { dos::textbackground(9); }, 0x17},
    };
    for (const AttributeCase& c : cases) {
        TestMachine tm;
        dos::textattr(c.start);
        c.change();
        dos::gotoxy(1, 1);
        // The attribute shows only in text written after it is set, so a character is printed and
        // its cell read back.
        dos::cprintf("x");
        EXPECT_EQ(tm.cell(1, 1).attribute, c.expected) << c.name;
    }
}

TEST(Console, LineFeedKeepsColumnAndCarriageReturnGoesToColumnOne) {
    TestMachine tm;
    dos::textattr(0x07);
    dos::clrscr();
    dos::gotoxy(10, 3);
    // The text ab fills columns 10 and 11, so the line feed leaves the cursor at column 12 of row
    // 4, where cd starts. Rows and columns count from 1 in the console calls, while the cursor
    // fields of the video state count from 0.
    dos::cprintf("ab\ncd\n\rX");
    EXPECT_EQ(tm.row(3).substr(9, 2), "ab");
    EXPECT_EQ(tm.row(4).substr(11, 2), "cd");
    EXPECT_EQ(tm.row(5)[0], 'X');
    EXPECT_EQ(tm.pc().video.cursor_x, 1);
    EXPECT_EQ(tm.pc().video.cursor_y, 4);
}

TEST(Console, WrapsFromColumn80AndScrollsAtRow25) {
    TestMachine tm;
    dos::textattr(0x1F);
    dos::clrscr();
    dos::gotoxy(1, 1);
    dos::cprintf("top");
    dos::gotoxy(80, 24);
    dos::cprintf("A");  // wraps to row 25, no scroll
    EXPECT_EQ(tm.row(1).substr(0, 3), "top");
    EXPECT_EQ(tm.pc().video.cursor_x, 0);
    EXPECT_EQ(tm.pc().video.cursor_y, 24);

    // A new colour before the scroll shows that the row coming in at the bottom takes the current
    // attribute, not that of the text already there.
    dos::textattr(0x4E);
    dos::gotoxy(80, 25);
    dos::cprintf("B");  // the last cell: the screen moves up a row
    EXPECT_EQ(tm.row(1).substr(0, 3), "   ");
    EXPECT_EQ(tm.row(23)[79], 'A');
    EXPECT_EQ(tm.row(24)[79], 'B');
    EXPECT_EQ(tm.row(25), std::string(80, ' '));
    EXPECT_EQ(tm.cell(1, 25).attribute, 0x4E);
    EXPECT_EQ(tm.pc().video.cursor_x, 0);
    EXPECT_EQ(tm.pc().video.cursor_y, 24);

    dos::gotoxy(5, 25);
    dos::cprintf("\n");  // a line feed on the last row scrolls too
    // B moves from row 24 to row 23, and the cursor stays in column 5.
    EXPECT_EQ(tm.row(23)[79], 'B');
    EXPECT_EQ(tm.pc().video.cursor_x, 4);
}

TEST(Console, ClearScreenUsesCurrentAttributeAndHomesCursor) {
    TestMachine tm;
    dos::textattr(0x1F);
    // Moved away from the corner first, or the homing checks below would prove nothing.
    dos::gotoxy(30, 10);
    dos::clrscr();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(tm.cell(c, r), (machine::Cell{' ', 0x1F}));
    EXPECT_EQ(tm.pc().video.cursor_x, 0);
    EXPECT_EQ(tm.pc().video.cursor_y, 0);
}

TEST(Console, GotoOffScreenIsIgnored) {
    TestMachine tm;
    dos::gotoxy(7, 2);
    // One step outside each edge of the 80 by 25 screen, then out on both axes. The cursor must
    // stay at column 7, row 2, not be pulled to the nearest edge.
    for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
        dos::gotoxy(c, r);
        EXPECT_EQ(tm.pc().video.cursor_x, 6);
        EXPECT_EQ(tm.pc().video.cursor_y, 1);
    }
}

TEST(Console, CursorShapeAndFormatting) {
    TestMachine tm;
    dos::_setcursortype(0);
    EXPECT_EQ(tm.pc().video.cursor_shape, machine::CursorShape::hidden);
    dos::_setcursortype(2);
    EXPECT_EQ(tm.pc().video.cursor_shape, machine::CursorShape::normal);
    dos::gotoxy(1, 1);
    // The return value is the number of characters written: 20 from the six values and 5 bars.
    EXPECT_EQ(dos::cprintf("%c|%s|%d|%02d|%lu|%x", 'Q', "txt", -42, 7, 123456789UL, 255u), 25);
    EXPECT_EQ(tm.row(1).substr(0, 25), "Q|txt|-42|07|123456789|ff");
}

// A key without a character takes two calls, a 0 and then its scan code, so four keys take six
// calls here. A caller that stops at the 0 would get the scan code as its next key.
TEST(Console, GetchDeliversExtendedKeysAsZeroThenScanCode) {
    TestMachine tm;
    tm.type("f1,x,up,enter");
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x3B);
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x48);
    EXPECT_EQ(dos::getch(), 13);
}

TEST(Console, GetchWithNoKeyLeftHaltsTheProgram) {
    TestMachine tm;
    tm.type("x");
    // The second call finds no key and ends the run inside getch, so the print after it is never
    // reached and the output stays empty. Running it as a program lets the test go on and see how
    // it ended.
    machine::ProgramRun run = tm.run_as_program([] {
        dos::getch();
        dos::getch();
        dos::printf("returned");
    });
    EXPECT_EQ(run.end, machine::RunEnd::keys_exhausted);
    EXPECT_EQ(run.out, "");
}

}  // namespace
