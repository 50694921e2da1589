#include "host/process.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

#include "dos/interrupts.h"
#include "dos/interruptions.h"
#include "hw/bus.h"

namespace machine {
namespace {

// Set in a program's child process only: ending "the program" elsewhere
// would end centurio-pc or a test runner.
bool in_program_process = false;

// A run of the program in this process: where it ends. The program's frames
// and the adapters' are plain data, so leaving them by a jump loses nothing.
struct HereRun {
    std::jmp_buf end;
};
thread_local HereRun* here_run = nullptr;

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

void enter_here(Machine& m, ProgramEntry entry, MainArguments& args) {
    HereRun run;
    here_run = &run;
    if (setjmp(run.end) == 0) run_main(m, entry, args);
    here_run = nullptr;
}

[[noreturn]] void leave(DosMachine& m) {
    floppy_close_all(m.floppy);
    _exit(0);
}

[[noreturn]] void child(Machine& m, ProgramEntry entry, const std::vector<std::string>& args) {
    // The parent owns the terminal and its clean-up; the program just ends.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
    in_program_process = true;
    attach(&m);
    MainArguments arguments(args);
    run_main(m, entry, arguments);
    leave(m);
}

// A run's record starts with its command line, the machine's streams empty
// and no exit yet.
ProgramRun begin_run(Machine& m, const std::vector<std::string>& args) {
    ProgramRun run;
    for (std::size_t i = 0; i < args.size(); ++i) run.command_line += (i ? " " : "") + args[i];
    m.out = StreamLog{};
    m.err = StreamLog{};
    m.program_exited = false;
    m.exit_status = 0;
    // What DOS keeps in a program's PSP to put back when it ends.
    save_exit_vectors(m, m.host_exit_vectors.data());
    clear_host_handlers(m);
    m.handler_caller = nullptr;
    return run;
}

// What the program left: its streams, how it ended and its status.
void end_run(Machine& m, ProgramRun& run) {
    run.out.assign(m.out.text.data(), m.out.length);
    run.err.assign(m.err.text.data(), m.err.length);
    run.end = run_end_of(m);
    run.exit_status = m.program_exited ? m.exit_status : 0;
    m.program_exited = false;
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

SharedMachine::SharedMachine(bool for_child_processes) : shared_(for_child_processes) {
    // Shared pages are populated at once (a fault at a time costs more than a
    // whole test); private ones only as they are first touched, most never.
    int flags = shared_ ? MAP_SHARED | MAP_ANONYMOUS | MAP_POPULATE : MAP_PRIVATE | MAP_ANONYMOUS;
    void* memory = mmap(nullptr, sizeof(Machine), PROT_READ | PROT_WRITE, flags, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the machine's memory");
    // Fresh pages are zero: default-initialized, the machine's memory stays
    // as they are (hw/memory.h) and the rest gets its initializers.
    machine_ = new (memory) Machine;
}

SharedMachine::~SharedMachine() {
    machine_->~Machine();
    munmap(machine_, sizeof(Machine));
}

void end_program_if_done(DosMachine& m) {
    if (m.halt == Halt::none && !m.program_exited) return;
    if (here_run != nullptr) std::longjmp(here_run->end, 1);
    if (!in_program_process) {
        std::fputs("centurio-pc: the program ended outside its own process\n", stderr);
        std::abort();
    }
    leave(m);
}

ProgramRun run_program(Machine& m, ProgramEntry entry, const std::vector<std::string>& args,
                       const std::function<void()>& while_running) {
    ProgramRun run = begin_run(m, args);
    m.floppy.host_fds.fill(-1);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start the program's process");
    if (pid == 0) child(m, entry, args);

    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, while_running ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("lost the program's process");
        if (done == 0) {
            try {
                while_running();
            } catch (...) {
                // Whoever stops the run stops the program with it.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    end_run(m, run);
    if (WIFSIGNALED(status) || WEXITSTATUS(status) != 0) {
        run.end = RunEnd::crashed;
        run.exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    return run;
}

ProgramRun run_program_here(Machine& m, const ProgramImage& image, const std::vector<std::string>& args) {
    ProgramRun run = begin_run(m, args);
    std::vector<unsigned char> before(image.state.size());
    copy_bytes(before.data(), image.state.data(), before.size());

    MainArguments arguments(args);
    enter_here(m, image.entry, arguments);

    floppy_close_all(m.floppy);
    copy_bytes(image.state.data(), before.data(), before.size());
    end_run(m, run);
    return run;
}

ProgramRun LinkedProgramLoader::run(DosMachine& m, const std::vector<std::string>& args) {
    std::string name = upper_name(args.at(0));
    if (name == "RESET.COM") {
        io_out(m, kKeyboardControllerPort, kPulseResetCommand);
        // Where the controller ignores the command, the jump to FFFF:0000 restarts the PC.
        if (m.halt == Halt::none) m.halt = Halt::restart;
        ProgramRun run;
        run.command_line = args[0];
        run.end = run_end_of(m);
        return run;
    }
    // One program at a time: a program's own child cannot be a second linked-in one.
    if (name != "CENTRIO.EXE" || in_program_process || here_run != nullptr) {
        ProgramRun run;
        run.command_line = args[0];
        run.end = RunEnd::crashed;
        return run;
    }
    if (!while_running_ && !image_.state.empty()) return run_program_here(static_cast<Machine&>(m), image_, args);
    return run_program(static_cast<Machine&>(m), image_.entry, args, while_running_);
}

}  // namespace machine
