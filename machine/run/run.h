// SPDX-License-Identifier: MIT
// One run of the simulated PC, whole: power on, the floppy and its faults,
// the typist, the boots, the outcome and the clocks, in one place for
// centurio-pc, the machine table, the benchmarks and the tests.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/still.h"
#include "dos/command.h"
#include "run/outcome.h"
#include "pc/process.h"
#include "profiles/profiles.h"
#include "run/clocks.h"
#include "run/request.h"

namespace machine {

// Thrown out of a run by whoever watches it (a person's Ctrl-C, the terminal
// going away): the run ends as interrupted with what it has.
struct RunInterrupted {};

struct RunSpec {
    // The options made ready (checked_run): what the run does, and what the
    // report says and replays.
    RunRequest request;
    Profile profile;
    std::filesystem::path floppy;  // a test disk, made ready by the caller
    int trace_fd = -1;             // -1: no trace
    ProgramImage program{};        // the program linked in, for RunCpu::host
    // A loader the caller keeps for many runs (the machine table); when set,
    // the request's CPU and `program` are not used.
    ProgramLoader* loader = nullptr;
    // Raised by a signal handler to stop a run nobody watches.
    const volatile std::sig_atomic_t* stop_flag = nullptr;
    int max_boots = 32;
    // A run on a floppy of the user's: its PC switched on again right after
    // power-on, and kept at the power-off, before the run's result is read.
    std::function<void(Machine&)> after_power_on{};
    std::function<void(Machine&)> at_power_off{};
    // The line under the PC's screen, for the stills of a movie.
    std::function<display::StatusFields(const Machine&, const Session&)> status_line{};
};

// What runs the program on `cpu`; `tick` is called every few milliseconds
// while it runs.
std::unique_ptr<ProgramLoader> program_loader(RunCpu cpu, ProgramImage program, std::function<void()> tick);

// A person watching the run. Every call is on the run's own thread.
class RunWatcher {
public:
    virtual ~RunWatcher() = default;
    // The machine is on, before its first boot; a message refuses the run.
    virtual std::optional<std::string> started(Machine& m, const Session& session) = 0;
    // About every few milliseconds while a program runs; may throw RunInterrupted.
    virtual void tick() = 0;
    // The boots are over (the machine still on).
    virtual void finished(bool interrupted) = 0;
    // Whether a stop was asked for outside tick.
    virtual bool interrupted() const = 0;
};

// A --fault or --power-off as given and what became of it.
struct Intervention {
    std::string option;            // --fault or --power-off
    std::string value;             // as given
    int fired = 0;                 // the times it changed an operation, or cut the power
    int fired_before_results = 0;  // of those, before the results were first shown whole
    std::vector<PowerCut> cuts;    // a power cut's moments
};

struct FloppyFile {
    std::string name;
    std::uintmax_t size = 0;
};

struct DisplayState {
    bool mono = false;
    int mode = 0;
    int columns = 0;
    std::string cursor;  // start and end lines, as four hex digits
};

// Everything a run leaves that anyone reads afterwards: the machine is gone.
struct RunResult {
    RunRequest request;
    std::string profile_description;  // the profile's keys, KEY=VALUE each
    // Set when the run could not start; exit_status says how (66, 73).
    std::optional<std::string> refused{};
    bool interrupted = false;
    Session session;
    RunOutcome outcome;
    int exit_status = 0;
    ClockReading clock;
    MachineTime off_for{0};
    std::vector<Intervention> interventions;
    std::optional<MachineTime> results_at{};  // when the results first stood whole on the screen
    int disk_operations = 0;
    std::int64_t disk_bytes_written = 0;
    std::vector<FloppyFile> floppy;
    int key_waits = 0;
    int snapshots = 0;
    // What could not be written while the run went on: the trace's errno,
    // the first snapshot that failed.
    int trace_error = 0;
    std::string snapshot_error;
    // The run filmed for --movie: its stills, and the machine time it ended at.
    std::vector<display::Still> stills;
    MachineTime ended_at{0};
    bool stills_full = false;
    DisplayState display;
    std::vector<std::vector<std::string>> post_screens;  // the lines each boot's POST showed
    PcRecord pc{};                          // the floppy's own PC, when the run was on a floppy of the user's
    std::optional<std::string> log_line{};  // the line this run's test added to CENTURIO.LOG
};

RunResult run_pc(const RunSpec& spec, RunWatcher* watcher = nullptr);

// The one line a run ends with: how it ended, the status, the flags that
// failed, what touched the verdict and how far the clock was left.
std::string summary_line(const RunResult& r);
// What the --fault and --power-off options did, "; " before each; empty
// when none was given. A run that went wrong ends its one line with it.
std::string interventions_text(const RunResult& r);

}  // namespace machine
