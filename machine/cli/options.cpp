#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <vector>

#include "cli/option_table.h"

namespace machine::cli {

using namespace std::chrono;

std::optional<TrueTime> parse_start(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return std::nullopt;
    int hundredths = 0;
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        if (rest.size() != 3 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
            !std::isdigit(static_cast<unsigned char>(rest[2])))
            return std::nullopt;
        hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || y < 1980 || y > 2099 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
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
        if (whole > duration_cast<seconds>(limit).count()) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 6) return std::nullopt;
        std::int64_t scale = 100000;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            micros += (text[i] - '0') * scale;
        }
    }
    MachineTime t = seconds{whole} + microseconds{micros};
    if (t > limit) return std::nullopt;
    return t;
}

std::optional<int> whole_number(std::string_view text) {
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
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: unit = 0;
        }
        if (unit != 0) text.remove_suffix(1);
        else unit = 1;
    }
    auto t = decimal_seconds(text, kLongestDuration / unit);
    if (!t) return std::nullopt;
    return *t * unit;
}

namespace {

// getopt's codes: a row's index past every character, or its letter.
constexpr int kFirstRowCode = 256;

struct GetoptTable {
    std::vector<option> longs;
    std::string letters = ":";
};

GetoptTable getopt_table(std::span<const OptionRow> rows) {
    GetoptTable t;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        t.longs.push_back({row.name, row.takes == Takes::nothing ? no_argument : required_argument, nullptr,
                           row.letter ? row.letter : kFirstRowCode + static_cast<int>(i)});
        if (row.letter) t.letters += row.letter;
    }
    t.longs.push_back({nullptr, 0, nullptr, 0});
    return t;
}

// A value that is itself one of the options, "--keys" or "--keys=enter".
bool is_option(std::span<const OptionRow> rows, const std::string& value) {
    if (!value.starts_with("--")) return false;
    const std::string name = value.substr(2, value.find('=') == std::string::npos ? std::string::npos : value.find('=') - 2);
    for (const OptionRow& row : rows)
        if (name == row.name) return true;
    return false;
}

// A word after the options.
std::string unexpected_argument(const char* word, const RunRequest& request) {
    std::string error = std::string("'").append(word);
    // "--list-machines dosbox": the machine goes with --machine.
    if (request.list_machines)
        error.append("': unexpected argument (one machine whole: --list-machines --machine ").append(word).append(")");
    else
        error.append("': unexpected argument (every value goes right after its option, such as --keys enter,enter)");
    return error;
}

// An option said without the one it means nothing without: alone, it would
// be taken and do nothing.
std::optional<std::string> said_alone(std::span<const OptionRow> rows, const std::vector<bool>& said) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!said[i] || !rows[i].only_with) continue;
        const auto needed = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) { return std::string_view(r.name) == rows[i].only_with; });
        if (needed != rows.end() && !said[static_cast<std::size_t>(needed - rows.begin())])
            return std::string("--") + rows[i].name + ": only with --" + rows[i].only_with;
    }
    return std::nullopt;
}

}  // namespace

Parsed parse_options(int argc, char* argv[]) {
    const std::span<const OptionRow> rows = option_rows();
    const GetoptTable table = getopt_table(rows);
    auto row_of = [&](int code) -> const OptionRow* {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (table.longs[i].val == code) return &rows[i];
        return nullptr;
    };

    Parsed parsed;
    optind = 1;
    opterr = 0;
    int c = 0;
    // Options that take one value: the first value given, to refuse a second.
    std::vector<std::optional<std::string>> given(rows.size());
    std::vector<bool> said(rows.size());
    while ((c = getopt_long(argc, argv, table.letters.c_str(), table.longs.data(), nullptr)) != -1) {
        const OptionRow* row = row_of(c);
        if (!row) {
            std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            parsed.error = c == ':' ? bad + ": needs a value" : bad + ": unknown option";
            return parsed;
        }
        const std::size_t index = static_cast<std::size_t>(row - rows.data());
        said[index] = true;
        const std::string value = optarg ? optarg : "";
        const std::string name = std::string("--") + row->name;
        if (row->takes != Takes::nothing) {
            // "--machine --keys enter" would take --keys as the machine's name.
            if (is_option(rows, value)) {
                parsed.error = name + ": needs a value; '" + value + "' is an option, not " + row->what;
                return parsed;
            }
            if (row->takes == Takes::once) {
                if (given[index]) {
                    parsed.error = name + ": given twice ('" + *given[index] + "', then '" + value + "'); give it once";
                    return parsed;
                }
                given[index] = value;
            }
        }
        if (auto error = row->read(parsed.request, value)) {
            parsed.error = *error;
            return parsed;
        }
    }
    if (optind < argc) {
        parsed.error = unexpected_argument(argv[optind], parsed.request);
        return parsed;
    }
    if (auto error = said_alone(rows, said)) parsed.error = *error;
    return parsed;
}

}  // namespace machine::cli
