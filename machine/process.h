// Each run of the program is a child process, as a new DOS process would be:
// fresh program state, the machine state shared with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "boot.h"
#include "machine.h"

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

}  // namespace machine
