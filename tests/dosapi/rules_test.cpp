// SPDX-License-Identifier: MIT
// The rules both DOSes share: where EXEC puts a program and how much it
// gives it, what DATE and TIME take from the keyboard and show, and the
// FAT's date and time words.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "dosapi/rules.h"

namespace {

// The header length is fixed at 2 paragraphs, so the image starts 32 bytes into the file in each
// row that uses this; the tables' image sizes depend on it.
dosapi::MzHeader header(std::uint16_t pages, std::uint16_t last_page_bytes, std::uint16_t min_alloc,
                        std::uint16_t max_alloc) {
    dosapi::MzHeader h{};
    h.signature = 0x5A4D;
    h.pages = pages;
    h.last_page_bytes = last_page_bytes;
    h.header_paragraphs = 2;
    h.min_alloc = min_alloc;
    h.max_alloc = max_alloc;
    return h;
}

// The need is PSP, image and min_alloc; the wish is the same with max_alloc, cut to the largest
// block but not below the need. With min_alloc 0x10 the need is 78 + 16 = 94 paragraphs, and a
// wish of 78 + 256 = 334 in a block of 200 gets 200. When both are zero the program takes the
// whole block and its image goes at the top, at 0x9000 - 62.
TEST(LoadRules, AnMzProgramGetsWhatItWantsWithinTheLargestBlockAndNeverLessThanItNeeds) {
    constexpr std::uint16_t kNoRoom = doserr::kInsufficientMemory;
    constexpr std::uint16_t kBad = doserr::kInvalidFormat;
    // Paragraph counts and load are in 16-byte units, load counted from the start of the block;
    // 0x10 is just past the PSP. The need must be summed in more than 16 bits: 0xFFFF + 78 would
    // wrap to 77 and seem to fit.
    struct Case {
        const char* what;
        std::uint16_t pages, last_page_bytes, min_alloc, max_alloc;
        std::uint32_t file_bytes;
        std::uint16_t largest;
        std::uint16_t error, paragraphs, load;
        std::uint32_t image_bytes;
    };
    // 2 pages less the 32-byte header: 992 bytes, 62 paragraphs; the PSP makes 78.
    const Case cases[] = {
        {"all it can get", 2, 0, 0x10, 0xFFFF, 1024, 0x9000, 0, 0x9000, 0x10, 992},
        {"what it wants", 2, 0, 0x10, 0x100, 1024, 0x9000, 0, 78 + 0x100, 0x10, 992},
        {"wants more than there is", 2, 0, 0x10, 0x100, 1024, 200, 0, 200, 0x10, 992},
        {"no more than it needs", 2, 0, 0x10, 0, 1024, 0x9000, 0, 78 + 0x10, 0x10, 992},
        {"wants less than it needs", 2, 0, 0x20, 0x10, 1024, 0x9000, 0, 78 + 0x20, 0x10, 992},
        {"asks for nothing: loaded high", 2, 0, 0, 0, 1024, 0x9000, 0, 0x9000, 0x9000 - 62, 992},
        {"needs the largest block exactly", 2, 0, 0x10, 0xFFFF, 1024, 78 + 0x10, 0, 78 + 0x10, 0x10, 992},
        {"needs a paragraph more", 2, 0, 0x10, 0xFFFF, 1024, 78 + 0x10 - 1, kNoRoom, 0, 0x10, 992},
        {"needs more than a segment holds", 2, 0, 0xFFFF, 0xFFFF, 1024, 0xFFFF, kNoRoom, 0, 0x10, 992},
        {"loaded high in a block too small", 2, 0, 0, 0, 1024, 77, kNoRoom, 0, 0x10, 992},
        {"a short file", 2, 0, 0, 0xFFFF, 1023, 0x9000, kBad, 0, 0x10, 0},
        {"a part last page", 2, 100, 0, 0xFFFF, 612, 0x9000, 0, 0x9000, 0x10, 580},
        {"a last page of 511", 2, 511, 0, 0xFFFF, 1023, 0x9000, 0, 0x9000, 0x10, 991},
        // A count past a page is taken within one; 512 is then a whole page.
        {"a last page of 512", 2, 512, 0, 0xFFFF, 1024, 0x9000, 0, 0x9000, 0x10, 992},
        {"a last page of 612", 2, 612, 0, 0xFFFF, 612, 0x9000, 0, 0x9000, 0x10, 580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dosapi::LoadPlan plan =
            dosapi::mz_plan(header(c.pages, c.last_page_bytes, c.min_alloc, c.max_alloc), c.file_bytes, c.largest);
        EXPECT_EQ(plan.error, c.error);
        // Checked before the refused rows are skipped, so the offset has to be filled in even when
        // the plan carries an error.
        EXPECT_EQ(plan.image_offset, 32u);
        // A refused plan is held to its error and offset only; the other numbers in those rows are
        // not compared.
        if (c.error != 0) continue;
        EXPECT_EQ(plan.paragraphs, c.paragraphs);
        EXPECT_EQ(plan.load, c.load);
        EXPECT_EQ(plan.image_bytes, c.image_bytes);
    }
}

// The PSP takes 0x100 bytes and the stack word 2, so the largest image is 0x10000 - 0x102 = 0xFEFE
// bytes, however large the block. In a smaller block the stack needs room too: 0x120 paragraphs
// are 0x1200 bytes, which leaves 0x100 after the PSP and a 0x1000-byte image, and one paragraph
// less is refused.
TEST(LoadRules, AComImageFitsOneSegmentWithItsPspAndAStackWord) {
    struct Case {
        const char* what;
        std::uint32_t file_bytes;
        std::uint16_t largest;
        std::uint16_t error;
    };
    const Case cases[] = {
        {"a small one", 1, 0x9000, 0},
        {"the largest that fits", 0xFEFE, 0x9000, 0},
        {"a byte more", 0xFEFF, 0x9000, doserr::kInsufficientMemory},
        {"a full segment", 0x10000, 0x9000, doserr::kInsufficientMemory},
        {"room for it and a small stack", 0x1000, 0x120, 0},
        {"a paragraph short of that", 0x1000, 0x11F, doserr::kInsufficientMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dosapi::LoadPlan plan = dosapi::com_plan(c.file_bytes, c.largest);
        EXPECT_EQ(plan.error, c.error);
        if (c.error != 0) continue;
        EXPECT_EQ(plan.paragraphs, c.largest);
        // Unlike an MZ image, a COM program's segment is that of its PSP, so load is 0 and not
        // 0x10.
        EXPECT_EQ(plan.load, 0);
        EXPECT_EQ(plan.image_bytes, c.file_bytes);
    }
    // The stack starts at the last word of the block or of its first 64 KiB, whichever ends
    // sooner. 0x1000 paragraphs are exactly 64 KiB, giving 0xFFFE; 0xFFF paragraphs end at 0xFFF0,
    // giving 0xFFEE.
    EXPECT_EQ(dosapi::com_stack(0x9000), 0xFFFE);
    EXPECT_EQ(dosapi::com_stack(0x1000), 0xFFFE);
    EXPECT_EQ(dosapi::com_stack(0xFFF), 0xFFEE);
}

// Two-digit years from 80 to 99 fall in the 1900s and lower ones in the 2000s, so 80 is 1980 and
// 79 is 2079. Dash, slash and dot separate the parts and may be mixed; blanks are taken around the
// date but not inside it. Month and day have at most two digits, and a three-digit year is
// refused.
TEST(EntryRules, DatesAreMonthDayYearWithTwoOrFourYearDigits) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t year;
        std::uint8_t month, day;
    };
    const Case cases[] = {
        {"12-31-99", true, 1999, 12, 31},
        {"12-31-80", true, 1980, 12, 31},
        {"12-31-79", true, 2079, 12, 31},
        {"1/1/00", true, 2000, 1, 1},
        {"1/1/0", true, 2000, 1, 1},
        {"02.29.2000", true, 2000, 2, 29},
        {"12/31-1999", true, 1999, 12, 31},
        {"  6-15-1999 ", true, 1999, 6, 15},
        // What the clock takes is the set-date's to say.
        {"13-40-2150", true, 2150, 13, 40},
        {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
        {"12-31", false, 0, 0, 0},
        {"12-31-", false, 0, 0, 0},
        {"12-31-99-1", false, 0, 0, 0},
        {"12--31-99", false, 0, 0, 0},
        {"012-31-99", false, 0, 0, 0},
        {"12-031-99", false, 0, 0, 0},
        {"12-31-199", false, 0, 0, 0},
        {"12-31-19999", false, 0, 0, 0},
        {"12 -31-99", false, 0, 0, 0},
        {"12:31:99", false, 0, 0, 0},
        {"x", false, 0, 0, 0},
        {"12-31-99x", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The quotes make the empty and the blank entries tell apart in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        dosapi::DateEntry d{};
        // A wrong verdict ends the test here, since the fields below mean something only for an
        // entry that was taken.
        ASSERT_EQ(dosapi::parse_date(c.text, &d), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
    }
}

// Parts left out become zero, and a dot may stand for the colon, so 12.30 is half past twelve. A
// separator must have digits on both sides. Hundredths are read as a plain number: the 4 in
// 1:2:3.4 is 4 hundredths, not 40. Ranges are not checked here, so 99:99 parses.
TEST(EntryRules, TimesAreHoursThenWhatIsGivenOfMinutesSecondsAndHundredths) {
    struct Case {
        const char* text;
        bool ok;
        std::uint8_t hour, minute, second, hundredth;
    };
    const Case cases[] = {
        {"23:59:59.99", true, 23, 59, 59, 99},
        {"7", true, 7, 0, 0, 0},
        {"7:5", true, 7, 5, 0, 0},
        {"12.30", true, 12, 30, 0, 0},
        {"1:2:3.4", true, 1, 2, 3, 4},
        {" 9:30 ", true, 9, 30, 0, 0},
        {"99:99", true, 99, 99, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"12:", false, 0, 0, 0, 0},
        {":30", false, 0, 0, 0, 0},
        {"123:00", false, 0, 0, 0, 0},
        {"12:000", false, 0, 0, 0, 0},
        {"1:2:3.4.5", false, 0, 0, 0, 0},
        {"12-30", false, 0, 0, 0, 0},
        {"12:30 pm", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        dosapi::TimeEntry t{};
        ASSERT_EQ(dosapi::parse_time(c.text, &t), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.hundredth, c.hundredth);
    }
    // The longest full time, 11 characters, has to fit the length allowed for an entry.
    EXPECT_LE(std::strlen("23:59:59.99"), dosapi::kEntryLength);
}

TEST(EntryRules, TheClockIsShownWithItsWeekday) {
    char text[dosapi::kDateLineSize];
    const struct {
        dosapi::DateEntry date;
        const char* line;
    } dates[] = {
        {{1999, 12, 31}, "Current date is Fri 12-31-1999\r\n"}, {{2000, 1, 1}, "Current date is Sat 01-01-2000\r\n"},
        {{2000, 2, 29}, "Current date is Tue 02-29-2000\r\n"},  {{1980, 1, 1}, "Current date is Tue 01-01-1980\r\n"},
        {{2099, 12, 31}, "Current date is Thu 12-31-2099\r\n"},
    };
    // The comparison takes in the closing carriage return and line feed, and the two digits of
    // month and day.
    for (const auto& d : dates) {
        dosapi::date_line(text, d.date);
        EXPECT_STREQ(text, d.line);
    }
    char time_text[dosapi::kTimeLineSize];
    // The hour is padded with a blank, while minutes, seconds and hundredths are padded with a
    // zero.
    dosapi::time_line(time_text, {9, 5, 7, 3});
    EXPECT_STREQ(time_text, "Current time is  9:05:07.03\r\n");
    dosapi::time_line(time_text, {0, 0, 0, 0});
    EXPECT_STREQ(time_text, "Current time is  0:00:00.00\r\n");
    dosapi::time_line(time_text, {23, 59, 59, 99});
    EXPECT_STREQ(time_text, "Current time is 23:59:59.99\r\n");

    // Every day the clock takes, against the calendar's own count.
    using namespace std::chrono;
    // Both ends are included: 120 years with 30 leap days, 43830 days in all. 2000 is a leap year,
    // so the plain four-year rule holds over the whole span.
    for (sys_days d = sys_days{year{1980} / 1 / 1}; d <= sys_days{year{2099} / 12 / 31}; d += days{1}) {
        year_month_day ymd{d};
        // Days are numbered from 0 for Sunday, as c_encoding gives them. The assertion stops at
        // the first wrong day, which the message names, instead of failing for thousands after it.
        ASSERT_EQ(dosapi::weekday(static_cast<std::uint16_t>(int{ymd.year()}),
                                  static_cast<std::uint8_t>(unsigned{ymd.month()}),
                                  static_cast<std::uint8_t>(unsigned{ymd.day()})),
                  weekday{d}.c_encoding())
            << int{ymd.year()} << '-' << unsigned{ymd.month()} << '-' << unsigned{ymd.day()};
    }
}

// A date word holds the years since 1980 from bit 9, the month from bit 5 and the day below:
// 1999-12-31 is 0x2600 + 0x180 + 0x1F = 0x279F. A time word holds the hour from bit 11, the minute
// from bit 5 and half the seconds below.
TEST(FatWords, DatesAndTimesPackAndUnpack) {
    EXPECT_EQ(dosapi::fat_date(1980, 1, 1), 0x0021);
    EXPECT_EQ(dosapi::fat_date(1999, 12, 31), 0x279F);
    EXPECT_EQ(dosapi::fat_date(2000, 2, 29), 0x285D);
    EXPECT_EQ(dosapi::fat_time(0, 0, 0), 0x0000);
    EXPECT_EQ(dosapi::fat_time(23, 59, 59), 0xBF7D);
    // The odd second is dropped, 1 / 2 being 0, so this is 0x6000 + 0x3C0 with nothing in the low
    // bits.
    EXPECT_EQ(dosapi::fat_time(12, 30, 1), 0x63C0);
    dosapi::DateEntry d = dosapi::fat_date_of(0x285D);
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    dosapi::TimeEntry t = dosapi::fat_time_of(0xBF7D);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    // 59 seconds were packed as 29 pairs, so 58 come back; a round trip can lose one second.
    EXPECT_EQ(t.second, 58);
}

}  // namespace
