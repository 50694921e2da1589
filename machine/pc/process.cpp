// SPDX-License-Identifier: MIT
#include "pc/process.h"

#include <sys/mman.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include "dos/interrupts.h"
#include "dos/process.h"
#include "dos/break_and_critical_error.h"
#include "hw/bus.h"

namespace machine {
namespace {

// A run of the linked-in program: where it ends. The program's frames and
// the adapters' are plain data, so leaving them by a jump loses nothing.
struct LinkedRun {
    std::jmp_buf end;
};
// Per thread: the jump must land on the thread the program runs on.
thread_local LinkedRun* linked_run = nullptr;

// The program's data holds the address sanitizer's red zones between its
// variables, so it is copied past the sanitizer's checks, byte by byte.
__attribute__((no_sanitize_address)) void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) {
    volatile unsigned char* out = to;
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
}

// Copies of the arguments for main to write to. The caller keeps them, out
// of the frames a halt jumps over.
struct MainArguments {
    explicit MainArguments(const std::vector<std::string>& args) : copies(args) {
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    MainArguments(const MainArguments&) = delete;
    MainArguments& operator=(const MainArguments&) = delete;
    std::vector<std::string> copies;
    std::vector<char*> argv;
};

// What main returns ends the program through INT 21h 4Ch, as a DOS C
// library's start-up does.
void run_main(Machine& m, ProgramEntry entry, MainArguments& args) {
    int code = entry(static_cast<int>(args.copies.size()), args.argv.data());
    Registers r;
    r.ax = pair(0x4C, static_cast<std::uint8_t>(code));
    interrupt(m, 0x21, r);
}

// The thread's run, for as long as it lasts: an exception that leaves it
// must not leave a later run on this thread a run to jump to.
class CurrentRun {
public:
    explicit CurrentRun(LinkedRun& run) { linked_run = &run; }
    ~CurrentRun() { linked_run = nullptr; }
    CurrentRun(const CurrentRun&) = delete;
    CurrentRun& operator=(const CurrentRun&) = delete;
};

void enter(Machine& m, ProgramEntry entry, MainArguments& args) {
    LinkedRun run;
    CurrentRun current(run);
    if (setjmp(run.end) == 0) run_main(m, entry, args);
}

// What stops the caller stops the program: its next service call sees the
// halt and ends its run; a service waiting for a key or the clock returns at
// its next look.
void enter_beside(Machine& m, ProgramEntry entry, MainArguments& args, const std::function<void()>& while_running) {
    run_program_beside([&] { enter(m, entry, args); }, while_running,
                       [&] { std::atomic_ref<Halt>(m.halt).store(Halt::power_off); });
}

// A run's record starts with its command line, the machine's streams empty
// and no exit yet.
ProgramRun begin_run(Machine& m, const std::vector<std::string>& args) {
    ProgramRun run;
    begin_program(m, run, args, true);
    // What DOS keeps in a program's PSP to put back when it ends.
    save_exit_vectors(m, m.host_exit_vectors.data());
    clear_host_handlers(m);
    m.handler_caller = nullptr;
    return run;
}

// What the program left: its streams, how it ended and its status.
void end_run(Machine& m, ProgramRun& run) {
    end_program(m, run, {}, false);
    restore_exit_vectors(m, m.host_exit_vectors.data());
    clear_host_handlers(m);
}

std::string upper_name(const std::string& path) {
    std::size_t cut = path.find_last_of("\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

KeptProgramData::KeptProgramData(std::span<unsigned char> state) : state_(state), before_(state.size()) {
    copy_bytes(before_.data(), state_.data(), before_.size());
}

KeptProgramData::~KeptProgramData() { copy_bytes(state_.data(), before_.data(), before_.size()); }

SharedMachine::SharedMachine() {
    // Fresh pages are zero and taken only as they are first touched (most
    // never): default-initialized, the machine's memory stays as they are
    // (hw/memory.h) and the rest gets its initializers.
    void* memory = mmap(nullptr, sizeof(Machine), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the machine's memory");
    machine_ = new (memory) Machine;
}

SharedMachine::~SharedMachine() {
    machine_->~Machine();
    munmap(machine_, sizeof(Machine));
}

void end_program_if_done(DosMachine& m) {
    if (m.halt == Halt::none && !m.program_exited) return;
    if (linked_run != nullptr) std::longjmp(linked_run->end, 1);
    std::fputs("centurio-pc: the program ended outside its run\n", stderr);
    std::abort();
}

ProgramRun run_program(Machine& m, const ProgramImage& image, const std::vector<std::string>& args,
                       const std::function<void()>& while_running) {
    ProgramRun run = begin_run(m, args);
    {
        KeptProgramData kept(image.state);
        MainArguments arguments(args);
        if (while_running)
            enter_beside(m, image.entry, arguments, while_running);
        else
            enter(m, image.entry, arguments);
    }
    floppy_close_all(m.floppy);
    end_run(m, run);
    return run;
}

ProgramRun LinkedProgramLoader::run(DosMachine& m, const std::vector<std::string>& args) {
    // One linked-in program at a time: a program's own child is a file, and
    // the boot file's other programs run their own bytes too.
    if (linked_run != nullptr) return files_.run_child(m, args);
    if (upper_name(args.at(0)) != "CENTRIO.EXE") return files_.run(m, args);
    // The program stands in for the file's bytes, but DOS still loads the
    // file first and refuses one that is damaged.
    auto file = read_program_file(m.floppy, args.at(0));
    if (std::uint16_t error = file ? program_file_error(*file) : 0; error != 0) {
        ProgramRun refused;
        for (std::size_t i = 0; i < args.size(); ++i) refused.command_line.append(i ? " " : "").append(args[i]);
        refused.end = RunEnd::crashed;
        refused.load_error = error;
        return refused;
    }
    return run_program(static_cast<Machine&>(m), image_, args, while_running_);
}

}  // namespace machine
