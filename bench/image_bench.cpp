// SPDX-License-Identifier: MIT
// The floppy image booted on the emulated 386 (--image): one whole test on
// at-no-fix, its own DOS and CENTRIO.EXE both emulated, and the machine
// table from the image over every profile. The build's centurio.img is
// booted from a fresh copy each time.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_disk.h"
#include "run/check.h"
#include "run/matrix.h"
#include "run/run.h"
#include "text/key_names.h"

namespace {

namespace fs = std::filesystem;
using bench::BenchDisk;

const fs::path kImage = CENTURIO_FLOPPY_IMAGE;

// The part both benchmarks share: a start on 15 June 1999 and three Enter keys, parsed from their
// text by typist_load. The caller adds the image and either one machine or the whole table.
machine::RunRequest image_request() {
    machine::RunRequest request;
    request.start = machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}};
    request.keys = machine::Given<machine::Typist>{"enter,enter,enter", {}};
    std::string error;
    machine::typist_load(request.keys->value, request.keys->text, &error);
    return request;
}

void WholeTestFromTheImage(benchmark::State& state) {
    if (!fs::exists(kImage)) return state.SkipWithError("no centurio.img: build the floppy_image target");
    BenchDisk disk;
    // The copy lies beside the directory, not in it: a directory centurio-bench-7 gives
    // centurio-bench-7.img. So disk.fresh() does not delete it, and neither does the destructor of
    // disk.
    const fs::path image = disk.path().string() + ".img";
    machine::RunRequest request = image_request();
    request.machine = "at-no-fix";
    request.image = image.string();
    std::string error;
    machine::RunSpec spec = *machine::checked_run(request, std::chrono::system_clock::now(), &error);
    spec.floppy = disk.path();
    for (auto _ : state) {
        state.PauseTiming();
        disk.fresh();
        // From the second pass on the last copy is still there, and without overwrite_existing
        // copy_file would throw.
        fs::copy_file(kImage, image, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        machine::RunResult r = machine::run_pc(spec);
        state.PauseTiming();
        // A full test leaves two runs in the session, one on each side of the restart, and exit
        // status 5. The check is made with the timer stopped.
        if (r.session.runs.size() != 2 || r.exit_status != 5) {
            state.SkipWithError("the test did not run through");
            break;
        }
        // The timer must be running again here, as the next pass begins by pausing it.
        state.ResumeTiming();
    }
    fs::remove(image);
}
BENCHMARK(WholeTestFromTheImage)->Unit(benchmark::kMillisecond);

// Every profile, each machine from its own copy of the image.
void MatrixFromTheImage(benchmark::State& state) {
    if (!fs::exists(kImage)) return state.SkipWithError("no centurio.img: build the floppy_image target");
    BenchDisk disk;
    machine::RunRequest table = image_request();
    table.matrix = true;
    table.image = kImage.string();
    std::string error;
    machine::MatrixRun how{*machine::checked_run(table, std::chrono::system_clock::now(), &error), {}};
    how.row.floppy = disk.path();
    // With nothing named to vary, the table is the plain list of profiles.
    auto machines = machine::matrix_machines(*machine::find_profile("y2k-ready"), {}, {}, &error);
    if (!machines) return state.SkipWithError("no machine table");
    // Made once outside the timed loop and used for every machine.
    std::unique_ptr<machine::ProgramLoader> loader = machine::program_loader(machine::RunCpu::x86, {}, {});
    for (auto _ : state) {
        std::vector<machine::MatrixRow> rows = machine::run_matrix(*machines, how, *loader);
        benchmark::DoNotOptimize(rows);
        // One row is due for each machine, so a shorter table is an error and not a faster result.
        if (rows.size() != machines->size()) state.SkipWithError("a machine is missing");
    }
    state.counters["machines"] = static_cast<double>(machines->size());
}
// Fixed at one pass, so the library does not repeat the whole table to fill its minimum time.
BENCHMARK(MatrixFromTheImage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
