// SPDX-License-Identifier: MIT
// CENTRIO.EXE's start-up on the emulated 386: the data the program keeps
// uninitialised starts at zero whatever an earlier program left in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cpu/x86.h"
#include "dos/process.h"
#include "pc/boot.h"
#include "pc/dos_files.h"
#include "profiles/profiles.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

constexpr std::uint32_t kStackSize = 0x1000;  // the program's own 4 KiB stack

std::uint16_t header_word(std::span<const std::uint8_t> exe, std::size_t at) {
    return static_cast<std::uint16_t>(exe[at] | exe[at + 1] << 8);
}

// The program's 64 KiB segment, from its PSP, after it showed its first
// screen and was left with Esc, the memory it was loaded into first filled
// with `earlier`.
std::vector<std::uint8_t> segment_after_a_run(std::uint8_t earlier) {
    TestMachine tm;
    machine::Machine& m = tm.pc();
    machine::power_on(m, *machine::find_profile("y2k-ready"),
                      machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}},
                      machine::Speed::virtual_time);
    const auto exe = machine::centrio_exe_file();
    tm.put_file("CENTRIO.EXE", std::string(exe.begin(), exe.end()));
    const std::uint32_t first = machine::linear(machine::kFirstProgramSegment, 0);
    std::fill(m.memory.ram.begin() + first, m.memory.ram.end(), earlier);
    tm.type("esc");
    machine::cpu::X86ProgramLoader loader;
    machine::ProgramRun run = loader.run(m, {"A:\\CENTRIO.EXE"});
    EXPECT_EQ(run.end, machine::RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(run.exit_status, 81);  // quit

    std::uint16_t psp = machine::kFirstProgramSegment;
    while (m.memory.ram[machine::linear(psp, 0)] != 0xCD || m.memory.ram[machine::linear(psp, 1)] != 0x20) ++psp;
    auto from = m.memory.ram.begin() + machine::linear(psp, 0);
    return {from, from + 0x10000};
}

TEST(Startup, UninitialisedDataStartsAtZeroOverAnEarlierProgramsBytes) {
    const auto exe = machine::centrio_exe_file();
    // From the MZ header: the image follows the PSP, and the stack ends where
    // SP starts (SS is the load segment, 100h past the PSP).
    const std::uint32_t image_end = 0x100 + static_cast<std::uint32_t>(exe.size()) - 32;
    const std::uint32_t stack_top = 0x100 + header_word(exe, 16);
    // The data starts on a double word; up to 16 bytes of padding below the stack.
    const std::uint32_t data_from = (image_end + 3) / 4 * 4;
    const std::uint32_t data_to = stack_top - kStackSize - 16;
    ASSERT_LT(data_from, data_to);

    std::vector<std::uint8_t> on_zeros = segment_after_a_run(0x00);
    std::vector<std::uint8_t> on_old_bytes = segment_after_a_run(0xA5);
    for (std::uint32_t at = data_from; at < data_to; ++at)
        ASSERT_EQ(on_old_bytes[at], on_zeros[at]) << "offset " << std::hex << at << " of the program's segment";
}

}  // namespace
