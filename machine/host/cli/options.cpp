/*
 * Turns the command line into Options and works out power-on times, either from text or from the
 * host's date moved to 1999. parse_options stops at the first error and returns it beside the
 * options read so far. Profile names, settings, key lists and faults are kept as plain text here,
 * while the start time, speed and CPU are converted at once.
 */
#include "host/cli/options.h"

#include <getopt.h>

#include <cctype>
#include <cstdio>

namespace machine::cli {

using namespace std::chrono;

const char* usage() {
    return "usage: centurio-pc [options]\n"
           "Powers on a simulated PC/AT with the Centurio test floppy in drive A: and runs the test.\n"
           "  --machine NAME        machine profile (default y2k-ready; see --list-machines)\n"
           "  --set KEY=VALUE       override one behaviour of the profile (repeatable)\n"
           "  --list-machines       list the profiles and the keys of --set\n"
           "  --floppy DIR          host directory that is drive A: (empty or new: a fresh test disk)\n"
           "  --start \"YYYY-MM-DD HH:MM:SS[.hh]\"  true date and time at power-on\n"
           "  --keys LIST           scripted keys: enter,esc,space,tab,f1..f12,up,down,left,right,\n"
           "                        a single character, wait=SECONDS\n"
           "  --speed real|virtual  machine clock speed\n"
           "  --screens DIR         write a snapshot at every key wait and at the end\n"
           "  --report FILE         write a JSON report at the end\n"
           "  --fault FAULT         write-protect, disk-full=BYTES or fail=OP:N (repeatable)\n"
           "  --cpu x86|host        run the floppy's CENTRIO.EXE on an emulated 386 (default),\n"
           "                        or the program built into centurio-pc\n"
           "  --help                this text\n";
}

std::optional<TrueTime> parse_start(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    // The %n is not counted in the result, so six fields are a full match, and consumed then marks
    // where the optional fraction begins.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return std::nullopt;
    int hundredths = 0;
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        // The fraction is exactly a dot and two digits: .05 gives 5 hundredths, or 50 ms, while .5
        // is refused.
        if (rest.size() != 3 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
            !std::isdigit(static_cast<unsigned char>(rest[2])))
            return std::nullopt;
        hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() checks the day against the calendar, so 2000-02-29 passes and 1999-02-29 does not. The
    // tests below zero are needed because a two-character field can hold a sign, as in -5.
    if (!ymd.ok() || y < 1980 || y > 2099 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    return TrueTime{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{hundredths * 10};
}

TrueTime default_start(system_clock::time_point host_now) {
    auto today = floor<days>(host_now);
    year_month_day ymd{today};
    unsigned dd = unsigned(ymd.day());
    // 1999 has no 29 February, so that day becomes the 28th: 2024-02-29 10:15 gives 1999-02-28
    // 10:15.
    if (ymd.month() == February && dd == 29) dd = 28;
    year_month_day in_1999{year{1999}, ymd.month(), day{dd}};
    // The difference from the start of the day is the time since midnight in UTC, since
    // system_clock counts in UTC.
    return TrueTime{sys_days{in_1999}} + floor<microseconds>(host_now - today);
}

Parsed parse_options(int argc, char* argv[]) {
    // The codes start at 1 and stay below those of ':' and '?', which getopt_long returns for
    // errors.
    enum { MACHINE = 1, SET, FLOPPY, START, KEYS, SPEED, SCREENS, REPORT, FAULT, LIST, HELP, CPU };
    static const option longs[] = {
        {"machine", required_argument, nullptr, MACHINE}, {"set", required_argument, nullptr, SET},
        {"floppy", required_argument, nullptr, FLOPPY},   {"start", required_argument, nullptr, START},
        {"keys", required_argument, nullptr, KEYS},       {"speed", required_argument, nullptr, SPEED},
        {"screens", required_argument, nullptr, SCREENS}, {"report", required_argument, nullptr, REPORT},
        {"fault", required_argument, nullptr, FAULT},     {"list-machines", no_argument, nullptr, LIST},
        {"help", no_argument, nullptr, HELP},             {"cpu", required_argument, nullptr, CPU},
        {nullptr, 0, nullptr, 0},
    };
    Parsed parsed;
    Options& o = parsed.options;
    // Both are globals of the library. Resetting optind makes each call scan from the first
    // argument, and opterr 0 keeps getopt_long from printing messages of its own, as errors go
    // back in parsed.error.
    optind = 1;
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, "", longs, nullptr)) != -1) {
        // optarg is null for options that take no value, and a string cannot be built from null.
        std::string value = optarg ? optarg : "";
        switch (c) {
        case MACHINE: o.machine = value; break;
        // Repeats add up here and for --fault; for the other options with a value, the last one
        // given wins.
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
            if (value == "x86") o.cpu = Cpu::x86;
            else if (value == "host") o.cpu = Cpu::host;
            else parsed.error = "--cpu: '" + value + "' is neither x86 nor host";
            break;
        default: {
            // optind has already moved past the word that failed, so the word is one back.
            std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            // With an empty short-option string, a missing value also comes back as '?', so optopt
            // has to tell the cases apart. A long option without its value leaves its code there,
            // 4 for --start, while an unknown long option leaves 0.
            parsed.error = c == ':' || (optopt != 0 && optopt != '?') ? bad + ": needs a value" : bad + ": unknown option";
            break;
        }
        }
        // Leaving at once keeps a later option from overwriting the first message.
        if (!parsed.error.empty()) return parsed;
    }
    // Words that belong to no option are left from optind on, and the first of them is named.
    if (optind < argc) parsed.error = std::string(argv[optind]) + ": unexpected argument";
    return parsed;
}

}  // namespace machine::cli
