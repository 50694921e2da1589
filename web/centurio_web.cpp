// SPDX-License-Identifier: MIT
// The simulated PC in a web page: the page calls these functions of the
// WebAssembly module. A run is one call that returns when the PC is off;
// while it waits for a person's key, or rests at real speed, the page's
// event loop turns (Asyncify), so the page draws the screen and passes keys on.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "centrio.h"
#include "cli/options.h"
#include "display/cp437.h"
#include "display/palette.h"
#include "pc/pc_clocks.h"
#include "pc/test_disk.h"
#include "profiles/profiles.h"
#include "run/check.h"
#include "run/report.h"
#include "run/run.h"
#include "text/date_time.h"
#include "text/key_names.h"
#include "web_loader.h"

int YearShiftMain(int argc, char* args[]);

// Around the program's data, linked first and last of it (web/CMakeLists.txt).
extern "C" unsigned char centrio_state_begin[];
extern "C" unsigned char centrio_state_end[];

namespace machine::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTraceFile = "/tmp/centurio-trace.txt";
constexpr int kKeyWaitRestMs = 20;
constexpr int kPostRestMs = 10;

// What the page reads between its turns: the PC while one runs, and what
// stays of it (the last screen) when it is off. The page has one PC.
struct Page {
    Machine* machine = nullptr;
    std::string profile;
    const Session* session = nullptr;
    Screen last_screen{};
    int last_columns = kColumns;
    std::uint32_t last_generation = 0;
    bool stop = false;
    bool waiting = false;  // for a person's key
    int waits = 0;         // for a person's key, this run
    std::vector<std::pair<Key, MachineTime>> typed;
    std::string last_status;
    std::string text;  // the last answer handed to the page, kept until the next
    // A run's answer apart: the page reads it after the run's last turn, when
    // a redraw may have asked for the status line.
    std::string run_text;
};
Page page;

std::span<unsigned char> program_state() {
    return {centrio_state_begin, static_cast<std::size_t>(centrio_state_end - centrio_state_begin)};
}

// "true ...", the PC's DOS clock (and its chip's when it differs), the
// machine, the boot and the machine time: what the terminal's line shows.
std::string status_text(const Machine& m) {
    PcClocksText clocks = pc_clocks(m);
    char time[48];
    std::snprintf(time, sizeof time, "machine time %.1f s", std::chrono::duration<double>(now(m.clock)).count());
    std::string line = "true " + date_time_text(true_now(m), 0);
    for (const std::string& field :
         {clocks.dos, clocks.rtc, page.profile, "boot " + std::to_string(page.session ? page.session->boots : 0),
          std::string(time)})
        if (!field.empty()) line.append("   ").append(field);
    return line;
}

void keep_screen(const Machine& m) {
    page.last_screen = m.video.cells;
    page.last_columns = m.video.columns;
    page.last_generation = m.video.generation.load(std::memory_order_relaxed);
}

// The program waits with no key queued: with a person at the keys, the
// machine stands still until the page hands one on (the clock with it, so
// a virtual clock does not race while they read the screen).
void key_wait(Hardware& hw) {
    take_snapshot_on_key_wait(hw);
    Machine& m = static_cast<Machine&>(hw);
    if (m.keyboard.scripted) return;
    keep_screen(m);
    page.waiting = true;
    ++page.waits;
    while (key_queue_empty(m.keyboard) && m.halt == Halt::none && !page.stop) emscripten_sleep(kKeyWaitRestMs);
    page.waiting = false;
    if (page.stop && m.halt == Halt::none) m.halt = Halt::power_off;
}

class PageWatcher final : public RunWatcher {
public:
    std::optional<std::string> started(Machine& m, const Session& session) override {
        page.machine = &m;
        page.session = &session;
        m.on_key_wait = key_wait;
        return std::nullopt;
    }
    // Called while the machine waits out its POST at real pace: a turn for
    // the page, which would otherwise not draw the POST's screen at all.
    void tick() override { emscripten_sleep(kPostRestMs); }
    void finished(bool) override {
        keep_screen(*page.machine);
        page.last_status = status_text(*page.machine);
        page.machine = nullptr;
        page.session = nullptr;
    }
    bool interrupted() const override { return page.stop; }
};

