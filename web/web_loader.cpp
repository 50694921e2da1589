// SPDX-License-Identifier: MIT
#include "web_loader.h"

#include <cctype>

#include "cpu/x86.h"
#include "dos/command.h"
#include "dos/process.h"
#include "hw/bus.h"

namespace machine::web {
namespace {

constexpr std::uint16_t kControllerStatus = 0x64;
constexpr std::uint8_t kInputBufferFull = 0x02;
constexpr std::uint8_t kPulseReset = 0xFE;
constexpr std::uint16_t kSystemPort = 0x61;
constexpr std::uint32_t kTickCount = 0x46C;
// A LOOP on CX from 0.
constexpr unsigned kLoopCount = 0x10000;
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kNotEnoughMemory = 8;

std::string upper_name(const std::string& path) {
    std::size_t cut = path.find_last_of("\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string command_line(const std::vector<std::string>& args) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) text.append(i ? " " : "").append(args[i]);
    return text;
}

ProgramRun not_loaded(const std::vector<std::string>& args, std::uint16_t error) {
    ProgramRun refused;
    refused.command_line = command_line(args);
    refused.end = RunEnd::crashed;
    refused.load_error = error;
    return refused;
}

// The BIOS's tick count in its data area, as the file reads it.
std::uint16_t bios_ticks(const DosMachine& m) {
    return static_cast<std::uint16_t>(memory_read(m, kTickCount) | memory_read(m, kTickCount + 1) << 8);
}

// As the file's bytes do it: each wait is bounded by a count of port reads,
// so a clock that stands still only bounds it.
void restart_as_reset_com(DosMachine& m) {
    for (unsigned i = 0; i < kLoopCount && (io_in(m, kControllerStatus) & kInputBufferFull); ++i) {}
    io_out(m, kControllerStatus, kPulseReset);
    // The loop's three instructions take the 386's time beside the bus's.
    std::int64_t instruction_ns = 0;
    for (int tick = 0; tick < 3 && m.halt == Halt::none; ++tick) {
        const std::uint16_t seen = bios_ticks(m);
        for (unsigned i = 0; i < kLoopCount && m.halt == Halt::none; ++i) {
            io_in(m, kSystemPort);
            instruction_ns += 3 * cpu::kInstructionNanoseconds;
            advance(m.clock, MachineTime{instruction_ns / 1000});
            instruction_ns %= 1000;
            if (bios_ticks(m) != seen) break;
        }
    }
    // The jump to the processor's reset address.
    if (m.halt == Halt::none) m.halt = Halt::restart;
}

}  // namespace

ProgramRun WebProgramLoader::run(DosMachine& m, const std::vector<std::string>& args) {
    const std::string name = upper_name(args.at(0));
    // DOS loads the file first and refuses one that is missing or damaged,
    // whatever then stands in for its bytes.
    auto file = read_program_file(m.floppy, args.at(0));
    if (!file) return not_loaded(args, kFileNotFound);
    if (std::uint16_t error = program_file_error(*file); error != 0) return not_loaded(args, error);
    const ProgramImage* image = name == "CENTRIO.EXE" ? &centrio_ : name == "YEARSHFT.EXE" ? &yearshift_ : nullptr;
    if (image != nullptr) {
        // Both share one span of data: a second at once has no memory of its own.
        if (running_ > 0) return not_loaded(args, kNotEnoughMemory);
        ++running_;
        struct Done {
            int& n;
            ~Done() { --n; }
        } done{running_};
        return run_program(static_cast<Machine&>(m), *image, args);
    }
    if (name != "RESET.COM") return not_loaded(args, kNotEnoughMemory);
    ProgramRun run;
    StreamMarks marks = begin_program(m, run, args, running_ == 0);
    restart_as_reset_com(m);
    end_program(m, run, marks, false);
    return run;
}

}  // namespace machine::web
