// SPDX-License-Identifier: MIT
// What a run was asked for: centurio-pc's options as given, one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/floppy.h"
#include "hw/clock.h"
#include "hw/keyboard.h"
#include "hw/rtc.h"
#include "profiles/profiles.h"

namespace machine {

// The keys a machine table types when it is given none.
inline constexpr const char* kTableKeys = "enter,enter,enter";

// What executes the program: the emulated 386 running the floppy's own
// files, or the program linked into centurio-pc.
enum class RunCpu : std::uint8_t { x86, host };

// What --matrix prints on standard output.
enum class TableFormat : std::uint8_t { text, json, csv };

// --power-off WHEN: right after the program's Nth file operation, as the Nth
// is asked for (before the disk does it), or at a machine time since power-on.
struct PowerOff {
    enum class When : std::uint8_t { after_op, before_op, at_time };
    When when = When::after_op;
    int operation = 0;
    MachineTime at{0};
};

// An option's value as given and as read, read once: the text is what the
// report and a replay give back.
template <class T>
struct Given {
    std::string text;
    T value{};
};

// The options as given, each read as its row of the option table reads it.
// Made ready for a run (checked_run), the defaults it left out are filled
// in, and it is what the report says and replays.
struct RunRequest {
    std::optional<std::string> machine;
    std::vector<std::string> settings;  // each --set as given; made ready, every key of the profile
    std::optional<std::string> floppy;
    std::optional<std::string> image;  // a floppy image booted instead of a folder
    std::optional<TrueTime> start;
    std::optional<Given<Typist>> keys;
    std::optional<Speed> speed;
    double speed_rate = 1.0;  // real speed: machine seconds to a host second
    bool watch = false;       // a scripted run shown in the terminal
    std::optional<std::string> screens;
    bool every_change = false;          // snapshots at every change of the screen, not only at key waits
    std::optional<std::string> movie;   // an animated GIF of the whole run
    std::optional<std::string> report;  // a file, or - for standard output
    std::vector<Given<FloppyFaults>> faults;
    std::optional<Given<PowerOff>> power_off;
    std::optional<Given<MachineTime>> off_for;
    bool back_at_true_time = false;
    std::optional<RunCpu> cpu;
    std::optional<std::string> trace;  // a file, or - for standard error
    bool matrix = false;
    std::optional<TableFormat> matrix_format;
    bool quiet = false;
    bool list_machines = false;
    std::optional<std::string> read_log;  // a CENTURIO.LOG, a floppy folder or image
    bool help = false;
    bool version = false;
    // The keys a person typed at the terminal, KEY@SECONDS each: a replay
    // types them at those machine times, at virtual speed.
    std::optional<std::string> typed_keys;

    // The options that make the same run again (on a fresh disk, at virtual
    // speed), of a request made ready.
    std::vector<std::string> options() const;
};

// The CPU a request runs on: the emulated 386 unless named, but for the
// machine table, which runs the same program linked in, in a fraction of the time.
RunCpu cpu_of(const RunRequest& r);
const char* cpu_name(RunCpu cpu);
const char* speed_name(Speed speed);
// "real", "virtual", or the multiple of real speed as given ("4x").
std::string speed_text(const RunRequest& r);
// The keys as the report gives them: as typed at the terminal, or as given.
std::optional<std::string> keys_text(const RunRequest& r);
std::vector<std::string> fault_texts(const RunRequest& r);
// --set KEY and --set KEY=* ask a machine table to run through KEY's values.
bool runs_through(std::string_view setting);

}  // namespace machine
