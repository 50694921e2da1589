// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/errors.h"
#include "platform/console.h"
#include "platform/raw.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

// Takes exactly the logged number of characters, so the log needs no terminator.
std::string log_text(const machine::StreamLog& log) { return std::string(log.text.data(), log.length); }

TEST(Streams, NewlineIsSentAsCrLfAtTheConsoleCursor) {
    TestMachine tm;
    // Columns and rows count from 1, while a row's text is indexed from 0, so column 5 is index 4.
    // The newline must go back to column 1 as well as down, which is why row 4 is compared from
    // index 0.
    dos::gotoxy(5, 3);
    dos::printf("one\ntwo %d", 2);
    EXPECT_EQ(tm.row(3).substr(4, 3), "one");
    EXPECT_EQ(tm.row(4).substr(0, 5), "two 2");
    EXPECT_EQ(log_text(tm.pc().out), "one\r\ntwo 2");
}

TEST(Streams, PerrorAfterAMissingFileNamesTheError) {
    TestMachine tm;
    dos::gotoxy(1, 1);
    EXPECT_EQ(dos::open("a:\\nothere.txt", dos::MODE_TEXT), -1);
    // An empty prefix still gets the colon and the space.
    dos::perror("");
    EXPECT_EQ(tm.row(1).substr(0, 27), ": No such file or directory");
    // The cursor fields count from 0, so 1 is the second screen row.
    EXPECT_EQ(tm.pc().video.cursor_y, 1);
    EXPECT_EQ(tm.pc().video.cursor_x, 0);
    EXPECT_EQ(log_text(tm.pc().err), ": No such file or directory\r\n");
}

TEST(Streams, ErrorNumbersOutsideTheTableAreUnknown) {
    EXPECT_STREQ(dos::error_text(dos::ERR_ACCES), "Permission denied");
    EXPECT_STREQ(dos::error_text(99), "Unknown error");
    EXPECT_STREQ(dos::error_text(0), "Unknown error");
}

TEST(Streams, PerrorWithTextFromAFailedExec) {
    TestMachine tm;
    dos::gotoxy(1, 1);
    EXPECT_EQ(dos::execl("reset.com", "reset.com", nullptr), -1);
    dos::perror("exec error");
    EXPECT_EQ(log_text(tm.pc().err), "exec error: No such file or directory\r\n");
}

// The redirected copy goes out in pieces: a line end on either side of a
// piece's edge is still one CR LF, and no byte is lost or doubled.
TEST(Streams, LineEndsAtThePiecesEdgesAreOneCrLfEach) {
    // With 126 the first CR LF ends on byte 128; with 127 it straddles bytes 128 and 129. With 125
    // the doubled line end finishes on byte 256 (125 + 2 + 125 + 4).
    for (std::size_t before : {125u, 126u, 127u, 128u, 250u}) {
        SCOPED_TRACE(before);
        TestMachine tm;
        std::string text = std::string(before, 'x') + "\n" + std::string(before, 'y') + "\n\nz";
        dos::printf("%s", text.c_str());
        EXPECT_EQ(log_text(tm.pc().out), std::string(before, 'x') + "\r\n" + std::string(before, 'y') + "\r\n\r\nz");
    }
}

}  // namespace
