// SPDX-License-Identifier: MIT
#include "files/oldtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files_support.h"
#include "platform/dos.h"

namespace {

using files_test::err_text;
using files_test::set_fault;
using testing_support::TestMachine;

const char TIMEFILE[] = "A:\\OLDTIME.DAT";

// Lowest byte first: 0x3A0D1A0A gives 0A 1A 0D 3A. The braces build a string of exactly four
// characters, so zero bytes count too.
std::string LittleEndian(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

TEST(OldTime, CountsRoundTripAsExactlyFourUntranslatedBytes) {
    // Bytes 10, 13 and 26 would be changed or cut by text mode; the first and
    // last counts a saved time can be are 1980 and the end of 2037.
    const int32_t counts[] = {946684799, 0x3A0D1A0A, 0x1A0D0A0D, 0x2D1A0A0D, 315532800, 2145916799};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        TestMachine m;
        // Longer than four bytes, so a create that failed to empty the file would leave a tail
        // behind the count.
        m.put_file("OLDTIME.DAT", "an older and longer file");
        int OldTime = CreateOldTime(TIMEFILE);
        ASSERT_GE(OldTime, 0);
        EXPECT_EQ(m.file("OLDTIME.DAT"), "");
        EXPECT_EQ(WriteOldTime(OldTime, count), 0);
        EXPECT_EQ(m.file("OLDTIME.DAT"), LittleEndian(static_cast<uint32_t>(count)));
        // A value that is none of the counts, so a read that reports success without storing
        // anything is caught.
        int32_t back = 12345;
        EXPECT_EQ(ReadOldTime(TIMEFILE, &back), 0);
        EXPECT_EQ(back, count);
    }
}

// A count that is no date DOS holds, or that carried forward by the second
// part would overflow, is a failed read like a short file: never used.
TEST(OldTime, ACountOutside1980To2037IsAFailedRead) {
    // 315532799 is the second before 1980 and 2145916800 the first of 2038, one step outside the
    // limits that the round trip accepts. The last count is still a positive 32-bit number, but a
    // day of 86400 seconds more makes 2147483648, one too many.
    const int32_t counts[] = {0, -1, INT32_MIN, INT32_MAX, 315532799, 2145916800, 0x7FFFFFFF - 86399};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        TestMachine m;
        m.put_file("OLDTIME.DAT", LittleEndian(static_cast<uint32_t>(count)));
        int32_t back = 777;
        EXPECT_EQ(ReadOldTime(TIMEFILE, &back), -1);
        EXPECT_EQ(back, 777);
        dos::perror("");
        EXPECT_EQ(err_text(m), ": Invalid data\r\n");
    }
}

TEST(OldTime, ALongerFileGivesItsFirstFourBytes) {
    TestMachine m;
    m.put_file("oldtime.dat", LittleEndian(0x3D0A1A0D) + "\r\n\x1a"
                                                         "more");
    int32_t count = 0;
    EXPECT_EQ(ReadOldTime("oldtime.dat", &count), 0);
    EXPECT_EQ(count, 0x3D0A1A0D);
}

// The chip's reading goes after the count, which stays as it was; a file of
// an older program, the count alone, holds no reading, and one cut short
// in the reading gives none either.
TEST(OldTime, TheChipsReadingFollowsTheCountAndAFileWithoutOneHoldsNone) {
    TestMachine m;
    int OldTime = CreateOldTime(TIMEFILE);
    ASSERT_GE(OldTime, 0);
    ASSERT_EQ(WriteOldTime(OldTime, 946684799), 0);
    CMOS_Clock back{};
    EXPECT_EQ(ChipReading(TIMEFILE, &back, 0), -1) << "the count alone";
    CMOS_Clock reading = {19, 99, 12, 31, 23, 0, 3};
    EXPECT_EQ(ChipReading(TIMEFILE, &reading, 1), 0);
    EXPECT_EQ(m.file("OLDTIME.DAT").substr(0, 4), LittleEndian(946684799));
    EXPECT_EQ(m.file("OLDTIME.DAT").size(), 4 + sizeof reading);
    int32_t count = 0;
    EXPECT_EQ(ReadOldTime(TIMEFILE, &count), 0);
    EXPECT_EQ(count, 946684799);
    EXPECT_EQ(ChipReading(TIMEFILE, &back, 0), 0);
    EXPECT_EQ(back.century * 100 + back.year, 1999);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.second, 3);
    m.put_file("OLDTIME.DAT", m.file("OLDTIME.DAT").substr(0, 4 + sizeof reading - 1));
    EXPECT_EQ(ChipReading(TIMEFILE, &back, 0), -1) << "cut short";
    EXPECT_EQ(ChipReading("A:\\NONE.DAT", &reading, 1), -1) << "no file to keep it in";
    EXPECT_FALSE(m.has_file("NONE.DAT"));
}

TEST(OldTime, AShortOrMissingFileIsAFailedReadThatLeavesTheCountAlone) {
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"missing", false, "", "No such file or directory"},
        {"empty", true, "", "Input/output error"},
        {"one byte", true, "\x01", "Input/output error"},
        {"three bytes", true, std::string("\x01\x02\x03", 3), "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        if (c.present) m.put_file("OLDTIME.DAT", c.bytes);
        int32_t count = 777;
        EXPECT_EQ(ReadOldTime(TIMEFILE, &count), -1);
        EXPECT_EQ(count, 777);
        // What the caller's FileMsg shows after the file name.
        dos::perror("");
        EXPECT_EQ(err_text(m), std::string(": ") + c.error + "\r\n");
    }
}

TEST(OldTime, ASavedTimeThatDidNotReachTheDiskIsNotPassedOffAsWritten) {
    struct Case {
        const char* fault;
        std::string left;  // what the disk holds afterwards
    };
    // The count is stored as 10 20 30 40, so a disk with room for two bytes keeps 10 20. With the
    // failed close all four bytes are there, yet the write still counts as failed.
    const Case cases[] = {
        {"disk-full=2", std::string("\x10\x20", 2)},
        {"fail=write:1", ""},
        {"fail=close:1", LittleEndian(0x40302010)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestMachine m;
        set_fault(m, c.fault);
        int OldTime = CreateOldTime(TIMEFILE);
        ASSERT_GE(OldTime, 0);
        EXPECT_EQ(WriteOldTime(OldTime, 0x40302010), -1);
        EXPECT_EQ(m.file("OLDTIME.DAT"), c.left);
    }
}

TEST(OldTime, CreateFailsOnAWriteProtectedDisk) {
    TestMachine m;
    m.put_file("OLDTIME.DAT", LittleEndian(42));
    // Set after the old file is in place. The create must fail before it empties that file, so its
    // four bytes are compared again at the end.
    set_fault(m, "write-protect");
    dos::own_interruptions();  // as the program does first
    EXPECT_EQ(CreateOldTime(TIMEFILE), -1);
    dos::perror("");
    EXPECT_EQ(err_text(m), ": Permission denied\r\n");
    EXPECT_EQ(m.file("OLDTIME.DAT"), LittleEndian(42));
}

}  // namespace
