// The program linked into centurio-pc as the PC's CPU. Each run of a program
// file starts from fresh program state, as a new DOS process would: either in
// a child process sharing the machine state, or in this process with the
// program's own data put back afterwards.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dos/program.h"
#include "host/machine.h"

namespace machine {

// The machine state in memory that survives fork() as one shared copy; or,
// for a machine whose programs all run in this process, in memory of its own.
class SharedMachine {
public:
    explicit SharedMachine(bool for_child_processes = true);
    ~SharedMachine();
    SharedMachine(const SharedMachine&) = delete;
    SharedMachine& operator=(const SharedMachine&) = delete;
    Machine& get() { return *machine_; }

private:
    Machine* machine_;
    bool shared_;
};

using ProgramEntry = int (*)(int argc, char* argv[]);

// The program as linked in: its entry and the span of its own data (every
// global of it), which the linker keeps in one place for this.
struct ProgramImage {
    ProgramImage(ProgramEntry e = nullptr, std::span<unsigned char> s = {}) : entry(e), state(s) {}
    ProgramEntry entry;
    std::span<unsigned char> state;
};

// Runs the program in a child process; `while_running` is called in the
// parent about every few milliseconds until the child ends (may be empty).
ProgramRun run_program(Machine& m, ProgramEntry entry, const std::vector<std::string>& args,
                       const std::function<void()>& while_running);
// Runs the program in this process, on this thread: a process costs more than
// a whole test. Its data is as before the run afterwards, so the next run
// starts as fresh as a child process would.
ProgramRun run_program_here(Machine& m, const ProgramImage& image, const std::vector<std::string>& args);

// Ends the program's process (or its run here) once the machine halted or the
// program exited through DOS: the adapters call it after every service, so
// nothing of the program runs on after that point.
void end_program_if_done(DosMachine& m);

// CENTRIO.EXE runs as the linked-in program; RESET.COM does what its bytes
// do (the keyboard controller's reset, then the jump to the reset address);
// other files cannot run here.
// With nothing to do beside the program and its data known, it runs in this
// process; otherwise in a child process.
class LinkedProgramLoader final : public ProgramLoader {
public:
    LinkedProgramLoader(ProgramImage image, std::function<void()> while_running)
        : image_(image), while_running_(std::move(while_running)) {}
    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override;

private:
    ProgramImage image_;
    std::function<void()> while_running_;
};

}  // namespace machine
