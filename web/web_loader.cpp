// SPDX-License-Identifier: MIT
#include "web_loader.h"

#include <cctype>

#include "dos/command.h"
#include "dos/process.h"
#include "hw/bus.h"

namespace machine::web {
namespace {

constexpr std::uint16_t kControllerStatus = 0x64;
constexpr std::uint8_t kInputBufferFull = 0x02;
constexpr std::uint8_t kPulseReset = 0xFE;
// Three ticks of the BIOS clock (18.2 Hz).
constexpr MachineTime kThreeTicks{3 * 54'925};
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

void restart_as_reset_com(DosMachine& m) {
    // The controller's buffer is waited on only so long, as the file's loop is.
    for (int i = 0; i < 0x10000 && (io_in(m, kControllerStatus) & kInputBufferFull); ++i) {}
    io_out(m, kControllerStatus, kPulseReset);
    const MachineTime until = now(m.clock) + kThreeTicks;
    while (m.halt == Halt::none && now(m.clock) < until) poll(m.clock);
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
