// SPDX-License-Identifier: MIT
#include "cli/run.h"
#include "text/date_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <random>

#include "cli/exit_statuses.h"
#include "cli/front.h"
#include "cli/machine_list.h"
#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/read_log.h"
#include "cli/repeated_keys.h"
#include "cli/stream_errors.h"
#include "text/key_names.h"
#include "run/matrix.h"
#include "run/outcome.h"
#include "text/output_path.h"
#include "run/floppy_lock.h"
#include "plan/pc_hooks.h"
#include "pc/process.h"
#include "profiles/profiles.h"
#include "run/report.h"
#include "run/check.h"
#include "run/run.h"
#include "display/gif_movie.h"
#include "display/snapshot.h"
#include "pc/test_disk.h"
#include "trace/trace.h"
#include "run/version.h"

namespace {

using namespace machine;
namespace fs = std::filesystem;

constexpr int kUsage = 64;
constexpr int kCannotStart = 66;
constexpr int kCannotWrite = 73;
constexpr int kFloppyInUse = 75;
// 128 plus 2, the number of SIGINT: what a shell reports for a command ended by Ctrl-C.
constexpr int kInterrupted = 130;

// Gives the status back so that a caller can report and return in one statement. The outcome
// messages at the end of run use it for the message alone and drop the status.
int fail(int status, const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n";
    return status;
}

// For mistakes in the options, which the --help hint can mend; trouble with files and disks goes
// through fail instead.
int usage_error(const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n" << cli::kTryHelp << "\n";
    return kUsage;
}

// A temporary test disk that goes away with the run.
class TemporaryDisk {
public:
    // Only picks a name; the folder is made later by whoever uses the path. The process id and a
    // random number keep runs going on at the same time apart.
    TemporaryDisk() {
        std::random_device rd;
        path_ = temporary_disk_root() / ("centurio-floppy-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    }
    ~TemporaryDisk() {
        // With ec, a failed removal is not thrown from the destructor. A folder that was never
        // made, as in a run with --floppy, is no error to remove_all.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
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
    // A copy would close the same descriptor a second time.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        // Standard output and standard error are not owned, so they stay open for the messages
        // that follow.
        if (owned_) ::close(fd_);
    }
    // False, with errno set, when the path cannot be written.
    bool open(const std::string& path, int standard_fd) {
        if (path == "-") {
            fd_ = standard_fd;
            return true;
        }
        // An existing file is emptied here, before the run, not when the text is ready. Open an
        // object once: a second success would replace fd_ without closing the first descriptor.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        owned_ = fd_ >= 0;
        return owned_;
    }
    int fd() const { return fd_; }
    // One ::write may take only part of the text, so this goes on from where it stopped: of 10
    // bytes with 4 taken, the next call starts at byte 4 and offers 6. A call cut off by a signal
    // before it wrote anything is tried again. Empty text succeeds without a call.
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
    // True only after a successful ::open; "-" leaves it false.
    bool owned_ = false;
};

// --floppy DIR: a path that names something other than a directory is
// refused as such, and a new one must have its parent folder already, so
// that a mistyped path does not leave a tree of new folders behind (the
// test disk then makes only the last).
std::optional<std::string> check_floppy_path(const std::string& dir) {
    std::error_code ec;
    // With ec, a missing path gives a status that does not exist rather than an exception, so a
    // new folder goes on to the parent check.
    const fs::file_status status = fs::status(dir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) return "--floppy: '" + dir + "' is not a directory";
        return std::nullopt;
    }
    fs::path path(dir);
    // "new/" has no filename, and its parent_path is "new", the very folder still to be made.
    // Cutting the slash first gives "new", whose parent is empty and becomes ".".
    if (!path.has_filename()) path = path.parent_path();  // "new/"
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, ec))
        return "--floppy: '" + dir + "' cannot be made: its parent folder '" + parent.string() + "' does not exist";
    return std::nullopt;
}

// Set by the signal handler and handed to the run as spec.stop_flag, hence a type that a handler
// may write.
volatile std::sig_atomic_t scripted_stop = 0;

