// SPDX-License-Identifier: MIT
// What both DOSes decide alike: how EXEC sizes a program and where it goes,
// how DATE and TIME read what is typed and show the clock, and the FAT's
// date and time words. Freestanding, as dosapi.h: the floppy's kernel builds
// it for real mode, the simulated PC and the host's tests as they are.
#pragma once

#include <cstdint>

#include "dosapi/dosapi.h"

namespace dosapi {

// ---- Programs --------------------------------------------------------------

// The bytes the header says the file holds, itself included. A last-page
// count is taken within a page (the low nine bits), and 0 there is a whole page.
inline constexpr std::uint32_t mz_file_bytes(const MzHeader& h) {
    std::uint32_t bytes = static_cast<std::uint32_t>(h.pages) * 512;
    const std::uint16_t last = h.last_page_bytes & 0x1FF;
    if (last != 0 && bytes >= 512) bytes -= 512 - last;
    return bytes;
}

inline constexpr std::uint32_t mz_header_bytes(const MzHeader& h) {
    return static_cast<std::uint32_t>(h.header_paragraphs) * 16;
}

// A header that leaves no load module, or a file cut shorter than its
// header says, is "invalid format" (error 11); else 0.
inline constexpr std::uint16_t mz_load_error(const MzHeader& h, std::uint32_t file_bytes) {
    const std::uint32_t bytes = mz_file_bytes(h);
    if (h.pages == 0 || mz_header_bytes(h) > bytes || file_bytes < bytes) return doserr::kInvalidFormat;
    return 0;
}

// Where EXEC puts a program in the largest free block: the block it takes
// (the PSP at its start) and, in paragraphs from the PSP, where the load
// module or .COM image goes.
struct LoadPlan {
    std::uint16_t error;        // 0, kInvalidFormat or kInsufficientMemory
    std::uint32_t image_bytes;  // read from the file at image_offset
    std::uint32_t image_offset;
    std::uint16_t paragraphs;  // the block, PSP included
    std::uint16_t load;        // the image's paragraph, from the PSP's
};

inline constexpr std::uint16_t paragraphs_of(std::uint32_t bytes) {
    return static_cast<std::uint16_t>((bytes + 15) / 16);
}

// The block is what the header wants beyond the image, as far as the
// largest block goes, and never less than it needs. A header that asks for
// nothing at all (both counts 0) is loaded high: the whole block is its
// own, the image at the top of it.
inline constexpr LoadPlan mz_plan(const MzHeader& h, std::uint32_t file_bytes, std::uint16_t largest) {
    LoadPlan plan = {mz_load_error(h, file_bytes), 0, mz_header_bytes(h), 0, kPspParagraphs};
    if (plan.error != 0) return plan;
    plan.image_bytes = mz_file_bytes(h) - plan.image_offset;
    const std::uint32_t image = paragraphs_of(plan.image_bytes);
    const std::uint32_t needed = kPspParagraphs + image + h.min_alloc;
    if (needed > largest) {
        plan.error = doserr::kInsufficientMemory;
        return plan;
    }
    if (h.min_alloc == 0 && h.max_alloc == 0) {
        plan.paragraphs = largest;
        plan.load = static_cast<std::uint16_t>(largest - image);
        return plan;
    }
    std::uint32_t wanted = kPspParagraphs + image + h.max_alloc;
    if (wanted < needed) wanted = needed;
    plan.paragraphs = static_cast<std::uint16_t>(wanted < largest ? wanted : largest);
    return plan;
}

// A .COM image with the PSP below it and the stack's first word above it
// fits one 64 KiB segment.
inline constexpr std::uint32_t kComLimit = 0x10000 - 0x100 - 2;
// The room a .COM needs beyond its image for a small stack.
inline constexpr std::uint16_t kComStackBytes = 0x100;

// A .COM takes the whole largest block; a larger file than kComLimit, or a
// block without room for it and a small stack, is "insufficient memory".
inline constexpr LoadPlan com_plan(std::uint32_t file_bytes, std::uint16_t largest) {
    LoadPlan plan = {0, file_bytes, 0, largest, 0};
    if (file_bytes > kComLimit || paragraphs_of(0x100 + file_bytes + kComStackBytes) > largest)
        plan.error = doserr::kInsufficientMemory;
    return plan;
}

// A .COM's SP: the top of its segment, or of its block when that is smaller.
inline constexpr std::uint16_t com_stack(std::uint16_t paragraphs) {
    return paragraphs >= 0x1000 ? 0xFFFE : static_cast<std::uint16_t>(paragraphs * 16 - 2);
}

// What the command interpreter says of a program EXEC would not load.
inline constexpr const char* exec_error_line(std::uint16_t error) {
    return error == doserr::kInsufficientMemory ? "Program too big to fit in memory\r\n"
           : error == doserr::kInvalidFormat    ? "Damaged or invalid program file\r\n"
                                                : "Bad command or file name\r\n";
}

// ---- DATE and TIME -------------------------------------------------------

struct DateEntry {
    std::uint16_t year;
    std::uint8_t month, day;
};

struct TimeEntry {
    std::uint8_t hour, minute, second, hundredth;
};

// The longest line either prompt takes: "23:59:59.99".
inline constexpr std::uint16_t kEntryLength = 11;
// A two-digit year from here on is of the 1900s, below it of the 2000s.
inline constexpr std::uint16_t kCenturyPivot = 80;

namespace entry {

inline constexpr bool blank(char c) { return c == ' ' || c == '\t'; }
inline constexpr bool one_of(char c, const char* set) {
    for (; *set != '\0'; set++)
        if (c == *set) return true;
    return false;
}

// Up to `most` numbers of 1 to `digits[i]` digits, each after the first
// following one of `separators`, blanks only around the whole; how many
// were read, or -1 when anything else stands in the text. With `no_three`
// a 3-digit field is refused: a year is given in 2 digits or in 4.
inline constexpr int fields(const char* s, const char* separators, const std::uint8_t* digits, int most,
                            std::uint16_t* out, bool no_three) {
    while (blank(*s)) s++;
    int count = 0;
    for (;;) {
        int n = 0;
        std::uint16_t v = 0;
        for (; *s >= '0' && *s <= '9'; s++, n++) {
            if (n == digits[count]) return -1;
            v = static_cast<std::uint16_t>(v * 10 + (*s - '0'));
        }
        if (n == 0 || (no_three && n == 3)) return -1;
        out[count++] = v;
        if (count == most || !one_of(*s, separators)) break;
        s++;
    }
    while (blank(*s)) s++;
    return *s == '\0' ? count : -1;
}

}  // namespace entry

// mm-dd-yy or mm-dd-yyyy, with '-', '/' or '.' between. Whether the date is
// one the clock takes is for the DOS's own set-date to say.
inline constexpr bool parse_date(const char* text, DateEntry* out) {
    const std::uint8_t digits[3] = {2, 2, 4};
    std::uint16_t v[3] = {0, 0, 0};
    if (entry::fields(text, "-/.", digits, 3, v, true) != 3) return false;
    if (v[2] < 100) v[2] = static_cast<std::uint16_t>(v[2] + (v[2] < kCenturyPivot ? 2000 : 1900));
    *out = DateEntry{v[2], static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1])};
    return true;
}

