// SPDX-License-Identifier: MIT
// Growing a file in place, as the test log does: a missing file made only
// when missing, its length, and a file cut back where a write left it.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

// Opens for reading and writing and makes the file if it is missing, but leaves what an existing
// file holds. The tests that add text seek to the old end themselves before they write.
const int kAppend = dos::MODE_BINARY | dos::MODE_UPDATE | dos::MODE_CREATE;

// The same open is used twice: the first finds no file and gives a length of 0, the second finds
// the five bytes of the first write.
TEST(Append, AMissingFileIsMadeAndAnExistingOneKept) {
    TestMachine tm;
    int fd = dos::open("A:\\NEW.LOG", kAppend);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::filelength(fd), 0);
    EXPECT_EQ(dos::write(fd, "one\r\n", 5), 5);
    EXPECT_EQ(dos::close(fd), 0);
    fd = dos::open("A:\\NEW.LOG", kAppend);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::filelength(fd), 5);
    // The offset is the length just read, so the second write lands right after the first instead
    // of over it.
    EXPECT_EQ(dos::lseek(fd, 5), 5);
    EXPECT_EQ(dos::write(fd, "two\r\n", 5), 5);
    EXPECT_EQ(dos::close(fd), 0);
    EXPECT_EQ(tm.file("NEW.LOG"), "one\r\ntwo\r\n");
    // Without MODE_CREATE a missing file stays missing.
    EXPECT_EQ(dos::open("A:\\NONE.LOG", dos::MODE_BINARY | dos::MODE_UPDATE), -1);
    EXPECT_FALSE(tm.has_file("NONE.LOG"));
}

TEST(Append, FileLengthKeepsThePosition) {
    TestMachine tm;
    tm.put_file("A.LOG", "abcdef");
    int fd = dos::open("A:\\A.LOG", kAppend);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::lseek(fd, 2), 2);
    EXPECT_EQ(dos::filelength(fd), 6);
    char c = 0;
    // Reading the c at offset 2 shows that the length was found without moving the position. Had
    // it been left at the end, there would be nothing to read.
    EXPECT_EQ(dos::read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(dos::close(fd), 0);
}

TEST(Append, ChsizeCutsBackToTheOldLength) {
    TestMachine tm;
    tm.put_file("A.LOG", "kept\r\n");
    int fd = dos::open("A:\\A.LOG", kAppend);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::lseek(fd, 6), 6);
    EXPECT_EQ(dos::write(fd, "part of a li", 12), 12);
    // The write took the file from 6 to 18 bytes. Cutting to 6 drops the 12 new ones and keeps the
    // old line whole, line end included.
    EXPECT_EQ(dos::chsize(fd, 6), 0);
    EXPECT_EQ(dos::filelength(fd), 6);
    EXPECT_EQ(dos::close(fd), 0);
    EXPECT_EQ(tm.file("A.LOG"), "kept\r\n");
}

TEST(Append, ASecondsCountAsADateAndTime) {
    struct Case {
        int32_t seconds;
        int year, month, day, hour, minute, second;
    };
    // Pairs on either side of a day's edge: 951782400 is 11016 whole days, 10957 to the start of
    // 2000 and 59 more, so 29 February, and one second less is still the 28th. For -1 the day must
    // round down, or the time of day would come out negative.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},          {951782399, 2000, 2, 28, 23, 59, 59},
        {951782400, 2000, 2, 29, 0, 0, 0}, {946684799, 1999, 12, 31, 23, 59, 59},
        {-1, 1969, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        struct dos::date d;
        struct dos::time t;
        dos::unixtodos(c.seconds, &d, &t);
        EXPECT_EQ(d.da_year, c.year) << c.seconds;
        EXPECT_EQ(d.da_mon, c.month) << c.seconds;
        EXPECT_EQ(d.da_day, c.day) << c.seconds;
        EXPECT_EQ(t.ti_hour, c.hour) << c.seconds;
        EXPECT_EQ(t.ti_min, c.minute) << c.seconds;
        EXPECT_EQ(t.ti_sec, c.second) << c.seconds;
        EXPECT_EQ(t.ti_hund, 0) << c.seconds;
    }
}

}  // namespace
