// SPDX-License-Identifier: MIT
#include "run_pc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// POSIX has the program declare this itself; interrupt_after passes it on so that the child gets
// the test's environment.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The process id in the names keeps test programs running side by side apart; calls within one
// process reuse the names, so they must not overlap. `out` goes into the command unquoted, so a
// caller quotes it if needed. Input comes from /dev/null, so a command that reads gets end of file
// and does not hang.
Ran shell(const std::string& command, const std::string& out) {
    const fs::path base = fs::temp_directory_path() / ("centurio-e2e-shell-" + std::to_string(::getpid()));
    const fs::path out_file = base.string() + ".out";
    const fs::path err_file = base.string() + ".err";
    const std::string to = out.empty() ? quote(out_file.string()) : out;
    const int status = std::system((command + " >" + to + " 2>" + quote(err_file.string()) + " </dev/null").c_str());
    Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out_file), slurp(err_file)};
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

Ran run(const std::string& args, const std::string& out) { return shell(quote(CENTURIO_PC) + " " + args, out); }

// Calling this again with the same `what` in one process gives the same path and deletes what was
// there.
fs::path work_dir(const std::string& what) {
    fs::path dir = fs::temp_directory_path() / ("centurio-e2e-" + what + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

namespace {

std::string unix_lines(const std::string& text) {
    std::string lines;
    // A CR is dropped only right before an LF: "a\r\nb\rc" becomes "a\nb\rc", and a CR at the very
    // end stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace

// Random numbers and not the process id name the directory, since one test may hold several PcRun
// objects at once.
PcRun::PcRun(std::string cpu) : cpu_(std::move(cpu)) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("centurio-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
}

PcRun::~PcRun() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void PcRun::prepare_floppy() {
    // Running with Esc on the welcome screen leaves a fresh disk untouched.
    run({"--keys", "esc"});
    // Otherwise snapshots of this preparing run could be counted with those of the caller's run.
    fs::remove_all(dir_ / "screens");
    // A fresh disk has no PC of its own yet.
    fs::remove(floppy() / ".centurio-pc-state.json");
}

// The floppy folder must exist already, through prepare_floppy or an earlier run: the constructor
// does not make it, and a stream that fails to open raises no error here.
void PcRun::put(const std::string& name, const std::string& bytes) const {
    std::ofstream(floppy() / name, std::ios::binary) << bytes;
}

std::string PcRun::file(const std::string& name) const { return slurp(floppy() / name); }

bool PcRun::has(const std::string& name) const { return fs::exists(floppy() / name); }

int PcRun::run(const std::vector<std::string>& args) {
    std::string command = quote(CENTURIO_PC);
    for (const std::string& a : args) command.append(" ").append(quote(a));
    if (!cpu_.empty()) command += " --cpu " + quote(cpu_);
    command += " --floppy " + quote(floppy().string()) + " --screens " + quote((dir_ / "screens").string()) +
               " --report " + quote((dir_ / "report.json").string());
    // A run that writes no report must not be given the last run's; it ends with a null report
    // instead.
    fs::remove(dir_ / "report.json");
    const Ran ran = shell(command, "/dev/null");
    err_ = ran.err;
    std::string json = slurp(dir_ / "report.json");
    raw_report_ = json.empty() ? nlohmann::json() : nlohmann::json::parse(json);
    report_ = raw_report_;
    // The program writes its redirected streams in DOS text lines (CR LF):
    // the tests read lines.
    if (report_.contains("runs"))
        for (nlohmann::json& r : report_["runs"])
            for (const char* stream : {"stdout", "stderr"})
                if (r.contains(stream) && r[stream].is_string()) r[stream] = unix_lines(r[stream].get<std::string>());
    return ran.status;
}

int PcRun::snapshot_count() const {
    int n = 0;
    // Counting stops at the first missing number, so snapshots are expected without gaps from
    // 001.txt.
    while (fs::exists(dir_ / "screens" /
                      (std::string(n + 1 < 10    ? "00"
                                   : n + 1 < 100 ? "0"
                                                 : "") +
                       std::to_string(n + 1) + ".txt")))
        n++;
    return n;
}

static fs::path snapshot_file(const fs::path& dir, int n, const char* ext) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.%s", n, ext);
    return dir / "screens" / name;
}

std::string PcRun::screen_text(int n) const { return slurp(snapshot_file(dir_, n, "txt")); }

std::string PcRun::attributes(int n) const { return slurp(snapshot_file(dir_, n, "attr")); }

std::string PcRun::screen_row(int n, int r) const {
    std::istringstream in(screen_text(n));
    std::string line;
    for (int i = 0; i < r && std::getline(in, line); ++i) {}
    return line;
}

// Columns count from 1, so at("abcdef", 3, 2) is "cd". A row too short to reach the column gives
// an empty string, where substr would throw.
std::string at(const std::string& row, int column, int length) {
    return row.size() >= static_cast<std::size_t>(column - 1)
               ? row.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length))
               : "";
}

int interrupt_after(std::vector<std::string> args, std::chrono::milliseconds after, const fs::path& err) {
    std::vector<char*> argv;
    // These pointers lead into `args`, the function's own copy, which must stay unchanged until
    // the spawn. argv[0] is used as a path, with no search through PATH.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    std::this_thread::sleep_for(after);
    // A child that has already ended keeps its process id until waitpid, so the signal cannot
    // reach another process.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace e2e
