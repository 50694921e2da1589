// SPDX-License-Identifier: MIT
// A whole test (both parts and the restart between them) on the virtual
// clock, with the floppy's real CENTRIO.EXE on the emulated 386 and with the
// program linked into centurio-pc.
#include <benchmark/benchmark.h>

#include "cpu/x86.h"
#include "pc/process.h"
#include "run/check.h"
#include "run/run.h"
#include "text/key_names.h"
#include "program/program_image.h"
#include "bench_disk.h"

namespace {

using bench::BenchDisk;

// The whole test on an at-no-fix PC with Enter at every prompt.
void run_whole_test(benchmark::State& state, machine::ProgramLoader& loader) {
    BenchDisk disk;
    machine::RunRequest request;
    request.machine = "at-no-fix";
    request.start = machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}};
    request.keys = machine::Given<machine::Typist>{"enter,enter,enter", {}};
    std::string error;
    machine::typist_load(request.keys->value, request.keys->text, &error);
    machine::RunSpec spec = *machine::checked_run(request, std::chrono::system_clock::now(), &error);
    spec.floppy = disk.path();
    spec.loader = &loader;
    for (auto _ : state) {
        state.PauseTiming();
        disk.fresh();
        state.ResumeTiming();
        machine::RunResult r = machine::run_pc(spec);
        state.PauseTiming();
        if (r.session.runs.size() != 2 || r.exit_status != 5) {
            state.SkipWithError("the test did not run through");
            break;
        }
        state.ResumeTiming();
    }
}

void WholeTestOnTheEmulated386(benchmark::State& state) {
    machine::cpu::X86ProgramLoader loader;
    run_whole_test(state, loader);
}
BENCHMARK(WholeTestOnTheEmulated386)->Unit(benchmark::kMillisecond);

void WholeTestLinkedIn(benchmark::State& state) {
    machine::LinkedProgramLoader loader(centrio_image(), {});
    run_whole_test(state, loader);
}
BENCHMARK(WholeTestLinkedIn)->Unit(benchmark::kMillisecond);

}  // namespace
