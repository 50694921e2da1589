/*
 * Runs the simulated PC from the command line: options are parsed and checked, output files are
 * opened, and only then does a machine start. The --matrix path goes through many machines, while
 * run drives one, either at a terminal behind a front or from a key script. Both begin with
 * resolve, which turns option text into a profile, faults and a request. In run the machine must
 * be attached before the signal handlers go in and detached after they are gone, because the
 * handler acts on the current machine.
 */
#include "host/cli/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

#include "cpu/x86.h"
#include "host/boot.h"
#include "host/cli/front.h"
#include "host/cli/options.h"
#include "host/floppy_fault.h"
#include "host/matrix.h"
#include "host/outcome.h"
#include "host/pc_state.h"
#include "host/process.h"
#include "host/profiles.h"
#include "host/report.h"
#include "host/snapshot.h"
#include "host/test_disk.h"
#include "host/trace.h"
#include "host/version.h"

namespace {

using namespace machine;
namespace fs = std::filesystem;

// Statuses this code picks itself; a run that gets through to its end takes its status from
// exit_status_of instead, unless the report cannot be written.
constexpr int kUsage = 64;
constexpr int kCannotStart = 66;
constexpr int kCannotWrite = 73;
constexpr int kInterrupted = 130;

int fail(int status, const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n";
    return status;
}

int usage_error(const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n" << cli::kTryHelp << "\n";
    return kUsage;
}

void list_machines() {
    std::cout << "Machines (--machine NAME):\n";
    for (const Profile& p : profiles()) std::cout << "  " << p.name << "\n      " << p.models << "\n      " << describe(p) << "\n";
    std::cout << "\nKeys of --set KEY=VALUE:\n";
    for (const ProfileKey& k : profile_keys()) std::cout << "  " << k.key << "=" << k.values << "  " << k.meaning << "\n";
}

// A temporary test disk that goes away with the run.
class TemporaryDisk {
public:
    // Only the name is chosen here; the directory is not created. The process id and a random
    // number keep runs at the same time apart.
    TemporaryDisk() {
        std::random_device rd;
        path_ = temporary_disk_root() / ("centurio-floppy-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    }
    // The error code keeps remove_all from throwing out of a destructor. A directory that was
    // never created, as in a run with --floppy, is no error.
    ~TemporaryDisk() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time, perhaps while the other is still in
    // use.
    TemporaryDisk(const TemporaryDisk&) = delete;
    TemporaryDisk& operator=(const TemporaryDisk&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file written at the end of the run, opened before the machine starts so
// that a path that cannot be written stops nothing half-way. "-" is one of
// the standard streams.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Only a descriptor that open made is closed; the standard streams stay open for the rest of
    // the process.
    ~OutputFile() {
        if (owned_) ::close(fd_);
    }
    // False, with errno set, when the path cannot be written.
    bool open(const std::string& path, int standard_fd) {
        if (path == "-") {
            fd_ = standard_fd;
            return true;
        }
        // An existing file is emptied at once, so a run that fails later leaves it empty rather
        // than with old content.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        owned_ = fd_ >= 0;
        return owned_;
    }
    int fd() const { return fd_; }
    // A single write may take only part of the text, so the loop goes on from where the last one
    // stopped. A signal before any byte is written means another try; a return of zero counts as
    // failure, since it could otherwise loop for ever.
    bool write(const std::string& text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    bool owned_ = false;
};

// Earlier snapshots in the directory were ours if they are named as ours:
// NNN.txt, NNN.attr and NNN.png. They go, so that runs never mix.
std::optional<std::string> prepare_snapshot_directory(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error from creating is not looked at: what counts is whether a directory is there now,
    // made just now or before.
    if (!fs::is_directory(dir, ec)) return "cannot make the snapshot directory '" + dir + "'";
    // Making and removing entries in a directory needs both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "cannot write in the snapshot directory '" + dir + "'";
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string stem = entry.path().stem().string();
        const std::string ext = entry.path().extension().string();
        // 007.png and 1000.txt count as numbered, while 12.png is too short and 007a.txt has a
        // letter, so those two stay.
        bool numbered = stem.size() >= 3 && stem.find_first_not_of("0123456789") == std::string::npos;
        if (numbered && (ext == ".txt" || ext == ".attr" || ext == ".png") && entry.is_regular_file(ec))
            fs::remove(entry.path(), ec);
    }
    return std::nullopt;
}

// The type a signal handler may write; run reads it once the boot loop has returned.
volatile std::sig_atomic_t scripted_stop = 0;

// Ctrl-C in a scripted run: the machine stops at the program's next service
// call as at a halt, and the run ends with what it has.
extern "C" void stop_scripted_run(int) {
    scripted_stop = 1;
    // This reaches the machine through current(), so the handler may be installed only while one
    // is attached.
    current().halt = Halt::power_off;
}

// The sign becomes a word: -1.5 gives "1.50 s behind the true time", and zero reads as 0.00 s
// ahead.
std::string error_text(double seconds) {
    char text[96];
    if (seconds < 0) std::snprintf(text, sizeof text, "%.2f s behind the true time", -seconds);
    else std::snprintf(text, sizeof text, "%.2f s ahead of the true time", seconds);
    return text;
}

// The one line a scripted run ends with: how it ended, the status, the
// flags that failed and how far the clock was left from the true time.
std::string summary(const RunOutcome& o, int status, const ClockReading& clock) {
    std::string text = std::string(outcome_name(o.outcome));
    if (!o.detail.empty()) text += " (" + o.detail + ")";
    text += ": status " + std::to_string(status);
    // Failed flags are named only for a completed run that left a results status; any other ending
    // says nothing about the tests.
    if (o.results_status && o.outcome == Outcome::completed) {
        std::vector<std::string> failed = failed_flags(*o.results_status);
        std::string names;
        for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
        text += failed.empty() ? ", every test passed" : ", failed " + names;
    }
    return text + "; the DOS clock ends " + error_text(clock.error_seconds);
}

// What the options come to once checked. The request is the description of the run that goes into
// the report, and run still fills in its start and speed.
struct Resolved {
    Profile profile;
    FloppyFaults faults;
    RunRequest request;
};

// The profile, faults and keys the options give, checked before anything starts.
std::optional<Resolved> resolve(const cli::Options& o, const std::vector<std::string>& settings, std::string* error) {
    std::optional<Profile> profile = find_profile(o.machine);
    if (!profile) {
        std::string names;
        for (const Profile& p : profiles()) names += (names.empty() ? "" : ", ") + p.name;
        *error = "--machine: no machine named '" + o.machine + "'; the machines are " + names;
        return std::nullopt;
    }
    for (const std::string& s : settings)
        if (auto e = apply_setting(*profile, s)) {
            *error = "--set: " + *e;
            return std::nullopt;
        }
    // The profile is copied with the settings already in it.
    Resolved r{*profile, {}, {}};
    for (const std::string& value : o.faults) {
        std::string e;
        auto fault = parse_floppy_fault(value, &e);
        if (!fault) {
            *error = "--fault: " + e;
            return std::nullopt;
        }
        // Repeated, the faults add up.
        r.faults.write_protect = r.faults.write_protect || fault->write_protect;
        // A negative count means this value did not ask for a full disk, so an earlier one stands.
        // Each kind of fault is merged by itself: two different kinds both hold, and of two of the
        // same kind the last wins.
        if (fault->disk_full_after >= 0) r.faults.disk_full_after = fault->disk_full_after;
        if (fault->fail_op) {
            r.faults.fail_op = fault->fail_op;
            r.faults.fail_nth = fault->fail_nth;
        }
        if (fault->critical_op) {
            r.faults.critical_op = fault->critical_op;
            r.faults.critical_nth = fault->critical_nth;
        }
    }
    // The script is loaded into a throwaway typist just to find a mistake early; the machine's own
    // typist is loaded later.
    if (o.keys) {
        Typist check;
        std::string bad;
        if (!typist_load(check, *o.keys, &bad)) {
            *error = "--keys: " + bad;
            return std::nullopt;
        }
    }
    r.request.machine = o.machine;
    // Read back from the profile, not copied from the option text, so that it shows the profile
    // with the settings applied.
    r.request.settings = profile_settings(*profile);
    r.request.cpu = o.cpu == cli::Cpu::x86 ? "x86" : "host";
    r.request.keys = o.keys;
    r.request.faults = o.faults;
    if (o.power_off) r.request.power_off = o.power_off_text;
    if (o.off_for) r.request.off_for = o.off_for_text;
    return r;
}

int run_machine_table(const cli::Options& o, ProgramImage program) {
    // The first of these that was given is named in the error. An unset speed does not equal real,
    // so only an explicit --speed real is refused.
    for (auto [given, name] : {std::pair{bool(o.floppy), "--floppy"}, {bool(o.screens), "--screens"}, {bool(o.trace), "--trace"},
                               {bool(o.power_off), "--power-off"}, {o.speed == Speed::real, "--speed real"}})
        if (given) return usage_error(std::string("--matrix: ") + name + " cannot go with it: each machine gets a disk of its own");
    // --set KEY or KEY=* runs through every value of KEY; KEY=VALUE holds for every machine.
    std::vector<std::string> fixed;
    std::vector<std::string> varied;
    for (const std::string& s : o.settings) {
        if (s.find('=') == std::string::npos) varied.push_back(s);
        else if (s.ends_with("=*")) varied.push_back(s.substr(0, s.size() - 2));
        else fixed.push_back(s);
    }
    std::string error;
    // Only the fixed settings can be applied now, as a varied key has no single value yet. This
    // also checks the faults and the key script once for the whole table.
    std::optional<Resolved> resolved = resolve(o, fixed, &error);
    if (!resolved) return usage_error(error);
    // The fixed settings go along as well as the profile, because with nothing to vary the table
    // takes every profile and applies them to each.
    auto machines = matrix_machines(resolved->profile, fixed, varied, &error);
    if (!machines) return usage_error("--set: " + error);

    OutputFile report;
    if (o.report && !report.open(*o.report, STDOUT_FILENO))
        return fail(kCannotWrite, "cannot write the report '" + *o.report + "': " + std::strerror(errno));
    TemporaryDisk disk;
    std::error_code ec;
    fs::create_directories(disk.path(), ec);
    MatrixRun how;
    how.start = o.start.value_or(cli::default_start(std::chrono::system_clock::now()));
    // Without --keys the default script of MatrixRun stays.
    if (o.keys) how.keys = *o.keys;
    how.faults = resolved->faults;
    how.floppy = disk.path();
    // The linked-in program unless the emulated CPU is asked for by name: the
    // same program, in a fraction of the time.
    std::unique_ptr<ProgramLoader> loader;
    // The option must have been typed: x86 as a mere default does not count here, though in a
    // single run it does. The empty function means nothing has to be called while the program
    // runs, which is what lets the linked program run inside this process.
    if (o.cpu_given && o.cpu == cli::Cpu::x86) loader = std::make_unique<cpu::X86ProgramLoader>();
    else loader = std::make_unique<LinkedProgramLoader>(program, std::function<void()>{});
    std::vector<MatrixRow> rows = run_matrix(*machines, how, *loader);
    // With the report on standard output the table is left out, so that the output is JSON and
    // nothing else.
    if (o.report && o.report == "-") {
        report.write(matrix_json(rows, how));
        return 0;
    }
    std::cout << matrix_table(rows);
    if (o.report && !report.write(matrix_json(rows, how))) return fail(kCannotWrite, "cannot write the report '" + *o.report + "'");
    // The rows carry their own exit statuses; they do not change the status of the table.
    return 0;
}

int run(int argc, char* argv[], ProgramImage program) {
    cli::Parsed parsed = cli::parse_options(argc, argv);
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const cli::Options& o = parsed.options;
    if (o.help) {
        std::cout << cli::usage();
        return 0;
    }
    if (o.version) {
        std::cout << "centurio-pc " << kVersion << "\n";
        return 0;
    }
    if (o.list_machines) {
        list_machines();
        return 0;
    }
    if (o.matrix) return run_machine_table(o, program);

    std::string error;
    std::optional<Resolved> resolved = resolve(o, o.settings, &error);
    if (!resolved) return usage_error(error);
    // A key script is what makes a run scripted; without one a person types, and both standard
    // input and output must be a terminal.
    bool interactive = !o.keys;
    if (interactive && !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
        return usage_error("no terminal to show the PC on and no --keys script; give --keys, for example --keys enter,enter,enter");
    if (interactive)
        if (auto refusal = cli::unusable_terminal()) return usage_error(*refusal);
    if (interactive && o.report && *o.report == "-") return usage_error("--report -: standard output shows the PC's screen");
    // Virtual time moves with every poll of a program waiting for a key: with
    // a person at the keys it would race on while they read the screen.
    if (interactive && o.speed == Speed::virtual_time)
        return usage_error("--speed virtual needs --keys: in the terminal the machine clock would race while you read the screen; "
                           "leave --speed out (real) or give the keys with --keys");
    Speed speed = o.speed.value_or(interactive ? Speed::real : Speed::virtual_time);
    // A floppy of the user's keeps its PC from one run to the next.
    std::optional<PcPlan> pc;
    if (o.floppy) {
        // A PC kept with the floppy can take the place of the profile from the options, so the
        // request is rewritten to name the machine that really runs.
        pc = plan_pc(*o.floppy, resolved->profile, o.machine_given, o.settings, o.start.has_value(), &error);
        if (!pc) return usage_error(error);
        resolved->profile = pc->profile;
        resolved->request.machine = pc->profile.name;
        resolved->request.settings = profile_settings(pc->profile);
    }
    const HostTime host_now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    const MachineTime away = pc && pc->resumed ? time_away(*pc->resumed, host_now) : MachineTime{0};
    // A resumed PC goes on from its own time: switched off at 10:00 and away for two hours, it
    // starts at 12:00. Otherwise --start counts, and then the default.
    TrueTime start = pc && pc->resumed ? pc->resumed->true_at_off + away
                                       : o.start.value_or(cli::default_start(std::chrono::system_clock::now()));
    resolved->request.start = start_text(start);
    resolved->request.speed = speed == Speed::real ? "real" : "virtual";

    // Everything the run writes, before the machine starts.
    OutputFile report;
    if (o.report && !report.open(*o.report, STDOUT_FILENO))
        return fail(kCannotWrite, "cannot write the report '" + *o.report + "': " + std::strerror(errno));
    OutputFile trace_file;
    if (o.trace && !trace_file.open(*o.trace, STDERR_FILENO))
        return fail(kCannotWrite, "cannot write the trace '" + *o.trace + "': " + std::strerror(errno));
    if (o.screens)
        if (auto e = prepare_snapshot_directory(*o.screens)) return fail(kCannotWrite, *e);

    // Made in every run but used only without --floppy. Being declared before the machine, it is
    // removed after the machine is gone.
    TemporaryDisk temporary;
    fs::path floppy = o.floppy ? fs::path(*o.floppy) : temporary.path();
    if (auto e = prepare_test_disk(floppy)) return fail(kCannotStart, *e);

    // Only the terminal's runs have the program in a child process.
    SharedMachine shared(interactive);
    Machine& m = shared.get();
    power_on(m, resolved->profile, start, speed);
    if (pc) note_pc(m, *pc, away);
    floppy_attach(m.floppy, floppy);
    // This replaces the whole set of faults, so it must come before the power-off points below,
    // two of which are stored in the same set.
    m.floppy.faults = resolved->faults;
    if (o.off_for) m.power.off_for = *o.off_for;
    if (o.power_off) {
        switch (o.power_off->when) {
        case cli::PowerOff::When::after_op: m.floppy.faults.power_off_after = o.power_off->operation; break;
        case cli::PowerOff::When::before_op: m.floppy.faults.power_off_before = o.power_off->operation; break;
        case cli::PowerOff::When::at_time: m.power.cut_at = o.power_off->at; break;
        }
    }
    if (o.keys) {
        std::string bad;
        // The result is not needed, since resolve has already accepted this script.
        typist_load(m.keyboard.typist, *o.keys, &bad);
        m.keyboard.scripted = true;
    }
    if (o.screens) {
        std::string dir = fs::absolute(*o.screens).string();
        // One byte is kept for the closing zero: 4095 characters fit in the array of 4096, and
        // 4096 are refused.
        if (dir.size() >= m.snapshots.directory.size()) return fail(kCannotWrite, "snapshot directory path too long");
        std::copy(dir.begin(), dir.end(), m.snapshots.directory.begin());
    }
    // The linked-in program and the signal handler both find the machine through current(), so
    // this comes before either can act.
    attach(&m);
    if (o.trace) {
        std::string power_on_text = resolved->profile.name + " (" + describe(resolved->profile) + "), true time " +
                                    resolved->request.start + ", " + resolved->request.speed + " speed, CPU " +
                                    resolved->request.cpu;
        trace_start(m, trace_file.fd(), power_on_text);
    }

    // The status line reads the boot count through a reference, so the session is declared before
    // the front and outlives it.
    Session session;
    std::unique_ptr<cli::Front> front;
    if (interactive) {
        const std::string name = resolved->profile.name;
        front = cli::open_front(m, &error, [&m, &session, name] { return cli::status_line(m, name, session.boots); });
        if (!front) return fail(kCannotStart, error);
    } else {
        std::signal(SIGINT, stop_scripted_run);
        std::signal(SIGTERM, stop_scripted_run);
    }
    // Stays empty in a scripted run. With a front it is called again and again while the program
    // runs, which keeps the terminal up to date.
    std::function<void()> tick;
    if (front) tick = [&] { front->tick(); };
    std::unique_ptr<ProgramLoader> loader;
    // The loader is owned through its base type; this plain pointer keeps the way to crash_message
    // open after the run.
    cpu::X86ProgramLoader* emulated = nullptr;
    if (o.cpu == cli::Cpu::x86) {
        auto x86 = std::make_unique<cpu::X86ProgramLoader>(tick);
        emulated = x86.get();
        loader = std::move(x86);
    } else {
        loader = std::make_unique<LinkedProgramLoader>(program, tick);
    }
    m.loader = loader.get();
    bool interrupted = false;
    try {
        boot_until_done(m, session);
    } catch (const cli::Interrupted&) {
        interrupted = true;
    }
    // An interruption can arrive as an exception, through the handler's flag or through the front,
    // and all three count the same from here on.
    interrupted = interrupted || scripted_stop != 0 || (front && cli::interrupted());
    if (front && !interrupted) front->finish();
    front.reset();
    // Kept before the signals are let go, so a second Ctrl-C cannot cut it short.
    if (pc) keep_pc(m, floppy, resolved->profile);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    on_run_end(m);

    // The crash text is handed over whenever the CPU is emulated, whether or not it crashed;
    // without emulation it is empty.
    RunOutcome outcome = decide_outcome(
        m, session, interrupted, emulated ? "the emulated CPU stopped the program: " + emulated->crash_message() : "");
    int status = exit_status_of(outcome, session);
    // Read once, so that the trace and the closing line give the same clock error.
    ClockReading clock = read_clocks(m);
    for (const PowerCut& cut : session.power_cuts)
        std::cerr << "centurio-pc: power cut at " << power_cut_text(cut) << "; back on after " << seconds_text(m.power.off_for) << "\n";
    // The summary is the last note of the trace and is flushed before the hook is taken away.
    trace_note(m, std::string("run over: ") + summary(outcome, status, clock));
    trace_flush(m);
    m.on_trace = nullptr;
    // A failure is only remembered here: the lines about the run still come out, and then
    // kCannotWrite takes the place of the status.
    bool report_written = !o.report || report.write(report_json(m, resolved->request, session, status, outcome));
    // By now the signals have their default action again, so no handler can reach for a machine
    // that is no longer there.
    attach(nullptr);

    for (const std::string& line : pc_lines(m, o.quiet)) std::cerr << "centurio-pc: " << line << "\n";
    // A run that went wrong says so in one line, --quiet or not.
    if (outcome.outcome == Outcome::not_run) {
        // The status fail returns is dropped in these branches, as run returns it at the end. The
        // order decides which line is shown: a crash is named before an interruption.
        fail(status, "nothing ran: " + outcome.detail);
    } else if (outcome.outcome == Outcome::crashed) {
        fail(status, outcome.detail);
    } else if (outcome.outcome == Outcome::keys_exhausted) {
        fail(status, "the key script ran out while the program waited for a key");
    } else if (interrupted) {
        fail(status, "stopped");
    } else if (!interactive && !o.quiet) {
        std::cerr << "centurio-pc: " << summary(outcome, status, clock) << "\n";
    }
    if (!report_written) return fail(kCannotWrite, "cannot write the report '" + *o.report + "'");
    return status;
}

}  // namespace

namespace machine::cli {

// Catching here unwinds run first, so the temporary disk is removed and the output files are
// closed before the message appears. Interrupted has its own status, while any other standard
// exception counts as a machine that could not start.
int run_centurio_pc(int argc, char* argv[], ProgramImage program) {
    try {
        return run(argc, argv, program);
    } catch (const cli::Interrupted&) {
        std::cerr << "centurio-pc: stopped\n";
        return kInterrupted;
    } catch (const std::exception& e) {
        return fail(kCannotStart, e.what());
    }
}

}  // namespace machine::cli
