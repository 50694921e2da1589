// SPDX-License-Identifier: MIT
// The whole simulated PC as the host runs it: DOS, the BIOS and the hardware
// below, and what the host keeps beside them (where snapshots go).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dos/dos_machine.h"
#include "pc/screen_film.h"
#include "pc/screens_seen.h"
#include "trace/trace.h"

namespace machine {

struct Snapshots {
    std::string directory;  // empty: no snapshots
    int taken = 0;
    std::string error;  // the first snapshot that could not be written; none after it
};

// The PC a floppy of the user's keeps between runs: whether this run
// switched it on again or started a new one, and whether it was kept.
struct PcRecord {
    bool on_floppy = false;
    bool resumed = false;
    std::int64_t away_us = 0;  // host time since its power-off
    std::string new_because;   // why a new PC started; empty when none said
    bool kept = false;
    std::string keep_error;
};

// The file on the floppy that keeps the PC between runs; not one of the test's own.
inline constexpr const char* kPcStateFile = ".centurio-pc-state.json";
// The file whose lock a run holds on its floppy, naming the run; as the
// state file, a name DOS cannot see.
inline constexpr const char* kFloppyLockFile = ".centurio-pc.lock";

struct Machine : DosMachine {
    // What keeps the watcher's screen and keys going while the machine waits
    // on its own (wait_watched); none where they run on a thread of their own.
    std::function<void()> watch_tick;
    Snapshots snapshots{};
    PcRecord pc{};
    TraceState tracing{};
    SeenScreens screens_seen{};
    ScreenFilm film{};
};

// Hardware::wait_watched for a watched run: the host waits, ticking the
// watcher, until the machine time comes or the machine is halted.
void wait_watched_on_host(Hardware& hw, MachineTime until);

// The machine the program linked into centurio-pc acts on.
Machine& current();
void attach(Machine* m);

// Takes a snapshot when snapshots are asked for; installed as the key-wait
// hook, beside one that reads the screen at every key the program reads.
void on_key_wait(Machine& m);
// The screen as the run leaves it, snapshot. It is not read for the outcome:
// what the boot file writes after the program may have scrolled it away.
void on_run_end(Machine& m);
void take_snapshot_on_key_wait(Hardware& hw);
// A snapshot of `screen` as it stood at `at` when snapshots are asked for;
// `why` goes into the manifest with its time.
void take_snapshot(Machine& m, const ScreenView& screen, MachineTime at, const char* why);
// The last snapshot taken still shows the screen at `at`: a line of its own in the manifest.
void note_snapshot_again(Machine& m, MachineTime at, const char* why);

// The run's trace on `fd` (kept open by the caller), from the power-on line;
// installs the machine's trace hook.
void trace_start(Machine& m, int fd, std::string_view power_on_text);
// A line from the host (the outcome at the end, the summary of a run).
void trace_note(Machine& m, std::string_view text);
// Writes what the trace holds back; it stays on.
void trace_flush(Machine& m);

}  // namespace machine
