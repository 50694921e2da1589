// The centurio-pc command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hw/clock.h"
#include "hw/rtc.h"

namespace machine::cli {

// What executes the program: the emulated 386 running the floppy's own
// files, or the program linked into centurio-pc.
enum class Cpu : std::uint8_t { x86, host };

// --power-off WHEN: right after the program's Nth file operation, as the Nth
// is asked for (before the disk does it), or at a machine time since power-on.
struct PowerOff {
    enum class When : std::uint8_t { after_op, before_op, at_time };
    When when = When::after_op;
    int operation = 0;
    MachineTime at{0};
};

// What --matrix prints on standard output.
enum class TableFormat : std::uint8_t { text, json, csv };

struct Options {
    std::string machine = "y2k-ready";
    bool machine_given = false;
    Cpu cpu = Cpu::x86;
    bool cpu_given = false;
    std::vector<std::string> settings;
    std::optional<std::string> floppy;
    std::optional<TrueTime> start;
    std::optional<std::string> keys;
    std::optional<Speed> speed;
    std::optional<std::string> screens;
    std::optional<std::string> report;
    std::vector<std::string> faults;
    std::optional<PowerOff> power_off;
    std::optional<MachineTime> off_for;
    std::optional<std::string> trace;  // a file, or - for standard error
    bool matrix = false;
    std::optional<TableFormat> matrix_format;
    bool quiet = false;
    bool list_machines = false;
    bool help = false;
    bool version = false;
    // What --power-off and --off-for said, to give them back as given.
    std::string power_off_text;
    std::string off_for_text;
};

struct Parsed {
    Options options;
    std::string error;  // set on a usage error, naming the bad option
};

Parsed parse_options(int argc, char* argv[]);
std::optional<TrueTime> parse_start(const std::string& text);
// after-op=N, before-op=N (N from 1) or at=SECONDS.
std::optional<PowerOff> parse_power_off(std::string_view text);
// SECONDS, or a number with s, m, h or d after it; up to 366 days.
std::optional<MachineTime> parse_duration(std::string_view text);
// Today's month, day and time of day (UTC, to the hundredth of a second), in
// 1999 (29 February becomes the 28th).
TrueTime default_start(std::chrono::system_clock::time_point host_now);
const char* usage();
// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'centurio-pc --help' for more.";

}  // namespace machine::cli
