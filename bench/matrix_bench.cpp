// SPDX-License-Identifier: MIT
// The machine table in one process: a whole test on one machine, on every
// profile, and on the cross of every chip kind, both POST behaviours, both
// century registers and the three DOS behaviours. The program runs linked
// in, in this process, as centurio-pc --matrix runs it.
#include <benchmark/benchmark.h>

#include "run/check.h"
#include "run/matrix.h"
#include "pc/process.h"
#include "program/program_image.h"
#include "bench_disk.h"

namespace {

using bench::BenchDisk;

void run_table(benchmark::State& state, const std::vector<machine::MatrixMachine>& machines) {
    BenchDisk disk;
    machine::RunRequest table;
    table.matrix = true;
    table.start = machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}} + std::chrono::hours{12};
    std::string error;
    machine::MatrixRun how{*machine::checked_run(table, std::chrono::system_clock::now(), &error), {}};
    how.row.floppy = disk.path();
    machine::LinkedProgramLoader loader(centrio_image(), {});
    for (auto _ : state) {
        std::vector<machine::MatrixRow> rows = machine::run_matrix(machines, how, loader);
        benchmark::DoNotOptimize(rows);
        if (rows.size() != machines.size()) state.SkipWithError("a machine is missing");
    }
    state.counters["machines"] = static_cast<double>(machines.size());
}

std::vector<machine::MatrixMachine> machines(const std::string& base, const std::vector<std::string>& varied) {
    std::string error;
    auto list = machine::matrix_machines(*machine::find_profile(base), {}, varied, &error);
    return list.value_or(std::vector<machine::MatrixMachine>{});
}

void WholeTestInProcess(benchmark::State& state) {
    run_table(state, {{"at-no-fix", *machine::find_profile("at-no-fix"), {}}});
}
BENCHMARK(WholeTestInProcess)->Unit(benchmark::kMillisecond);

void MatrixOfEveryProfile(benchmark::State& state) { run_table(state, machines("y2k-ready", {})); }
BENCHMARK(MatrixOfEveryProfile)->Unit(benchmark::kMillisecond);

void MatrixOfTheCross(benchmark::State& state) {
    run_table(state, machines("y2k-ready", {"chip", "post-repair", "century-register", "dos-reaches-2000",
                                            "dos-leap-2000", "dos-accepts-29feb"}));
}
BENCHMARK(MatrixOfTheCross)->Unit(benchmark::kMillisecond);

}  // namespace
