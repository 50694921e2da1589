// A whole test (both parts and the restart between them) on the virtual
// clock, with the floppy's real CENTRIO.EXE on the emulated 386 and with the
// program linked into centurio-pc.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "centrio.h"
#include "cpu/x86.h"
#include "dos/command.h"
#include "host/boot.h"
#include "host/process.h"
#include "host/test_disk.h"

namespace {

namespace fs = std::filesystem;

// A machine powered on with a fresh test disk and Enter at every prompt.
class FreshPc {
public:
    FreshPc() {
        std::random_device rd;
        floppy_ = fs::temp_directory_path() / ("centurio-bench-" + std::to_string(rd()));
        machine::prepare_test_disk(floppy_);
        machine::Machine& m = shared_.get();
        machine::power_on(m, *machine::find_profile("at-no-fix"), machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}},
                          machine::Speed::virtual_time);
        machine::floppy_attach(m.floppy, floppy_);
        machine::typist_load(m.keyboard.typist, "enter,enter,enter", nullptr);
        m.keyboard.scripted = true;
        machine::attach(&m);
    }
    ~FreshPc() {
        machine::attach(nullptr);
        std::error_code ec;
        fs::remove_all(floppy_, ec);
    }
    machine::Machine& get() { return shared_.get(); }

private:
    machine::SharedMachine shared_;
    fs::path floppy_;
};

void run_whole_test(benchmark::State& state, machine::ProgramLoader& loader) {
    for (auto _ : state) {
        state.PauseTiming();
        auto pc = std::make_unique<FreshPc>();
        pc->get().loader = &loader;
        state.ResumeTiming();
        machine::Session s = machine::boot_until_done(pc->get());
        state.PauseTiming();
        if (s.runs.size() != 2 || s.runs[1].exit_status != 5) state.SkipWithError("the test did not run through");
        pc.reset();
        state.ResumeTiming();
    }
}

void WholeTestOnTheEmulated386(benchmark::State& state) {
    machine::cpu::X86ProgramLoader loader;
    run_whole_test(state, loader);
}
BENCHMARK(WholeTestOnTheEmulated386)->Unit(benchmark::kMillisecond);

void WholeTestLinkedIn(benchmark::State& state) {
    machine::LinkedProgramLoader loader(&CentrioMain, {});
    run_whole_test(state, loader);
}
BENCHMARK(WholeTestLinkedIn)->Unit(benchmark::kMillisecond);

}  // namespace
