// SPDX-License-Identifier: MIT
// A line of CENTURIO.LOG read back: the fields the program wrote, each in
// its place, checked as far as the program could have written it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// A row the PC gave its verdict on: Pass, Fail or N/A.
inline bool judged_row(char row) { return row == 'P' || row == 'F' || row == 'N'; }

struct LogLine {
    std::string when;       // the date and time put back, YYYY-MM-DD HH:MM:SS
    std::string bios_date;  // as the ROM holds it, eight characters
    std::uint8_t model = 0;
    std::string century;         // the register read: 32, 37, or --
    std::uint8_t character = 0;  // the results character
    // Rows 6 to 18: P Pass, F Fail, N N/A, T Testing, - none, R not tested again.
    std::array<char, 7> rows{};
    int status = 0;
    std::string ending;  // re-instated, not re-instated, refused: why, quit, ...
    bool resumed = false;

    // A test that completed, whose status is the failed tests' bits.
    bool completed() const { return status >= 0 && status <= 31; }
    // Whether the PC showed its grid: a row with a cell.
    bool grid_shown() const;
    std::string row_letters() const { return std::string(rows.begin(), rows.end()); }
};

// The line without its line end; nullopt with *why when it is not one the
// program writes (a field out of place or out of range, rows that the
// results character or the status contradict, an ending it does not write).
std::optional<LogLine> parse_log_line(std::string_view line, std::string* why);

// The log's lines, without their ends (CR LF, or LF alone), numbered from 1;
// a DOS end-of-file mark ends the text.
struct NumberedLine {
    int number = 0;
    std::string text;
};
std::vector<NumberedLine> log_lines(std::string_view text);

}  // namespace machine
