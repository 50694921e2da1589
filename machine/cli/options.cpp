/*
 * Turns the command line into an Options record or a single error message. parse_options walks the
 * arguments with getopt_long and hands dates, durations and power cuts to the small parsers above
 * it, which return nothing for text they do not accept. It stops at the first error, so the record
 * may then be only partly filled and the error has to be looked at first. Checks that need two
 * options together wait until all arguments are read.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cctype>
#include <cstdio>

namespace machine::cli {

using namespace std::chrono;

// Kept by hand beside the table in parse_options: an option added to one has to be added to the
// other.
const char* usage() {
    // Laid out as help2man reads it: the man page is made from this text.
    return "Usage: centurio-pc [options]\n"
           "Powers on a simulated PC/AT with the Centurio test floppy in drive A: and runs the test.\n"
           "\n"
           "Options:\n"
           "  --machine NAME        machine profile (default y2k-ready; see --list-machines)\n"
           "  --set KEY=VALUE       override one behaviour of the profile (repeatable)\n"
           "  --list-machines       list the profiles and the keys of --set\n"
           "  --floppy DIR          host directory that is drive A: (empty or new: a fresh test disk)\n"
           "  --start \"YYYY-MM-DD HH:MM:SS[.hh]\"  true date and time at power-on\n"
           "  --keys LIST           scripted keys: enter,esc,space,tab,f1..f12,up,down,left,right,\n"
           "                        ctrl-c,ctrl-break, a single character, wait=SECONDS\n"
           "  --speed real|virtual  machine clock speed\n"
           "  --screens DIR         write a snapshot at every key wait and at the end (each listed in\n"
           "                        DIR/centurio-snapshots.lst; the next run removes only those)\n"
           "  --report FILE         write a JSON report at the end\n"
           "  --fault FAULT         write-protect, disk-full=BYTES, fail=OP:N or critical=OP:N\n"
           "                        (a floppy error DOS hands to INT 24h; repeatable)\n"
           "  --power-off WHEN      cut the power once: after-op=N (right after the program's Nth\n"
           "                        file operation), before-op=N, or at=SECONDS of machine time\n"
           "  --off-for DURATION    how long the power stays off (default 5s): SECONDS or 30s, 5m, 2h, 1d\n"
           "  --cpu x86|host        run the floppy's CENTRIO.EXE on an emulated 386 (default),\n"
           "                        or the program built into centurio-pc\n"
           "  --trace FILE          one line per machine event (- for standard error)\n"
           "  --matrix              the whole test on every machine, or on every value of the keys\n"
           "                        named with --set KEY (or KEY=*): one row each\n"
           "  --matrix-format text|json|csv  how --matrix prints its table (default text)\n"
           "  --quiet               no summary on standard error at the end\n"
           "  --version             centurio-pc's version\n"
           "  -h, --help            this text\n";
}

std::optional<TrueTime> parse_start(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    // %n stores how many characters were read and does not count towards the six. "1999-12-31
    // 23:59:59.50" gives consumed 19 and leaves ".50" for the fraction.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return std::nullopt;
    int hundredths = 0;
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        // Exactly two digits must follow the point, so ".5" and trailing blanks are refused.
        if (rest.size() != 3 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
            !std::isdigit(static_cast<unsigned char>(rest[2])))
            return std::nullopt;
        hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses days such as 30 February. The tests below zero are needed because %2d also
    // reads a sign, as in "-1".
    if (!ymd.ok() || y < 1980 || y > 2099 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    // One hundredth is 10 ms, so ".50" adds 500 ms.
    return TrueTime{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{hundredths * 10};
}

namespace {

// Whole and decimal digits, at most six after the point, as microseconds up to `limit`.
std::optional<MachineTime> decimal_seconds(std::string_view text, MachineTime limit) {
    // Works in integers throughout, so no decimal fraction is rounded: "1.25" gives whole 1 and
    // micros 200000 + 50000.
    std::int64_t whole = 0;
    std::int64_t micros = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        // Tested at each digit, not after the loop, so a very long number is refused before it can
        // overflow.
        if (whole > duration_cast<seconds>(limit).count()) return std::nullopt;
    }
    // At least one digit must stand before the point: ".5" and empty text are refused.
    if (i == 0) return std::nullopt;
    if (i < text.size()) {
        // Refuses "5.", and also a seventh decimal, which microseconds could not hold.
        if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 6) return std::nullopt;
        // Weight of the first decimal in microseconds; it falls tenfold with each further digit
        // and is 1 at the sixth.
        std::int64_t scale = 100000;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            micros += (text[i] - '0') * scale;
        }
    }
    MachineTime t = seconds{whole} + microseconds{micros};
    // Needed besides the test in the loop, which sees whole seconds only: with a limit of 10 s,
    // "10.5" gets through there and is refused here.
    if (t > limit) return std::nullopt;
    return t;
}

std::optional<int> whole_number(std::string_view text) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int, so the sum below cannot
    // overflow. A sign is refused as a non-digit.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Shared by at= and by parse_duration, where the unit is taken into account.
constexpr MachineTime kLongestDuration = days{366};

}  // namespace

// Reads "before-op=3" as operation 3 and "at=1.5" as 1.5 s of machine time. Operations count from
// 1, so "after-op=0" is refused.
std::optional<PowerOff> parse_power_off(std::string_view text) {
    PowerOff p;
    // To be called only after starts_with has matched: substr throws when the prefix is longer
    // than the text.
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
        // Zero marks a last character that is no unit. It then stays in the text, so "30" is read
        // as 30 seconds while "5x" fails in decimal_seconds.
        default: unit = 0;
        }
        if (unit != 0) text.remove_suffix(1);
        else unit = 1;
    }
    // The limit is divided by the unit so that the product below stays within 366 days. For "366d"
    // it is 366, which just passes; "367d" does not.
    auto t = decimal_seconds(text, kLongestDuration / unit);
    if (!t) return std::nullopt;
    // The number was read as seconds and is scaled here: "1.5h" is 1.5 s times 3600, or 5400 s.
    return *t * unit;
}

// Moves the given moment into 1999, keeping month, day and time of day down to the hundredth. No
// time zone is applied here, so the day turns at midnight in the clock's own count.
TrueTime default_start(system_clock::time_point host_now) {
    auto today = floor<days>(host_now);
    year_month_day ymd{today};
    unsigned dd = unsigned(ymd.day());
    // 1999 has no 29 February: 2024-02-29 13:05:09.876 becomes 1999-02-28 13:05:09.87.
    if (ymd.month() == February && dd == 29) dd = 28;
    year_month_day in_1999{year{1999}, ymd.month(), day{dd}};
    return TrueTime{sys_days{in_1999}} + floor<duration<std::int64_t, std::centi>>(host_now - today);
}

Parsed parse_options(int argc, char* argv[]) {
    // HELP equals 'h' so that -h and --help reach the same case. CPU restarts at 256, above the
    // character codes getopt_long itself returns, such as ':' and '?'. MATRIX_FORMAT has to stay
    // the largest, as it sizes the arrays given and seen.
    enum { MACHINE = 1, SET, FLOPPY, START, KEYS, SPEED, SCREENS, REPORT, FAULT, LIST, HELP = 'h', CPU = 256, POWER_OFF, OFF_FOR,
           TRACE, MATRIX, QUIET, VERSION, MATRIX_FORMAT };
    static const option longs[] = {
        {"machine", required_argument, nullptr, MACHINE}, {"set", required_argument, nullptr, SET},
        {"floppy", required_argument, nullptr, FLOPPY},   {"start", required_argument, nullptr, START},
        {"keys", required_argument, nullptr, KEYS},       {"speed", required_argument, nullptr, SPEED},
        {"screens", required_argument, nullptr, SCREENS}, {"report", required_argument, nullptr, REPORT},
        {"fault", required_argument, nullptr, FAULT},     {"list-machines", no_argument, nullptr, LIST},
        {"help", no_argument, nullptr, HELP},             {"cpu", required_argument, nullptr, CPU},
        {"power-off", required_argument, nullptr, POWER_OFF}, {"off-for", required_argument, nullptr, OFF_FOR},
        {"trace", required_argument, nullptr, TRACE},     {"matrix", no_argument, nullptr, MATRIX},
        {"quiet", no_argument, nullptr, QUIET},           {"version", no_argument, nullptr, VERSION},
        {"matrix-format", required_argument, nullptr, MATRIX_FORMAT},
        {nullptr, 0, nullptr, 0},
    };
    Parsed parsed;
    Options& o = parsed.options;
    // getopt keeps its place in globals; setting optind lets the function be called more than
    // once. opterr at 0 silences getopt's own messages, since the errors are worded here.
    optind = 1;
    opterr = 0;
    int c = 0;
    int index = -1;
    // A value that is itself one of the options, "--keys" or "--keys=enter".
    auto is_option = [&](const std::string& value) {
        if (!value.starts_with("--")) return false;
        // Cuts off the dashes and anything from the equals sign on: "--keys=enter" has its sign at
        // 6, so four characters from 2 give "keys". Text that starts with -- but names no option
        // remains a value.
        const std::string name = value.substr(2, value.find('=') == std::string::npos ? std::string::npos : value.find('=') - 2);
        for (const option* l = longs; l->name != nullptr; ++l)
            if (name == l->name) return true;
        return false;
    };
    auto what_it_takes = [](int code) -> const char* {
        switch (code) {
        case MACHINE: return "a machine name";
        case SET: return "a setting KEY=VALUE";
        case FLOPPY: case SCREENS: return "a directory";
        case START: return "a date and time";
        case KEYS: return "a list of keys";
        case SPEED: return "a speed";
        case REPORT: case TRACE: return "a file";
        case FAULT: return "a fault";
        case CPU: return "a CPU";
        case POWER_OFF: return "a moment to cut the power";
        case OFF_FOR: return "a duration";
        case MATRIX_FORMAT: return "a table format";
        default: return "its value";
        }
    };
    // Options that take one value: the first value given, to refuse a second.
    std::string given[MATRIX_FORMAT + 1];
    // Indexed by option code, like given. A separate flag is needed because an empty first value
    // also counts as given.
    bool seen[MATRIX_FORMAT + 1] = {};
    // The leading colon makes getopt_long return ':' for a missing value and '?' for an unknown
    // option, which the default case tells apart.
    while ((c = getopt_long(argc, argv, ":h", longs, &index)) != -1) {
        std::string value = optarg ? optarg : "";
        // Only long options that carry a value come in here, so a plain switch such as --quiet may
        // be repeated.
        if (c >= 0 && c <= MATRIX_FORMAT && optarg != nullptr && index >= 0) {
            const std::string name = std::string("--") + longs[index].name;
            // "--machine --keys enter" would take --keys as the machine's name.
            if (is_option(value)) {
                parsed.error = name + ": needs a value; '" + value + "' is an option, not " + what_it_takes(c);
                return parsed;
            }
            // --set and --fault add to a list and may be repeated; any other option with a value
            // is refused the second time instead of silently replacing the first.
            if (c != SET && c != FAULT) {
                if (seen[c]) {
                    parsed.error = name + ": given twice ('" + given[c] + "', then '" + value + "'); give it once";
                    return parsed;
                }
                seen[c] = true;
                given[c] = value;
            }
        }
        // getopt_long sets index for long options only; without this, a short option would still
        // see the one before it.
        index = -1;
        switch (c) {
        case MACHINE:
            o.machine = value;
            // Records that the option was given, which the name alone cannot tell when it equals
            // the default.
            o.machine_given = true;
            break;
        case SET: o.settings.push_back(value); break;
        case FLOPPY: o.floppy = value; break;
        case START:
            o.start = parse_start(value);
            if (!o.start) parsed.error = "--start: '" + value + "' is not a date and time YYYY-MM-DD HH:MM:SS[.hh] from 1980 to 2099";
            break;
        case KEYS: o.keys = value; break;
        case SPEED:
            if (value == "real") o.speed = Speed::real;
            else if (value == "virtual") o.speed = Speed::virtual_time;
            else parsed.error = "--speed: '" + value + "' is neither real nor virtual";
            break;
        case SCREENS: o.screens = value; break;
        case REPORT: o.report = value; break;
        case FAULT: o.faults.push_back(value); break;
        case LIST: o.list_machines = true; break;
        case HELP: o.help = true; break;
        case CPU:
            o.cpu_given = true;
            if (value == "x86") o.cpu = Cpu::x86;
            else if (value == "host") o.cpu = Cpu::host;
            else parsed.error = "--cpu: '" + value + "' is neither x86 nor host";
            break;
        case TRACE: o.trace = value; break;
        case MATRIX: o.matrix = true; break;
        case QUIET: o.quiet = true; break;
        case VERSION: o.version = true; break;
        case MATRIX_FORMAT:
            if (value == "text") o.matrix_format = TableFormat::text;
            else if (value == "json") o.matrix_format = TableFormat::json;
            else if (value == "csv") o.matrix_format = TableFormat::csv;
            else parsed.error = "--matrix-format: '" + value + "' is not text, json or csv";
            break;
        case POWER_OFF:
            // The text as typed is kept next to the parsed value.
            o.power_off_text = value;
            o.power_off = parse_power_off(value);
            if (!o.power_off) parsed.error = "--power-off: '" + value + "' is not after-op=N, before-op=N or at=SECONDS";
            break;
        case OFF_FOR:
            o.off_for_text = value;
            o.off_for = parse_duration(value);
            if (!o.off_for) parsed.error = "--off-for: '" + value + "' is not a duration (SECONDS, or 30s, 5m, 2h, 1d; at most 366 days)";
            break;
        default: {
            // optind has moved past the argument at fault, so it is the one before: with "--keys"
            // last on the line, this gives "--keys: needs a value".
            std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            parsed.error = c == ':' ? bad + ": needs a value" : bad + ": unknown option";
            break;
        }
        }
        // Leaves at the first error, so a later option cannot overwrite its message.
        if (!parsed.error.empty()) return parsed;
    }
    // getopt_long moves stray words to the end, so any left over show here: "--keys enter esc"
    // leaves "esc". The pairings below are tested only now, because the two options may come in
    // either order.
    if (optind < argc)
        parsed.error = "'" + std::string(argv[optind]) + "': unexpected argument (every value goes right after its option, such as --keys enter,enter)";
    // Said alone, it would be taken and do nothing.
    else if (parsed.options.off_for && !parsed.options.power_off) parsed.error = "--off-for: only with --power-off";
    else if (parsed.options.matrix_format && !parsed.options.matrix) parsed.error = "--matrix-format: only with --matrix";
    return parsed;
}

}  // namespace machine::cli
