/*
 * Runs the program in a forked child and turns the way it ended into a ProgramRun. The Machine
 * lives in a shared mapping, so what the child writes to its logs and floppy state is there for
 * the parent after the child is gone. A halt is thrown as HaltSignal inside the child, leaves as a
 * reserved exit code and is decoded by run_program.
 */
#include "process.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <stdexcept>
#include <thread>

namespace machine {
namespace {

// Exit codes a child uses for the ways a program ends without returning.
constexpr int kRestartCode = 100;
constexpr int kKeysExhaustedCode = 101;

[[noreturn]] void child(Machine& m, ProgramEntry entry, const std::vector<std::string>& args) {
    // The parent owns the terminal and its clean-up; the program just ends.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
    attach(&m);
    // The entry takes writable char pointers, so argv points into these copies, which must outlive
    // the call.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = 0;
    try {
        // Only the low byte can pass through an exit status: 256 becomes 0.
        code = entry(static_cast<int>(copies.size()), argv.data()) & 0xFF;
    } catch (const HaltSignal& halt) {
        code = halt.reason == Halt::restart ? kRestartCode : kKeysExhaustedCode;
    }
    floppy_close_all(m.floppy);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or print twice.
    _exit(code);
}

}  // namespace

SharedMachine::SharedMachine() {
    void* memory = mmap(nullptr, sizeof(Machine), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the machine's memory");
    machine_ = new (memory) Machine{};
}

SharedMachine::~SharedMachine() {
    machine_->~Machine();
    munmap(machine_, sizeof(Machine));
}

ProgramRun run_program(Machine& m, ProgramEntry entry, const std::vector<std::string>& args,
                       const std::function<void()>& while_running) {
    ProgramRun run;
    for (std::size_t i = 0; i < args.size(); ++i) run.command_line += (i ? " " : "") + args[i];
    m.out = StreamLog{};
    m.err = StreamLog{};
    m.floppy.host_fds.fill(-1);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start the program's process");
    if (pid == 0) child(m, entry, args);

    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, while_running ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("lost the program's process");
        // Zero comes only with WNOHANG, hence only when while_running is set. An interrupted wait
        // falls through and is tried again.
        if (done == 0) {
            try {
                while_running();
            } catch (...) {
                // Whoever stops the run stops the program with it.
                kill(pid, SIGKILL);
                // Reaps the killed child, so that no zombie is left when the exception goes on.
                waitpid(pid, &status, 0);
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    run.out.assign(m.out.text.data(), m.out.length);
    run.err.assign(m.err.text.data(), m.err.length);
    if (WIFSIGNALED(status)) {
        run.end = RunEnd::crashed;
        // The shell's convention: SIGSEGV, signal 11, gives 139.
        run.exit_status = 128 + WTERMSIG(status);
    } else if (WEXITSTATUS(status) == kRestartCode) {
        run.end = RunEnd::restart;
    } else if (WEXITSTATUS(status) == kKeysExhaustedCode) {
        run.end = RunEnd::keys_exhausted;
    } else {
        run.exit_status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace machine
