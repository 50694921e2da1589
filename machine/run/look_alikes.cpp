// SPDX-License-Identifier: MIT
#include "run/look_alikes.h"

#include <algorithm>
#include <random>
#include <unistd.h>

#include "pc/test_disk.h"
#include "run/check.h"
#include "run/matrix.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// The table's disk, gone with the runs.
class ScratchDisk {
public:
    // The process id and a random number keep the folders of runs side by side apart. A failure to
    // create the folder is kept in ec_, which machine_rows tests before it uses the disk.
    ScratchDisk() {
        std::random_device rd;
        path_ = temporary_disk_root() /
                (std::string("centurio-look-alikes-") + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(path_, ec_);
    }
    // The error_code overload is used so that a file that cannot be removed does not throw from
    // the destructor.
    ~ScratchDisk() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;
    const fs::path& path() const { return path_; }
    const std::error_code& error() const { return ec_; }

private:
    fs::path path_;
    std::error_code ec_;
};

// A look without a branch here, a blank one included, becomes '-', which can never equal a Pass,
// Fail or N/A in look_alikes.
char letter_of(const std::string& look) {
    if (look == "pass") return 'P';
    if (look == "fail") return 'F';
    if (look == "n/a") return 'N';
    if (look == "testing") return 'T';
    return '-';
}

}  // namespace

std::optional<std::vector<MachineRows>> machine_rows(ProgramImage program, std::chrono::system_clock::time_point now,
                                                     std::string* error) {
    RunRequest request;
    request.matrix = true;
    request.cpu = RunCpu::host;
    // A day of 1999 for every machine: today's date would have a chip that
    // ignores writes refuse the test, which the PC of a log line did not.
    using namespace std::chrono;
    request.start = TrueTime(sys_days(year(1999) / June / 15) + hours(10));
    std::optional<RunSpec> row = checked_run(request, now, error);
    if (!row) return std::nullopt;
    // With no keys varied, matrix_machines takes every profile and leaves the base unused. This
    // comes before `*row` is moved into `how`.
    auto machines = matrix_machines(row->profile, {}, {}, error);
    if (!machines) return std::nullopt;
    ScratchDisk disk;
    if (disk.error()) {
        *error = std::string("cannot make a disk for the machines' runs in '") + disk.path().string() +
                 "': " + disk.error().message();
        return std::nullopt;
    }
    MatrixRun how{std::move(*row), {}};
    how.row.floppy = disk.path();
    std::unique_ptr<ProgramLoader> loader = program_loader(RunCpu::host, program, {});
    std::vector<MachineRows> rows;
    for (const MatrixRow& r : run_matrix(*machines, how, *loader)) {
        // Starts as seven dashes so that a short grid still gives seven letters; look_alikes
        // indexes this string by the line's seven rows.
        std::string letters(7, '-');
        for (std::size_t i = 0; i < r.outcome.grid.size() && i < letters.size(); ++i)
            letters[i] = letter_of(r.outcome.grid[i].look);
        rows.push_back({r.machine.name, letters});
    }
    return rows;
}

std::vector<std::string> look_alikes(const LogLine& line, const std::vector<MachineRows>& machines) {
    std::vector<std::string> names;
    // With no verdict to compare, every machine would match, so none is named.
    if (std::none_of(line.rows.begin(), line.rows.end(), judged_row)) return names;
    for (const MachineRows& m : machines) {
        bool same = true;
        // Rows the line's PC did not judge are passed over: PF----- matches every machine whose
        // letters begin with PF, whatever the other five are.
        for (std::size_t i = 0; i < line.rows.size(); ++i)
            if (judged_row(line.rows[i]) && m.rows[i] != line.rows[i]) same = false;
        if (same) names.push_back(m.name);
    }
    return names;
}

}  // namespace machine
