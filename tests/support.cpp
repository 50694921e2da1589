// SPDX-License-Identifier: MIT
#include "support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "host_file.h"
#include "text/key_names.h"
#include "program/program_image.h"

namespace testing_support {

namespace {

// Adapts a Launcher to the loader interface DOS calls, so a test's function stands in for each
// program the boot file starts.
class LauncherLoader final : public machine::ProgramLoader {
public:
    // Keeps only a reference, so the launcher must outlive this loader.
    explicit LauncherLoader(const Launcher& launch) : launch_(launch) {}
    // A launcher reports how its program ended; the machine keeps it as a halt.
    machine::ProgramRun run(machine::DosMachine& m, const std::vector<std::string>& args) override {
        // The downcast holds only while the DosMachine passed in is part of a full
        // machine::Machine, as it is when run_boots installs this loader.
        machine::ProgramRun run = launch_(static_cast<machine::Machine&>(m), args);
        // A halt already set on the machine wins; the run's end fills in only when there is none.
        if (m.halt == machine::Halt::none && run.end == machine::RunEnd::restart) m.halt = machine::Halt::restart;
        if (m.halt == machine::Halt::none && run.end == machine::RunEnd::keys_exhausted)
            m.halt = machine::Halt::keys_exhausted;
        return run;
    }

private:
    const Launcher& launch_;
};

}  // namespace

void post(machine::Machine& m) { machine::boot_to_dos(m); }

machine::Session run_boots(machine::Machine& m, const Launcher& launch, int max_boots) {
    LauncherLoader loader(launch);
    // The loader installed here is a local, so the earlier pointer goes back before returning, or
    // the machine would keep one to a dead object.
    machine::ProgramLoader* before = m.loader;
    m.loader = &loader;
    machine::Session session = machine::boot_until_done(m, max_boots);
    m.loader = before;
    return session;
}

// Members initialise in the order they are declared: machine_ points into shared_, which must
// exist first. program_data_ comes before both, so it is destroyed after them.
TestMachine::TestMachine()
    : program_data_(centrio_image().state),
      shared_(std::make_unique<machine::SharedMachine>()),
      machine_(&shared_->get()) {
    machine::bios_install_rom(*machine_);
    std::random_device rd;
    // Two random numbers in the name keep test processes running at once out of each other's
    // floppy directory.
    floppy_ = std::filesystem::temp_directory_path() / ("centurio-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(floppy_);
    machine::floppy_attach(machine_->floppy, floppy_);
    machine_->keyboard.scripted = true;
    machine::attach(machine_);
}

TestMachine::~TestMachine() {
    machine::floppy_close_all(machine_->floppy);
    machine::attach(nullptr);
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(floppy_, ec);
}

void TestMachine::put_file(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the caller goes on.
    std::ofstream(floppy_ / name, std::ios::binary) << bytes;
}

std::string TestMachine::file(const std::string& name) const { return slurp(floppy_ / name); }

bool TestMachine::has_file(const std::string& name) const { return std::filesystem::exists(floppy_ / name); }

std::string TestMachine::row(int row_from_1) const {
    std::string text;
    for (int x = 0; x < machine::kColumns; ++x)
        text += static_cast<char>(machine::cell_at(machine_->video.cells, x, row_from_1 - 1).character);
    return text;
}

std::string TestMachine::dos_row(int row_from_1) const {
    // Zero means no greeting found. With the greeting on row 5, dos_row(1) reads row 6; without
    // one, it reads row 1.
    int greeting = 0;
    for (int r = 1; r <= machine::kRows && greeting == 0; ++r)
        if (row(r).starts_with("CentDOS ")) greeting = r;
    return row(greeting + row_from_1);
}

machine::Cell TestMachine::cell(int column_from_1, int row_from_1) const {
    return machine::cell_at(machine_->video.cells, column_from_1 - 1, row_from_1 - 1);
}

void TestMachine::set_dos(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    machine::dos_start(machine_->dos_clock, {year, month, day}, {hour, minute, second, hundredths},
                       machine::now(machine_->clock));
}

namespace {
// A plain function pointer cannot carry captures, so run_as_program leaves the code here for
// run_program_code to call.
std::function<void()> program_code;
int run_program_code(int, char*[]) {
    program_code();
    return 0;
}
}  // namespace

machine::ProgramRun TestMachine::run_as_program(const std::function<void()>& code) {
    program_code = code;
    // The program's own data put back afterwards, so the next test starts fresh.
    return machine::run_program(*machine_, {&run_program_code, centrio_image().state}, {"A:\\TEST.EXE"});
}

void TestMachine::type(const std::string& keys) {
    std::string bad;
    machine::typist_load(machine_->keyboard.typist, keys, &bad);
}

}  // namespace testing_support
