// The program linked into centurio-pc as the PC's CPU: each run of a program
// file is a child process, as a new DOS process would be, with fresh program
// state and the machine state shared with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dos/program.h"
#include "host/machine.h"

namespace machine {

// The machine state in memory that survives fork() as one shared copy.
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

// Runs the program in a child process; `while_running` is called in the
// parent about every few milliseconds until the child ends (may be empty).
ProgramRun run_program(Machine& m, ProgramEntry entry, const std::vector<std::string>& args,
                       const std::function<void()>& while_running);

// Ends the program's process once the machine halted or the program exited
// through DOS: the adapters call it after every service, so nothing of the
// program runs on after that point.
void end_program_if_done(DosMachine& m);

// CENTRIO.EXE runs as the linked-in program; RESET.COM does what its bytes
// do (the keyboard controller's reset); other files cannot run here.
class LinkedProgramLoader final : public ProgramLoader {
public:
    LinkedProgramLoader(ProgramEntry entry, std::function<void()> while_running)
        : entry_(entry), while_running_(std::move(while_running)) {}
    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override;

private:
    ProgramEntry entry_;
    std::function<void()> while_running_;
};

}  // namespace machine
