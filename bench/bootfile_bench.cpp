// SPDX-License-Identifier: MIT
// What rewriting a large boot file costs: the first part arms a megabyte of
// AUTOEXEC.BAT (a backup copy and a rebuild, 128 bytes a DOS call each).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bios/bios.h"
#include "files/bootfile.h"
#include "pc/machine.h"
#include "results.h"
#include "bench_disk.h"

namespace {

namespace fs = std::filesystem;

// Both halves are filled with whole lines until the size is reached, so the text ends at most one
// line past 1 MB. The Centurio block sits in the middle, with about 512 KB of other lines on each
// side of it.
std::string megabyte_boot_file() {
    std::string text = "@ECHO OFF\r\n";
    while (text.size() < 512 * 1024) text += "REM a line of the user's own, as long as many are\r\n";
    text += "REM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Starting Centurio...  \r\nCENTRIO  \r\n"
            "REM ----- End of Centurio -----\r\n";
    while (text.size() < 1024 * 1024) text += "ECHO after the block, where most lines would be\r\n";
    return text;
}

void MegabyteBootFileArmed(benchmark::State& state) {
    const std::string text = megabyte_boot_file();
    // Declared before the machine, so the directory is removed only after the machine is
    // destroyed.
    const bench::BenchDisk disk;
    const fs::path& floppy = disk.path();
    auto pc = std::make_unique<machine::Machine>();
    machine::bios_install_rom(*pc);
    machine::floppy_attach(pc->floppy, floppy);
    machine::attach(pc.get());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(floppy / "AUTOEXEC.BAK");
        // Each pass needs the same starting file and no backup from the pass before. The temporary
        // stream closes at the end of this statement, so the file is complete before timing
        // resumes.
        std::ofstream(floppy / "AUTOEXEC.BAT", std::ios::binary) << text;
        state.ResumeTiming();
        if (ArmAuto(ResultsFromByte('@')) != 0) state.SkipWithError("the boot file was not armed");
    }
    machine::floppy_close_all(pc->floppy);
    machine::attach(nullptr);
}
BENCHMARK(MegabyteBootFileArmed)->Unit(benchmark::kMillisecond);

}  // namespace