// Ctrl-C in a scripted run: the machine stops at the program's next service
// call as at a halt, and the run ends with what it has.
extern "C" void stop_scripted_run(int) {
    scripted_stop = 1;
    current().halt = Halt::power_off;
}

// The terminal as the run's watcher: it shows the PC and, with a person at
// the keys, passes their keys on and keeps each with the machine time it was
// typed at. Watching a script, it only shows.
class TerminalWatcher final : public RunWatcher {
public:
    TerminalWatcher(std::string profile, bool takes_keys) : profile_(std::move(profile)), takes_keys_(takes_keys) {}

    std::optional<std::string> started(Machine& m, const Session& session) override {
        std::string error;
        cli::KeyTyped typed;
        if (takes_keys_) typed = [&m, this](Key key) { typed_.push_back({key, now(m.clock)}); };
        front_ = cli::open_front(
            m, &error, [&m, &session, this] { return cli::status_line(m, profile_, session.boots); }, std::move(typed),
            takes_keys_);
        if (!front_) return error;
        return std::nullopt;
    }
    void tick() override { front_->tick(); }
    void finished(bool interrupted) override {
        // A script's run ends as the script does; a person's waits for their key.
        if (!interrupted && takes_keys_) front_->finish();
        front_.reset();
    }
    bool interrupted() const override { return cli::interrupted(); }

    // The keys as --keys types them: KEY@SECONDS each.
    std::string script() const {
        std::string text;
        for (const auto& [key, at] : typed_) {
            char time[32];
            std::snprintf(time, sizeof time, "@%.3f", std::chrono::duration<double>(at).count());
            if (!text.empty()) text += ',';
            text += key_script_name(key) + time;
        }
        return text;
    }

private:
    std::string profile_;
    bool takes_keys_ = true;
    std::unique_ptr<cli::Front> front_;
    // In the order typed, and kept when front_ goes, so script can be called after the run is
    // over.
    std::vector<std::pair<Key, MachineTime>> typed_;
};

int run_machine_table(const RunRequest& given, ProgramImage program) {
    for (
        auto [said, why] :
        {std::pair{bool(given.floppy), "--floppy: the table gives each machine a fresh disk of its own"},
         {bool(given.screens),
          "--screens: the table takes no snapshots; take them of one machine with --machine NAME --screens DIR"},
         {bool(given.trace), "--trace: the table keeps no trace; trace one machine with --machine NAME --trace FILE"},
         {given.watch, "--watch: the table shows no screen; watch one machine with --machine NAME --keys LIST --watch"},
         {bool(given.movie),
          "--movie: the table makes no movie; make one of one machine with --machine NAME --movie FILE"},
         {bool(given.power_off),
          "--power-off: the table cuts no machine's power; cut one machine's with --machine NAME --power-off WHEN"},
         {given.speed == Speed::real,
          "--speed real: the table runs on the virtual clock; at real speed each machine would take the test's real time"},
         {given.machine && std::none_of(given.settings.begin(), given.settings.end(), runs_through),
          "--machine: the table runs every machine; name keys to run through on this one with --set KEY, or leave --machine out"},
         {given.quiet, "--quiet: the table writes its rows and no summary; leave --quiet out"}})
        if (said) return usage_error(std::string("--matrix with ") + why);
    TableFormat format = given.matrix_format.value_or(given.report == "-" ? TableFormat::json : TableFormat::text);
    if (given.report == "-" && format != TableFormat::json)
        return usage_error(
            "--report -: standard output already takes the table as --matrix-format says; give --report a file");
    // --set KEY or KEY=* runs through every value of KEY; KEY=VALUE holds for every machine.
    std::vector<std::string> fixed;
    std::vector<std::string> varied;
    for (const std::string& s : given.settings) {
        if (!runs_through(s))
            fixed.push_back(s);
        else
            varied.push_back(s.substr(0, s.find('=')));
    }
    RunRequest each = given;
    each.settings = fixed;
    std::string error;
    std::optional<RunSpec> row = checked_run(each, std::chrono::system_clock::now(), &error);
    if (!row) return usage_error(error);
    auto machines = matrix_machines(row->profile, fixed, varied, &error);
    if (!machines) return usage_error("--set: " + error);

    OutputFile report;
    if (given.report && !report.open(*given.report, STDOUT_FILENO))
        return fail(kCannotWrite,
                    "cannot write the report '" + *given.report + "': " + why_not_written(*given.report, errno));
    TemporaryDisk disk;
    std::error_code ec;
    fs::create_directories(disk.path(), ec);
    MatrixRun how{std::move(*row), given.settings};
    how.row.floppy = disk.path();
    std::unique_ptr<ProgramLoader> loader = program_loader(cpu_of(how.row.request), program, {});
    std::vector<MatrixRow> rows = run_matrix(*machines, how, *loader);
    if (given.report == "-") {
        if (!report.write(matrix_json(rows, how)))
            return fail(kCannotWrite,
                        "cannot write the report to standard output: " + std::string(std::strerror(errno)));
        return 0;
    }
    switch (format) {
    case TableFormat::text:
        std::cout << matrix_table(rows);
        break;
    case TableFormat::json:
        std::cout << matrix_json(rows, how);
        break;
    case TableFormat::csv:
        std::cout << matrix_csv(rows);
        break;
    }
    if (given.report && !report.write(matrix_json(rows, how)))
        return fail(kCannotWrite, "cannot write the report '" + *given.report + "': " + std::strerror(errno));
    return 0;
}

