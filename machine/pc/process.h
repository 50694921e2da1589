// SPDX-License-Identifier: MIT
// The program linked into centurio-pc as the PC's CPU. Each run of a program
// file starts from fresh program state, as a new DOS process would: the
// program's own data is put back after each run.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cpu/x86.h"
#include "dos/program.h"
#include "pc/machine.h"

namespace machine {

// The machine state, in fresh pages of its own; shared by the thread that
// runs the program and the one that shows the screen.
class SharedMachine {
public:
    SharedMachine();
    ~SharedMachine();
    SharedMachine(const SharedMachine&) = delete;
    SharedMachine& operator=(const SharedMachine&) = delete;
    Machine& get() { return *machine_; }

private:
    Machine* machine_;
};

using ProgramEntry = int (*)(int argc, char* argv[]);

// The program as linked in: its entry and the span of its own data (every
// global of it), which the linker keeps in one place for this; and an entry
// that draws a line of its log as its own screens showed it (args: the
// results character in hex, the seven row letters, the status).
struct ProgramImage {
    ProgramImage(ProgramEntry e = nullptr, std::span<unsigned char> s = {}, ProgramEntry l = nullptr)
        : entry(e), state(s), log_screens(l) {}
    ProgramEntry entry;
    std::span<unsigned char> state;
    ProgramEntry log_screens;
};

// The program's data as it was when this was made, put back when it goes,
// however that is: an exception that stops the program (its caller's, or
// one from within) must not leave the next run what this one wrote.
class KeptProgramData {
public:
    explicit KeptProgramData(std::span<unsigned char> state);
    ~KeptProgramData();
    KeptProgramData(const KeptProgramData&) = delete;
    KeptProgramData& operator=(const KeptProgramData&) = delete;

private:
    std::span<unsigned char> state_;
    std::vector<unsigned char> before_;
};

// Runs the program in this process; its data is as before the run
// afterwards, however the run ends (an exception from `while_running`
// included), so the next run starts as fresh as a new DOS process. With
// `while_running`, the program runs on a thread of its own and
// `while_running` is called on this one about every 10 ms until it ends; an
// exception from it stops the program and leaves the run.
ProgramRun run_program(Machine& m, const ProgramImage& image, const std::vector<std::string>& args,
                       const std::function<void()>& while_running = {});

// Ends the program's run once the machine halted or the program exited
// through DOS: the adapters call it after every service, so nothing of the
// program runs on after that point.
void end_program_if_done(DosMachine& m);

// CENTRIO.EXE runs as the linked-in program; every other program file
// (RESET.COM) runs its own bytes on the emulated CPU, so that what the file
// does, a halt or a hang included, is what happens on both CPUs.
class LinkedProgramLoader final : public ProgramLoader {
public:
    LinkedProgramLoader(ProgramImage image, std::function<void()> while_running)
        : image_(image), while_running_(std::move(while_running)) {}
    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override;
    std::string crash_message() const override { return files_.crash_message(); }

private:
    ProgramImage image_;
    std::function<void()> while_running_;
    cpu::X86ProgramLoader files_;
};

}  // namespace machine
