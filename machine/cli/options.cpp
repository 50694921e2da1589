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

Parsed parse_options(int argc, char* argv[]) {
    const std::span<const OptionRow> rows = option_rows();
    // getopt's codes: a row's index past every character, or its letter.
    constexpr int kFirst = 256;
    std::vector<option> longs;
    std::string letters = ":";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        longs.push_back({row.name, row.takes == Takes::nothing ? no_argument : required_argument, nullptr,
                         row.letter ? row.letter : kFirst + static_cast<int>(i)});
        if (row.letter) letters += row.letter;
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    auto row_of = [&](int code) -> const OptionRow* {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (longs[i].val == code) return &rows[i];
        return nullptr;
    };
    // A value that is itself one of the options, "--keys" or "--keys=enter".
    auto is_option = [&](const std::string& value) {
        if (!value.starts_with("--")) return false;
        const std::string name = value.substr(2, value.find('=') == std::string::npos ? std::string::npos : value.find('=') - 2);
        for (const OptionRow& row : rows)
            if (name == row.name) return true;
        return false;
    };

    Parsed parsed;
    optind = 1;
    opterr = 0;
    int c = 0;
    // Options that take one value: the first value given, to refuse a second.
    std::vector<std::optional<std::string>> given(rows.size());
    std::vector<bool> said(rows.size());
    while ((c = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr)) != -1) {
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
            if (is_option(value)) {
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
        parsed.error = std::string("'").append(argv[optind]);
        // "--list-machines dosbox": the machine goes with --machine.
        if (parsed.request.list_machines)
            parsed.error.append("': unexpected argument (one machine whole: --list-machines --machine ").append(argv[optind]).append(")");
        else
            parsed.error.append("': unexpected argument (every value goes right after its option, such as --keys enter,enter)");
        return parsed;
    }
    // Said alone, it would be taken and do nothing.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!said[i] || !rows[i].only_with) continue;
        const auto needed = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) { return std::string_view(r.name) == rows[i].only_with; });
        if (needed != rows.end() && !said[static_cast<std::size_t>(needed - rows.begin())]) {
            parsed.error = std::string("--") + rows[i].name + ": only with --" + rows[i].only_with;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace machine::cli
