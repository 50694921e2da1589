// SPDX-License-Identifier: MIT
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

namespace {

// getopt's codes: a row's index past every character, or its letter.
constexpr int kFirstRowCode = 256;

// What getopt_long is given, built from the option rows. longs keeps the rows' order, and
// parse_options depends on that to get from a returned code back to its row by index.
struct GetoptTable {
    std::vector<option> longs;
    // The leading colon makes getopt return ':' for a missing value instead of '?', which lets
    // parse_options tell the two errors apart.
    std::string letters = ":";
};

GetoptTable getopt_table(std::span<const OptionRow> rows) {
    GetoptTable t;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        // A row without a letter gets a code from its index, so row 3 returns 259 and cannot clash
        // with a letter or with getopt's own '?' and ':'.
        t.longs.push_back({row.name, row.takes == Takes::nothing ? no_argument : required_argument, nullptr,
                           row.letter ? row.letter : kFirstRowCode + static_cast<int>(i)});
        // No colon follows the letter, so getopt gives the short form no value.
        if (row.letter) t.letters += row.letter;
    }
    // getopt_long finds the end of the array by this all-zero entry.
    t.longs.push_back({nullptr, 0, nullptr, 0});
    return t;
}

// A value that is itself one of the options, "--keys" or "--keys=enter".
bool is_option(std::span<const OptionRow> rows, const std::string& value) {
    if (!value.starts_with("--")) return false;
    // For "--keys=enter" the '=' is at 6, so 4 characters from position 2 give "keys". The name
    // must match a row in full; other text starting with "--" is accepted as a value.
    const std::string name =
        value.substr(2, value.find('=') == std::string::npos ? std::string::npos : value.find('=') - 2);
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
        const auto needed = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) {
            return std::string_view(r.name) == rows[i].only_with;
        });
        // The first such option in table order is reported, whatever the order on the command
        // line. An only_with that names no row is not enforced.
        if (needed != rows.end() && !said[static_cast<std::size_t>(needed - rows.begin())])
            return std::string("--") + rows[i].name + ": only with --" + rows[i].only_with;
    }
    return std::nullopt;
}

}  // namespace

// Goes through argv once, handing each value to its row's read function, which fills
// parsed.request. The first error ends the parse, so the request is then only partly filled and
// error must be tested before it is used.
Parsed parse_options(int argc, char* argv[]) {
    const std::span<const OptionRow> rows = option_rows();
    const GetoptTable table = getopt_table(rows);
    auto row_of = [&](int code) -> const OptionRow* {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (table.longs[i].val == code) return &rows[i];
        return nullptr;
    };

    Parsed parsed;
    // getopt keeps its position in globals: optind is set back to the first argument, and opterr =
    // 0 stops it printing messages of its own.
    optind = 1;
    opterr = 0;
    int c = 0;
    // Options that take one value: the first value given, to refuse a second.
    std::vector<std::optional<std::string>> given(rows.size());
    std::vector<bool> said(rows.size());
    while ((c = getopt_long(argc, argv, table.letters.c_str(), table.longs.data(), nullptr)) != -1) {
        const OptionRow* row = row_of(c);
        // '?' and ':' belong to no row, so both getopt errors arrive here as null.
        if (!row) {
            std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            parsed.error = c == ':' ? bad + ": needs a value" : bad + ": unknown option";
            return parsed;
        }
        const std::size_t index = static_cast<std::size_t>(row - rows.data());
        said[index] = true;
        // optarg is null for an option without a value; read then gets an empty string.
        const std::string value = optarg ? optarg : "";
        const std::string name = std::string("--") + row->name;
        if (row->takes != Takes::nothing) {
            // "--machine --keys enter" would take --keys as the machine's name.
            if (is_option(rows, value)) {
                parsed.error = name + ": needs a value; '" + value + "' is an option, not " + row->what;
                return parsed;
            }
            if (row->takes == Takes::once) {
                // Only Takes::once rows are remembered here, so other options that take a value
                // may be repeated.
                if (given[index]) {
                    parsed.error = name + ": given twice ('" + *given[index] + "', then '" + value + "'); give it once";
                    return parsed;
                }
                given[index] = value;
            }
        }
        // Called after the checks above, so a value they refuse never reaches the request.
        if (auto error = row->read(parsed.request, value)) {
            parsed.error = *error;
            return parsed;
        }
    }
    if (optind < argc) {
        parsed.error = unexpected_argument(argv[optind], parsed.request);
        return parsed;
    }
    // Left until all the options are read, because an option may stand before the one it needs.
    if (auto error = said_alone(rows, said)) parsed.error = *error;
    return parsed;
}

}  // namespace machine::cli
