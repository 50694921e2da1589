#include "run_pc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string unix_lines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace

PcRun::PcRun(std::string cpu) : cpu_(std::move(cpu)) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("centurio-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
}

PcRun::~PcRun() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void PcRun::prepare_floppy() {
    // Running with Esc on the welcome screen leaves a fresh disk untouched.
    run({"--keys", "esc"});
    fs::remove_all(dir_ / "screens");
    // A fresh disk has no PC of its own yet.
    fs::remove(floppy() / ".centurio-pc-state.json");
}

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
               " --report " + quote((dir_ / "report.json").string()) + " </dev/null >/dev/null 2>" +
               quote((dir_ / "stderr.txt").string());
    fs::remove(dir_ / "report.json");
    int status = std::system(command.c_str());
    err_ = slurp(dir_ / "stderr.txt");
    std::string json = slurp(dir_ / "report.json");
    raw_report_ = json.empty() ? nlohmann::json() : nlohmann::json::parse(json);
    report_ = raw_report_;
    // The program writes its redirected streams in DOS text lines (CR LF):
    // the tests read lines.
    if (report_.contains("runs"))
        for (nlohmann::json& r : report_["runs"])
            for (const char* stream : {"stdout", "stderr"})
                if (r.contains(stream) && r[stream].is_string()) r[stream] = unix_lines(r[stream].get<std::string>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PcRun::snapshot_count() const {
    int n = 0;
    while (fs::exists(dir_ / "screens" / (std::string(n + 1 < 10 ? "00" : n + 1 < 100 ? "0" : "") + std::to_string(n + 1) + ".txt"))) n++;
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
    for (int i = 0; i < r && std::getline(in, line); ++i) {
    }
    return line;
}

std::string at(const std::string& row, int column, int length) {
    return row.size() >= static_cast<std::size_t>(column - 1) ? row.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length)) : "";
}

int interrupt_after(std::vector<std::string> args, std::chrono::milliseconds after) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    std::this_thread::sleep_for(after);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace e2e
