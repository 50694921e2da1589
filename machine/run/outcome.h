// SPDX-License-Identifier: MIT
// What happened in a run, told plainly: which way the test ended and the
// results as the screens showed them. The screens are read where a person
// would read them, at each key the program reads, so the record holds what
// was shown, not what the program meant to show; never after the program,
// when the boot file's own lines may have scrolled them away.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/command.h"
#include "dos/floppy.h"
#include "pc/screens_seen.h"

namespace machine {

struct Machine;

enum class Outcome : std::uint8_t { completed, quit, refused, stopped, not_run, interrupted, keys_exhausted, crashed };

const char* outcome_name(Outcome o);

struct GridRow {
    int row = 0;  // the screen row, from 1
    std::string label;
    std::string look;  // pass, fail, n/a, testing, blank, not-retested
    std::string text;  // as shown
};

// The five result flags of the exit status, by bit.
struct ResultFlag {
    int bit;
    const char* name;
    int grid_row;
    const char* meaning;
};
const std::array<ResultFlag, 5>& result_flags();
std::vector<std::string> failed_flags(int exit_status);

struct RunOutcome {
    Outcome outcome = Outcome::completed;
    std::string detail;                 // refused: which screen; stopped, not-run, crashed: the message
    std::optional<int> results_status;  // the program's own status when it ended itself: 0 to 31, or 80 to 83
    std::optional<char> results_character;
    std::vector<GridRow> grid;        // empty when the grid was never shown
    std::vector<std::string> advice;  // the lines of the advice screen shown, if any
    bool restart_failed = false;      // stopped: the first part armed the boot file, yet no restart came
    // The second part ran again after a power cut, or said it was resumed
    // (a kept PC brought back to an armed floppy), and the flags of the rows
    // it could not test again, which its status leaves out.
    bool resumed = false;
    std::vector<std::string> not_retested;
    std::string reason;  // refused: why, in plain words, for the summary line
};

// How the run ended, from the session and the screens seen. `interrupted`
// when Ctrl-C stopped it; `crash_message` says why a run crashed, if known.
RunOutcome decide_outcome(const Machine& m, const Session& s, bool interrupted, const std::string& crash_message);

// centurio-pc's exit status for the run: the program's own (0 to 31) only
// when the test completed; otherwise one that says how it did not, outside
// the results' range so that a script can tell "not tested" from a pass.
// The program ends with the same four itself; centurio-pc adds only what
// the machine saw (a restart into no second part).
inline constexpr int kStatusRefused = 80;
inline constexpr int kStatusQuit = 81;
inline constexpr int kStatusStopped = 82;
inline constexpr int kStatusRestartFailed = 83;
// Also 65 keys exhausted, 66 nothing ran, 67 the power cut was the end,
// 70 crashed, 130 interrupted.
int exit_status_of(const RunOutcome& o, const Session& s);

// Why a floppy gave the program no chance to run.
std::string why_nothing_ran(const Machine& m, const Session& s);

}  // namespace machine
