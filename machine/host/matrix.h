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
#include "host/outcome.h"
#include "host/profiles.h"
#include "host/report.h"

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
    TrueTime start{};
    std::string keys = "enter,enter,enter";
    FloppyFaults faults{};
    std::filesystem::path floppy;  // a directory made afresh for each machine
};

// Runs the whole test on each machine in turn, in this process.
std::vector<MatrixRow> run_matrix(const std::vector<MatrixMachine>& machines, const MatrixRun& how, ProgramLoader& loader);

// The table as text, one row a machine, and as JSON.
std::string matrix_table(const std::vector<MatrixRow>& rows);
std::string matrix_json(const std::vector<MatrixRow>& rows, const MatrixRun& how);

}  // namespace machine
