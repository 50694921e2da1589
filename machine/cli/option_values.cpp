// SPDX-License-Identifier: MIT
#include "cli/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace machine::cli {

using namespace std::chrono;

// Turns option text into typed values, with nullopt for whatever does not fit the form or the
// range, so callers need only test the result. The two helpers in the unnamed namespace read plain
// digits by hand and refuse signs, blanks and stray letters. Power-off times and durations both go
// through decimal_seconds, which holds them to a limit the caller passes in.
std::optional<TrueTime> parse_start(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    // %n stores how many characters were read and is not counted in the result, so a full match
    // gives 6. Only then is consumed set, which makes the substr below valid.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6)
        return std::nullopt;
    int hundredths = 0;
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        if (rest.size() != 3 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
            !std::isdigit(static_cast<unsigned char>(rest[2])))
            return std::nullopt;
        // Both digits are required, so ".5" is refused and ".07" gives 7, added below as 70 ms.
        hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ymd.ok() refuses days the month does not have, such as 30 February, and a second of 60 is
    // refused too.
    if (!ymd.ok() || y < 1980 || y > 2099 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    return TrueTime{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{hundredths * 10};
}

namespace {

// Whole and decimal digits, at most six after the point, as microseconds up to `limit`.
std::optional<MachineTime> decimal_seconds(std::string_view text, MachineTime limit) {
    std::int64_t whole = 0;
    std::int64_t micros = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits stops here well before whole could
        // overflow.
        if (whole > duration_cast<seconds>(limit).count()) return std::nullopt;
    }
    // A digit must come before the point: ".5" and empty text end here.
    if (i == 0) return std::nullopt;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 6) return std::nullopt;
        // The first decimal is worth 100000 microseconds and each later one a tenth of that:
        // "1.25" gives 200000 + 50000 = 250000.
        std::int64_t scale = 100000;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            micros += (text[i] - '0') * scale;
        }
    }
    MachineTime t = seconds{whole} + microseconds{micros};
    // The check in the loop sees whole seconds only; a fraction on top of the exact limit is
    // caught here.
    if (t > limit) return std::nullopt;
    return t;
}

std::optional<int> whole_number(std::string_view text) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the loop needs no overflow
    // check.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

constexpr MachineTime kLongestDuration = days{366};

}  // namespace

std::optional<PowerOff> parse_power_off(std::string_view text) {
    PowerOff p;
    auto after = [&](std::string_view prefix) { return text.substr(prefix.size()); };
    if (text.starts_with("after-op=") || text.starts_with("before-op=")) {
        bool before = text.starts_with("before-op=");
        auto n = whole_number(after(before ? "before-op=" : "after-op="));
        // Operations count from 1, so "after-op=0" is refused along with text that is no number.
        if (!n || *n < 1) return std::nullopt;
        p.when = before ? PowerOff::When::before_op : PowerOff::When::after_op;
        p.operation = *n;
        return p;
    }
    if (text.starts_with("at=")) {
        auto t = decimal_seconds(after("at="), kLongestDuration);
        if (!t) return std::nullopt;
        p.when = PowerOff::When::at_time;
        p.at = *t;
        return p;
    }
    return std::nullopt;
}

std::optional<MachineTime> parse_duration(std::string_view text) {
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        case 'd':
            unit = 86400;
            break;
        default:
            // Zero marks a last character that is no unit. It stays in the text, so "90" keeps its
            // final digit, while "5x" is left for decimal_seconds to refuse.
            unit = 0;
        }
        if (unit != 0)
            text.remove_suffix(1);
        else
            unit = 1;
    }
    // Dividing the limit keeps the product within 366 days: "h" allows up to 8784 before it.
    // "1.5h" is read as 1.5 seconds and multiplied by 3600 to give 5400.
    auto t = decimal_seconds(text, kLongestDuration / unit);
    if (!t) return std::nullopt;
    return *t * unit;
}

std::optional<double> parse_speed_rate(std::string_view text) {
    if (text.size() < 2 || text.back() != 'x') return std::nullopt;
    text.remove_suffix(1);
    // Digits and at most one point: no sign, exponent or "inf".
    if (text.find_first_not_of("0123456789.") != std::string_view::npos || text.front() == '.' || text.back() == '.' ||
        std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    // By hand: whatever the locale's decimal point, and where a C++ library
    // has no floating-point from_chars.
    double rate = 0, place = 1;
    bool after_point = false;
    for (char c : text) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        // place shrinks before it is used: "0.25" adds 2 × 0.1, then 5 × 0.01.
        if (after_point)
            rate += (c - '0') * (place /= 10);
        else
            rate = rate * 10 + (c - '0');
        if (rate > 100) return std::nullopt;
    }
    if (rate < 0.1 || rate > 100) return std::nullopt;
    return rate;
}

}  // namespace machine::cli