std::string typed_script() {
    std::string text;
    for (const auto& [key, at] : page.typed) {
        char time[32];
        std::snprintf(time, sizeof time, "@%.3f", std::chrono::duration<double>(at).count());
        if (!text.empty()) text += ',';
        text += key_script_name(key);
        text += time;
    }
    return text;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

json refused(int status, const std::string& message) { return {{"exit_status", status}, {"error", message}}; }

// One whole run from centurio-pc's options; --keys makes it scripted.
json run_options(const std::vector<std::string>& options, bool traced) {
    std::vector<std::string> words{"centurio-pc"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    cli::Parsed parsed = cli::parse_options(static_cast<int>(words.size()), argv.data());
    if (!parsed.error.empty()) return refused(64, parsed.error);
    const RunRequest& given = parsed.request;
    for (auto [said, option] : {std::pair{bool(given.floppy), "--floppy"},
                                {bool(given.image), "--image"},
                                {bool(given.screens), "--screens"},
                                {bool(given.report), "--report"},
                                {bool(given.trace), "--trace"},
                                {given.matrix, "--matrix"},
                                {bool(given.read_log), "--read-log"},
                                {given.cpu == RunCpu::x86, "--cpu x86"},
                                {given.help, "--help"},
                                {given.version, "--version"},
                                {given.list_machines, "--list-machines"}})
        if (said) return refused(64, std::string(option) + ": not in the web page's PC");
    std::string error;
    std::optional<RunSpec> spec = checked_run(given, std::chrono::system_clock::now(), &error);
    if (!spec) return refused(64, error);

    static int disks = 0;
    const fs::path floppy = "/floppy/" + std::to_string(++disks);
    std::error_code ec;
    fs::create_directories(floppy, ec);
    if (auto e = prepare_test_disk(floppy)) return refused(66, *e);
    int trace_fd = ::open(kTraceFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!traced && trace_fd >= 0) {
        ::close(trace_fd);
        trace_fd = -1;
    }
    spec->floppy = floppy;
    spec->trace_fd = trace_fd;
    spec->request.cpu = RunCpu::host;
    WebProgramLoader loader({&CentrioMain, program_state()}, {&YearShiftMain, program_state()});
    spec->loader = &loader;
    page.stop = false;
    page.waits = 0;
    page.typed.clear();
    page.profile = spec->profile.name;
    PageWatcher watcher;
    // However the run ends, the page is not left reading a machine that is gone.
    struct Forget {
        ~Forget() {
            page.machine = nullptr;
            page.session = nullptr;
            page.waiting = false;
        }
    } forget;
    RunResult result = run_pc(*spec, &watcher);
    if (!given.keys && !result.refused) result.request.typed_keys = typed_script();
    if (trace_fd >= 0) ::close(trace_fd);
    fs::remove_all(floppy, ec);
    if (result.refused) return refused(result.exit_status, *result.refused);
    return {{"exit_status", result.exit_status},
            {"summary", "centurio-pc: " + summary_line(result)},
            {"report", json::parse(report_json(result))},
            {"trace", file_text(kTraceFile)}};
}

const char* hand(std::string text) {
    page.text = std::move(text);
    return page.text.c_str();
}

}  // namespace
}  // namespace machine::web

using namespace machine;
using namespace machine::web;