// h[:mm[:ss[.hh]]], ':' or '.' between; fields left out are 0.
inline constexpr bool parse_time(const char* text, TimeEntry* out) {
    const std::uint8_t digits[4] = {2, 2, 2, 2};
    std::uint16_t v[4] = {0, 0, 0, 0};
    if (entry::fields(text, ":.", digits, 4, v, false) < 1) return false;
    *out = TimeEntry{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
                     static_cast<std::uint8_t>(v[3])};
    return true;
}

namespace entry {
inline constexpr std::uint8_t kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
inline constexpr char kDayNames[] = "SunMonTueWedThuFriSat";
}  // namespace entry

// Sunday 0.
inline constexpr std::uint8_t weekday(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
    const std::uint16_t y = static_cast<std::uint16_t>(year - (month < 3 ? 1 : 0));
    return static_cast<std::uint8_t>((y + y / 4 - y / 100 + y / 400 + entry::kMonthOffsets[month - 1] + day) % 7);
}

inline constexpr const char kEnterDate[] = "Enter new date (mm-dd-yy): ";
inline constexpr const char kEnterTime[] = "Enter new time: ";
inline constexpr const char kInvalidDate[] = "Invalid date\r\n";
inline constexpr const char kInvalidTime[] = "Invalid time\r\n";

namespace entry {
inline constexpr char* digits(char* out, unsigned v, int width, char pad) {
    for (int i = width - 1; i >= 0; i--) {
        out[i] = v != 0 || i == width - 1 ? static_cast<char>('0' + v % 10) : pad;
        v /= 10;
    }
    return out + width;
}
inline constexpr char* text(char* out, const char* s) {
    while (*s != '\0') *out++ = *s++;
    return out;
}
}  // namespace entry

// "Current date is Fri 12-31-1999" and CR LF, NUL-ended.
inline constexpr std::uint16_t kDateLineSize = 33;
inline constexpr void date_line(char* out, const DateEntry& d) {
    out = entry::text(out, "Current date is ");
    const char* day = entry::kDayNames + weekday(d.year, d.month, d.day) * 3;
    for (int i = 0; i < 3; i++) *out++ = day[i];
    *out++ = ' ';
    out = entry::digits(out, d.month, 2, '0');
    *out++ = '-';
    out = entry::digits(out, d.day, 2, '0');
    *out++ = '-';
    out = entry::digits(out, d.year, 4, '0');
    out = entry::text(out, "\r\n");
    *out = '\0';
}

// "Current time is 23:59:59.90" (the hour space-padded) and CR LF.
inline constexpr std::uint16_t kTimeLineSize = 30;
inline constexpr void time_line(char* out, const TimeEntry& t) {
    out = entry::text(out, "Current time is ");
    out = entry::digits(out, t.hour, 2, ' ');
    *out++ = ':';
    out = entry::digits(out, t.minute, 2, '0');
    *out++ = ':';
    out = entry::digits(out, t.second, 2, '0');
    *out++ = '.';
    out = entry::digits(out, t.hundredth, 2, '0');
    out = entry::text(out, "\r\n");
    *out = '\0';
}

// ---- The FAT's date and time words -----------------------------------------

inline constexpr std::uint16_t fat_date(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// To two seconds: the word has five bits for them.
inline constexpr std::uint16_t fat_time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}
inline constexpr DateEntry fat_date_of(std::uint16_t word) {
    return DateEntry{static_cast<std::uint16_t>(1980 + (word >> 9)), static_cast<std::uint8_t>(word >> 5 & 0x0F),
                     static_cast<std::uint8_t>(word & 0x1F)};
}
inline constexpr TimeEntry fat_time_of(std::uint16_t word) {
    return TimeEntry{static_cast<std::uint8_t>(word >> 11), static_cast<std::uint8_t>(word >> 5 & 0x3F),
                     static_cast<std::uint8_t>((word & 0x1F) * 2), 0};
}

}  // namespace dosapi
