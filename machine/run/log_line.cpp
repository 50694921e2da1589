// SPDX-License-Identifier: MIT
#include "run/log_line.h"

#include <algorithm>
#include <cctype>

namespace machine {
namespace {

// Where the program's writer puts each field; everything up to the status
// keeps its place, and the ending follows two blanks after it.
constexpr std::size_t kBiosAt = 19, kModelAt = 35, kCenturyAt = 37, kResultsAt = 49, kRowsAt = 61, kStatusAt = 70,
                      kEndingAt = 81;
constexpr std::string_view kResumed = " resumed";

bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

std::optional<std::uint8_t> hex_byte(std::string_view s) {
    if (s.size() != 2 || !std::isxdigit(static_cast<unsigned char>(s[0])) ||
        !std::isxdigit(static_cast<unsigned char>(s[1])))
        return std::nullopt;
    auto value = [](char c) { return c <= '9' ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10; };
    return static_cast<std::uint8_t>(value(s[0]) << 4 | value(s[1]));
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// YYYY-MM-DD HH:MM:SS on a calendar DOS can hold.
bool date_time(std::string_view s) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
    for (std::size_t at : {0, 5, 8, 11, 14, 17})
        if (!digits(s.substr(at, at == 0 ? 4 : 2))) return false;
    const int year = number(s.substr(0, 4)), month = number(s.substr(5, 2)), day = number(s.substr(8, 2));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1) return false;
    if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return false;
    return number(s.substr(11, 2)) < 24 && number(s.substr(14, 2)) < 60 && number(s.substr(17, 2)) < 60;
}

bool printable(char c) { return c >= ' ' && c < 127; }

// A piece of a line as a reason quotes it: what a terminal would act on
// (escapes, control bytes) shown as '?', and a long piece cut.
std::string quoted(std::string_view piece) {
    constexpr std::size_t kLongest = 40;
    std::string text = "'";
    for (char c : piece.substr(0, kLongest)) text += printable(c) ? c : '?';
    return text + (piece.size() > kLongest ? "...'" : "'");
}

// "refused" and "stopped" may say why, in plain text; the others are said
// as they are.
bool known_ending(std::string_view e) {
    if (!std::all_of(e.begin(), e.end(), printable)) return false;
    for (std::string_view plain :
         {"re-instated", "not re-instated", "not-re-instated", "quit", "restart failed", "refused", "stopped"})
        if (e == plain) return true;
    for (std::string_view with_why : {"refused: ", "stopped: "})
        if (e.starts_with(with_why) && e.size() > with_why.size()) return true;
    return false;
}

// The test flag each row fails with, as the status carries it (row 10 and
// the forced re-check have none).
constexpr int kRowFlag[] = {2, 1, 0, 4, 8, 0, 16};

// Rows the program could have written for this character and status: a
// Pass or Fail of the first part's rows as the character says, each final
// verdict as the status says, and N/A only where the grid has one: on row
// 12 when the chip rolled over itself, on row 16 when row 14 passed.
bool rows_agree(const LogLine& l) {
    const auto& r = l.rows;
    if ((r[3] == 'P' && !(l.character & 1)) || (r[3] == 'N' && (l.character & 1))) return false;
    if (judged_row(r[4]) && judged_row(r[5]) && (r[4] == 'P') != (r[5] == 'N')) return false;
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        if (r[i] == 'N' && i != 3 && i != 5) return false;
        if (!judged_row(r[i]) || kRowFlag[i] == 0) continue;
        const bool failed = r[i] == 'F';
        if (i < 2 && failed != ((l.character & kRowFlag[i]) != 0)) return false;
        if (l.completed() && failed != ((l.status & kRowFlag[i]) != 0)) return false;
    }
    return !l.completed() || (l.status & 3) == (l.character & 3);
}

}  // namespace

bool LogLine::grid_shown() const {
    return std::any_of(rows.begin(), rows.end(), [](char r) { return r != '-'; });
}

std::optional<LogLine> parse_log_line(std::string_view line, std::string* why) {
    auto refuse = [why](std::string text) -> std::optional<LogLine> {
        *why = std::move(text);
        return std::nullopt;
    };
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.size() < 19 || !date_time(line.substr(0, 19)))
        return refuse("not a CENTURIO.LOG line: it does not begin with a date and time (YYYY-MM-DD HH:MM:SS)");
    if (line.size() < kEndingAt + 2)
        return refuse("cut short: the fields up to the status and how the test ended are not all there");
    LogLine l;
    l.when = std::string(line.substr(0, 19));
    if (line.substr(kBiosAt, 7) != "  BIOS ") return refuse("no BIOS date after the date and time");
    l.bios_date = std::string(line.substr(kBiosAt + 7, 8));
    if (std::any_of(l.bios_date.begin(), l.bios_date.end(), [](char c) { return c <= ' ' || c >= 127; }))
        return refuse(std::string("the BIOS date ") + quoted(l.bios_date) + " is not eight characters of text");
    auto model = line[kModelAt - 1] == ' ' ? hex_byte(line.substr(kModelAt, 2)) : std::nullopt;
    if (!model) return refuse("the model byte is not two hex digits after the BIOS date");
    l.model = *model;
    if (line.substr(kCenturyAt, 10) != "  century ") return refuse("no century register after the model byte");
    l.century = std::string(line.substr(kCenturyAt + 10, 2));
    if (l.century != "32" && l.century != "37" && l.century != "--")
        return refuse(std::string("the century register ") + quoted(l.century) + " is not 32, 37 or --");
    auto character =
        line.substr(kResultsAt, 10) == "  results " ? hex_byte(line.substr(kResultsAt + 10, 2)) : std::nullopt;
    if (!character) return refuse("the results character is not two hex digits after 'results'");
    l.character = *character;
    const std::string_view rows = line.substr(kRowsAt + 2, 7);
    if (line.substr(kRowsAt, 2) != "  " || rows.find_first_not_of("PFNTR-") != std::string_view::npos)
        return refuse(std::string("the rows ") + quoted(rows) + " are not seven of P, F, N, T, R and -");
    std::copy(rows.begin(), rows.end(), l.rows.begin());
    std::string_view status = line.substr(kStatusAt + 9, 2);
    if (status[0] == ' ') status.remove_prefix(1);
    if (line.substr(kStatusAt, 9) != "  status " || !digits(status)) return refuse("no status after the rows");
    l.status = number(status);
    if (!l.completed() && (l.status < 80 || l.status > 83))
        return refuse(std::string("status ") + std::string(status) + " is not one the program ends with (0-31, 80-83)");
    if (line.substr(kEndingAt, 2) != "  ") return refuse("how the test ended does not follow the status");
    std::string_view ending = line.substr(kEndingAt + 2);
    if (ending.ends_with(kResumed) && ending.size() > kResumed.size()) {
        l.resumed = true;
        ending.remove_suffix(kResumed.size());
    }
    if (!known_ending(ending))
        return refuse(std::string("it ends in ") + quoted(ending) + ", which is not how a test ends");
    l.ending = std::string(ending);
    if (!rows_agree(l))
        return refuse(std::string("its rows ") + l.row_letters() + " do not agree with results " +
                      std::string(line.substr(kResultsAt + 10, 2)) + " and status " + std::to_string(l.status));
    return l;
}

std::vector<NumberedLine> log_lines(std::string_view text) {
    if (auto eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
    std::vector<NumberedLine> lines;
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({++number, std::string(line)});
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace machine