extern "C" {

// The machines, each with what it models: [{"name", "models"}].
EMSCRIPTEN_KEEPALIVE const char* web_machines() {
    json list = json::array();
    for (const Profile& p : profiles()) list.push_back({{"name", p.name}, {"models", p.models}});
    return hand(list.dump());
}

// The 16 text colours as "#RRGGBB", the Unicode character of each CP437
// code, and, for each attribute, the attribute it is drawn as without colour:
// the snapshots' own rule, so the page's greys cannot drift from theirs.
EMSCRIPTEN_KEEPALIVE const char* web_display_tables() {
    json plain = json::array();
    for (int attribute = 0; attribute < 256; ++attribute) {
        const display::CellLook look =
            display::without_colour(display::look_of(static_cast<std::uint8_t>(attribute), Adapter::colour));
        plain.push_back(look.ink | look.paper << 4 | (look.blink ? 0x80 : 0));
    }
    json colours = json::array();
    for (const display::Rgb& c : display::kVgaPalette) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.r, c.g, c.b);
        colours.push_back(hex);
    }
    json unicode = json::array();
    for (int code = 0; code < 256; ++code)
        unicode.push_back(static_cast<std::uint32_t>(display::cp437_to_unicode(static_cast<std::uint8_t>(code))));
    return hand(json{{"colours", colours}, {"cp437", unicode}, {"plain", plain}}.dump());
}

// A whole run; `options` is a JSON array of centurio-pc's options, `traced`
// whether to keep its trace (it costs most of a scripted run's time).
// Returns {"exit_status", "summary", "report", "trace"}, or {"exit_status", "error"}.
EMSCRIPTEN_KEEPALIVE const char* web_run(const char* options, int traced) {
    auto answer = [](const json& j) {
        page.run_text = j.dump();
        return page.run_text.c_str();
    };
    // One PC: a second run while one waits would share its machine's hooks.
    if (page.machine != nullptr) return answer(refused(64, "a PC is already running in this page"));
    json given = json::parse(options, nullptr, false);
    std::vector<std::string> words;
    for (const json& w : given.is_array() ? given : json::array({nullptr})) {
        if (!w.is_string()) return answer(refused(64, "the options are not a JSON array of strings"));
        words.push_back(w.get<std::string>());
    }
    try {
        return answer(run_options(words, traced != 0));
    } catch (const std::exception& e) {
        return answer(refused(66, e.what()));
    }
}

// The screen now: 4000 bytes of character and attribute, row after row
// (40 or 80 cells a row, as web_columns says).
EMSCRIPTEN_KEEPALIVE const unsigned char* web_screen() {
    if (page.machine != nullptr) keep_screen(*page.machine);
    return reinterpret_cast<const unsigned char*>(page.last_screen.data());
}
EMSCRIPTEN_KEEPALIVE int web_columns() { return page.last_columns; }
EMSCRIPTEN_KEEPALIVE unsigned web_generation() {
    return page.machine != nullptr ? page.machine->video.generation.load(std::memory_order_relaxed)
                                   : page.last_generation;
}

// The line under the screen: the PC's now, or as the last run left it.
EMSCRIPTEN_KEEPALIVE const char* web_status() {
    if (page.machine == nullptr) return hand(page.last_status);
    return hand(page.last_status = status_text(*page.machine));
}

// Whether the program waits for the person's key now, and how many times it
// began to this run (one wait can follow another within a frame).
EMSCRIPTEN_KEEPALIVE int web_waiting() { return page.machine != nullptr && page.waiting; }
EMSCRIPTEN_KEEPALIVE int web_waits() { return page.waits; }

// The trace so far.
EMSCRIPTEN_KEEPALIVE const char* web_trace() { return hand(file_text(kTraceFile)); }

// A key from the person: code (ASCII, or 0 for an extended key) and scan code.
EMSCRIPTEN_KEEPALIVE int web_key(int code, int scan) {
    if (page.machine == nullptr) return 0;
    Key key{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)};
    if (!key_push(page.machine->keyboard, key)) return 0;
    page.typed.push_back({key, now(page.machine->clock)});
    return 1;
}

// Powers the running PC off at the program's next service call.
EMSCRIPTEN_KEEPALIVE void web_stop() {
    page.stop = true;
    if (page.machine != nullptr) page.machine->halt = Halt::power_off;
}

}  // extern "C"