// The options that answer without a run: help, version, the log read back,
// the machine list and the machine table.
std::optional<int> answered_without_a_run(const RunRequest& given, ProgramImage program) {
    if (given.help) {
        std::cout << cli::usage() << "\n" << cli::exit_status_help();
        return 0;
    }
    if (given.version) {
        std::cout << "centurio-pc " << kVersion << "\n";
        return 0;
    }
    if (given.read_log) return cli::read_log(given, program);
    if (auto twice = cli::key_given_twice(given.settings)) return usage_error(*twice);
    if (given.list_machines) {
        if (given.image)
            return usage_error(
                "--list-machines with --image: the list boots no disk; give --image to a run or to --matrix");
        // A machine named (or changed with --set) is shown whole.
        if (!given.machine && given.settings.empty()) {
            std::cout << cli::machine_list();
            return 0;
        }
        std::string error;
        std::optional<Profile> p = requested_machine(given, &error);
        if (!p) return usage_error(error);
        std::cout << cli::machine_whole(*p, given.settings);
        return 0;
    }
    if (given.matrix) return run_machine_table(given, program);
    return std::nullopt;
}

// Why a run with a person at the keys cannot go ahead, if it cannot.
std::optional<std::string> interactive_refusal(const RunRequest& given) {
    if (!(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
        return "no terminal to show the PC on and no --keys script; give --keys, for example --keys enter,enter,enter";
    if (auto refusal = cli::unusable_terminal()) return refusal;
    if (given.report == "-") return "--report -: standard output shows the PC's screen";
    // Virtual time moves with every poll of a program waiting for a key: with
    // a person at the keys it would race on while they read the screen.
    if (given.speed == Speed::virtual_time)
        return "--speed virtual needs --keys: in the terminal the machine clock would race while you read the screen; "
               "leave --speed out (real) or give the keys with --keys";
    return std::nullopt;
}

// Why a scripted run cannot be watched here, if it cannot.
std::optional<std::string> watch_refusal(const RunRequest& given) {
    if (!(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
        return "--watch: no terminal to show the PC on; run it in a terminal, or leave --watch out";
    if (auto refusal = cli::unusable_terminal()) return std::string("--watch: ").append(*refusal);
    if (given.report == "-") return "--report -: with --watch standard output shows the PC's screen";
    if (given.speed == Speed::virtual_time)
        return "--watch with --speed virtual: the run would be over before its first screen could be seen; "
               "leave --speed out (real) or give a multiple such as 4x";
    return std::nullopt;
}

// Everything the run writes, opened before the machine starts.
struct RunFiles {
    OutputFile report;
    OutputFile trace;
    OutputFile movie;

    std::optional<int> open(const RunRequest& given) {
        if (given.report && !report.open(*given.report, STDOUT_FILENO))
            return fail(kCannotWrite,
                        "cannot write the report '" + *given.report + "': " + why_not_written(*given.report, errno));
        if (given.trace && !trace.open(*given.trace, STDERR_FILENO))
            return fail(kCannotWrite,
                        "cannot write the trace '" + *given.trace + "': " + why_not_written(*given.trace, errno));
        if (given.screens)
            if (auto e = prepare_snapshot_directory(*given.screens)) return fail(kCannotWrite, *e);
        if (given.movie) {
            if (*given.movie == "-" && (given.report == "-" || !given.keys))
                return usage_error("--movie -: standard output already takes " +
                                   std::string(given.keys ? "the report" : "the PC's screen") +
                                   "; give --movie a file");
            std::string why;
            if (!display::movie_font(&why))
                return fail(kCannotWrite, "cannot make the movie '" + *given.movie + "': " + why);
            if (!movie.open(*given.movie, STDOUT_FILENO))
                return fail(kCannotWrite,
                            "cannot write the movie '" + *given.movie + "': " + why_not_written(*given.movie, errno));
        }
        return std::nullopt;
    }
};

// The run's film as the movie's GIF.
std::optional<std::string> write_movie(const RunResult& result, const RunFiles& files) {
    std::string error;
    std::optional<std::string> gif = display::gif_movie(result.stills, result.ended_at, *display::movie_font(), &error);
    if (!gif) return error;
    if (!files.movie.write(*gif)) return std::strerror(errno);
    if (result.stills_full) std::cerr << "centurio-pc: the movie ends early: it holds as many pictures as it can\n";
    return std::nullopt;
}

// The floppy folder made ready and locked for this run, and its PC read
// again now that no other run can change it.
std::optional<int> take_floppy(const RunRequest& given, int argc, char* argv[], FloppyLock& lock,
                               std::optional<RunSpec>& spec) {
    if (auto e = ready_floppy_folder(*given.floppy)) return fail(kCannotStart, *e);
    bool in_use = false;
    if (auto e = lock.take(*given.floppy, lock_holder_text(argc, argv), &in_use)) {
        if (in_use) return fail(kFloppyInUse, *e);
        // A folder that takes no file is said as such, not as a lock.
        return fail(kCannotStart, cannot_hold_test(*given.floppy).value_or(*e));
    }
    std::string error;
    spec = checked_run(given, std::chrono::system_clock::now(), &error);
    if (!spec) return usage_error(error);
    return std::nullopt;
}

// The run, watched by the terminal when a person is at the keys or watches
// the script, else stopped by Ctrl-C at the program's next service call.
RunResult run_watched(const RunSpec& spec, bool interactive) {
    std::optional<TerminalWatcher> watcher;
    if (interactive || spec.request.watch) {
        watcher.emplace(spec.profile.name, interactive);
    } else {
        std::signal(SIGINT, stop_scripted_run);
        std::signal(SIGTERM, stop_scripted_run);
    }
    RunResult result = run_pc(spec, watcher ? &*watcher : nullptr);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // A person's keys, each at its machine time, so that the report's options
    // type them again as they were typed.
    if (interactive && !result.refused) result.request.typed_keys = watcher->script();
    return result;
}

// The report, the lines on standard error, and the status the run ends with.
int tell_the_end(const RunRequest& given, const RunResult& result, const RunFiles& files) {
    for (const PowerCut& cut : result.session.power_cuts)
        std::cerr << "centurio-pc: power cut at " << power_cut_text(cut) << "; back on after "
                  << seconds_text(result.off_for)
                  << (result.request.back_at_true_time ? ", the clock chip on the true time" : "") << "\n";
    bool report_written = !given.report || files.report.write(report_json(result));
    const int report_errno = errno;

    for (const std::string& line : pc_lines(result.pc, given.quiet)) std::cerr << "centurio-pc: " << line << "\n";
    // A run that went wrong says so in one line, --quiet or not.
    const RunOutcome& outcome = result.outcome;
    const std::string touched = interventions_text(result);
    if (outcome.outcome == Outcome::not_run) {
        fail(result.exit_status, "nothing ran: " + outcome.detail + touched);
    } else if (outcome.outcome == Outcome::crashed) {
        fail(result.exit_status, outcome.detail + touched);
    } else if (outcome.outcome == Outcome::keys_exhausted) {
        fail(result.exit_status, "the key script ran out while the program waited for a key" + touched);
    } else if (result.interrupted) {
        fail(result.exit_status, summary_line(result));
    } else if (!given.quiet) {
        std::cerr << "centurio-pc: " << summary_line(result) << "\n";
    }
    if (!report_written)
        return fail(kCannotWrite, "cannot write the report '" + *given.report + "': " + std::strerror(report_errno));
    if (result.trace_error != 0)
        return fail(kCannotWrite,
                    "cannot write the trace '" + *given.trace + "': " + std::strerror(result.trace_error));
    if (!result.snapshot_error.empty())
        return fail(kCannotWrite, "cannot write the snapshots in '" + *given.screens + "': " + result.snapshot_error);
    if (given.movie)
        if (auto e = write_movie(result, files))
            return fail(kCannotWrite, "cannot write the movie '" + *given.movie + "': " + *e);
    return result.exit_status;
}

int run(int argc, char* argv[], ProgramImage program) {
    cli::Parsed parsed = cli::parse_options(argc, argv);
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const RunRequest& given = parsed.request;
    if (auto status = answered_without_a_run(given, program)) return *status;

    std::string error;
    std::optional<RunSpec> spec = checked_run(given, std::chrono::system_clock::now(), &error);
    if (!spec) return usage_error(error);
    const bool interactive = !given.keys;
    if (interactive)
        if (auto refusal = interactive_refusal(given)) return usage_error(*refusal);
    if (given.watch)
        if (auto refusal = watch_refusal(given)) return usage_error(*refusal);
    if (given.floppy)
        if (auto e = check_floppy_path(*given.floppy)) return fail(kCannotStart, *e);
    RunFiles files;
    if (auto status = files.open(given)) return *status;
    FloppyLock lock;
    if (given.floppy)
        if (auto status = take_floppy(given, argc, argv, lock, spec)) return *status;

    TemporaryDisk temporary;
    spec->floppy = given.floppy ? fs::path(*given.floppy) : temporary.path();
    if (auto e = prepare_test_disk(spec->floppy)) return fail(kCannotStart, *e);
    if (given.trace) spec->trace_fd = files.trace.fd();
    spec->program = program;
    spec->stop_flag = &scripted_stop;
    if (given.movie) {
        const std::string profile = spec->profile.name;
        spec->status_line = [profile](const Machine& m, const Session& session) {
            return cli::status_line(m, profile, session.boots);
        };
    }
    RunResult result = run_watched(*spec, interactive);
    if (result.refused) return fail(result.exit_status, *result.refused);
    return tell_the_end(given, result, files);
}

}  // namespace

namespace machine::cli {

int run_centurio_pc(int argc, char* argv[], ProgramImage program) {
    // Comes first because the buffering of a stream has to be set before anything is written to
    // it.
    cli::hold_standard_output();
    try {
        const int status = run(argc, argv, program);
        // Reached by every normal return of run, --help included, so output that was lost turns
        // even a status of 0 into 73.
        if (auto lost = cli::standard_stream_error()) {
            std::cerr << "centurio-pc: " << *lost << "\n";
            return kCannotWrite;
        }
        return status;
    } catch (const cli::Interrupted&) {
        // Caught ahead of std::exception, so an interruption keeps its own status whatever the
        // type derives from.
        std::cerr << "centurio-pc: interrupted\n";
        return kInterrupted;
    } catch (const std::exception& e) {
        // By now the locals of run are gone: files it opened are closed and a temporary disk has
        // been removed.
        return fail(kCannotStart, e.what());
    }
}

}  // namespace machine::cli
