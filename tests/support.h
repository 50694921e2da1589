// SPDX-License-Identifier: MIT
// The simulated PC as a test fixture: a fresh machine with a floppy in a
// temporary directory, attached for the program's platform services.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pc/process.h"
#include "bios/bios.h"
#include "dos/command.h"

#include <functional>
#include <vector>

namespace testing_support {

// Runs each program the boot file starts in place of a CPU.
using Launcher = std::function<machine::ProgramRun(machine::Machine&, const std::vector<std::string>& args)>;

// Fits a display of that adapter (80x25 on a colour one).
inline void fit_adapter(machine::Video& v, machine::Adapter a) {
    v.config.display = a == machine::Adapter::mono ? machine::Display::mono : machine::Display::colour;
}

// What every boot does before the boot file (the BIOS self test and its
// repairs, the century fix when installed, DOS's clock from the chip).
void post(machine::Machine& m);
// Boots until the boot file ends without a restart (or max_boots is
// reached), the launcher running every program DOS loads.
machine::Session run_boots(machine::Machine& m, const Launcher& launch, int max_boots = 32);

class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    machine::Machine& pc() { return *machine_; }
    const std::filesystem::path& floppy_dir() const { return floppy_; }

    // Host file helpers on the floppy directory.
    void put_file(const std::string& name, const std::string& bytes);
    std::string file(const std::string& name) const;
    bool has_file(const std::string& name) const;

    // The 25 screen rows as text (CP437 bytes) and one row.
    std::string row(int row_from_1) const;
    // Row n of what DOS wrote after its greeting at boot (below the POST's
    // lines); the screen's own row n when there is no greeting.
    std::string dos_row(int row_from_1) const;
    machine::Cell cell(int column_from_1, int row_from_1) const;
    // Sets the DOS clock (and nothing else) to a date and time.
    void set_dos(int year, int month, int day, int hour, int minute, int second, int hundredths);
    // Keys the program will find in the queue, then the script runs out.
    void type(const std::string& keys);

    // Runs program code in a program process of its own, as the PC runs a
    // program, so that a halt ends it as it ends a real run.
    machine::ProgramRun run_as_program(const std::function<void()>& code);

private:
    // Tests call the program's code on this machine outside any run as well:
    // what that leaves in the program's data goes with the machine, so the
    // next test's calls and runs find none of it.
    machine::KeptProgramData program_data_;
    // Shared, so that a program process's changes are seen here.
    std::unique_ptr<machine::SharedMachine> shared_;
    machine::Machine* machine_;
    std::filesystem::path floppy_;
};

}  // namespace testing_support
