// SPDX-License-Identifier: MIT
// Loading and running program files: DOS finds the file, a loader runs it.
// The loader is the PC's CPU: the program linked into centurio-pc, or the
// emulated 386 that executes the file's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_machine.h"

namespace machine {

enum class RunEnd { exited, restart, keys_exhausted, crashed, power_off };

struct ProgramRun {
    std::string command_line;
    RunEnd end = RunEnd::exited;
    int exit_status = 0;
    std::string out;
    std::string err;
    // DOS's error code when the file could not be loaded: nothing of it ran.
    std::uint16_t load_error = 0;
};

class ProgramLoader {
public:
    virtual ~ProgramLoader() = default;
    // args[0] is the program's full DOS path (A:\NAME.EXT), the rest its
    // command-line words. A halt during the run is left in the machine.
    virtual ProgramRun run(DosMachine& m, const std::vector<std::string>& args) = 0;
    // Why the last run that crashed stopped, on one line with its address;
    // empty when the loader cannot tell.
    virtual std::string crash_message() const { return {}; }
};

// The end of a run as the machine's halt shows it.
RunEnd run_end_of(const DosMachine& m);

// Where a program's output began in the machine's streams.
struct StreamMarks {
    std::size_t out = 0;
    std::size_t err = 0;
};

// A program's record as DOS starts it, whichever CPU runs it: its command
// line and no exit yet; the outermost program finds the streams empty.
StreamMarks begin_program(DosMachine& m, ProgramRun& run, const std::vector<std::string>& args, bool outermost);
// What the program left: its own part of the streams, how it ended and its
// status; whoever started it goes on.
void end_program(DosMachine& m, ProgramRun& run, StreamMarks from, bool crashed);

// Runs a program on a thread of its own while this thread calls
// `while_running` about every 10 ms, so a caller keeps the screen and the
// keyboard going. An exception from `while_running` calls `stop`, which must
// make the program end soon, waits for it and goes on up; one from the
// program comes back here.
void run_program_beside(const std::function<void()>& program, const std::function<void()>& while_running,
                        const std::function<void()>& stop);

}  // namespace machine
