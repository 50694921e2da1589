// SPDX-License-Identifier: MIT
// The machine table (--matrix): the whole test on many machines in one
// process, one row each: every profile, or every value of chosen profile
// keys crossed with each other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/program.h"
#include "run/outcome.h"
#include "profiles/profiles.h"
#include "run/report.h"
#include "run/run.h"

namespace machine {

// One machine of the table: a name for its row and the profile it runs.
struct MatrixMachine {
    std::string name;
    Profile profile;
    std::vector<std::pair<std::string, std::string>> varied;  // the crossed keys' values
};

// Every profile, each with `fixed` (KEY=VALUE) applied; or, with keys to
// vary, `base` with `fixed` applied and then every value of each varied key,
// crossed. Nullopt with *error when a key or value is not known, or a varied
// key has no list of values.
std::optional<std::vector<MatrixMachine>> matrix_machines(const Profile& base, const std::vector<std::string>& fixed,
                                                          const std::vector<std::string>& varied, std::string* error);

struct MatrixRow {
    MatrixMachine machine;
    RunOutcome outcome;
    int exit_status = 0;
    double restore_error_seconds = 0;  // the DOS clock minus the true time at the end
};

struct MatrixRun {
    // Each row's run, checked once (checked_run); a row puts in its own
    // machine, and `row.floppy` is made afresh for each.
    RunSpec row;
    // Each --set as given: KEY=VALUE held, KEY or KEY=* run through; for the
    // table to say and to be run again from.
    std::vector<std::string> settings;
};

// The options that make the same table again: `centurio-pc` followed by them.
std::vector<std::string> matrix_options(const MatrixRun& how);

// Runs the whole test on each machine, in this process: in turn, or, for
// rows booted from an image (each on its own copy, its own emulated CPU and
// folder), side by side on the host's cores. The rows come back in order.
std::vector<MatrixRow> run_matrix(const std::vector<MatrixMachine>& machines, const MatrixRun& how,
                                  ProgramLoader& loader);

// The table as text, one row a machine (each column cut to fit), as JSON
// (what was asked, with the options that replay it, and every row whole), and
// as CSV (RFC 4180: a header line, CR LF, fields quoted where they must be).
std::string matrix_table(const std::vector<MatrixRow>& rows);
std::string matrix_json(const std::vector<MatrixRow>& rows, const MatrixRun& how);
std::string matrix_csv(const std::vector<MatrixRow>& rows);

}  // namespace machine
