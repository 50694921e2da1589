// SPDX-License-Identifier: MIT
// The sweep: every file operation of a whole test, on each machine, crossed
// with {the operation fails, the disk is full there, the power goes right
// after it for 5 s, an hour, a day or three days, the power goes just before
// it, it fails as a critical error}, plus a write-protected disk; the same on a boot file typed by hand
// (bare line feeds: its first rewrite is a rename), with each rename
// failing; second parts started from a moment to a month after the restart;
// stale saved times no test left (ahead, behind, another PC's, garbage);
// and Ctrl-C or Ctrl-Break at each key wait, with BREAK off and on.
// After each point: no crash or hang (or sanitizer report: the program's
// process would end abnormally); AUTOEXEC.BAT present with the user's lines
// (only a cut inside a typed file's one rename may leave them in
// AUTOEXEC.BAK alone); and the real time back within the band of a whole
// test (the time of day, where the power was off for days: whole days are
// not counted in), or recoverable by booting again and running the test,
// or its loss told on the screen with no whole saved time left unused. A
// power cut is followed by the power coming back and the PC booting on with
// the rest of the keys, so a time saved whole with a block the next boot
// continues from comes back within the same run.
//
// In the test command: one machine and the stretches where faults once lost
// something. CENTURIO_SWEEP=full runs every point on every machine and
// prints the table (scripts/sweep.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/run_pc.h"
#include "robust_support.h"
#include "pc/test_disk.h"

namespace {

using e2e::PcRun;
using robust::kArmed;
using robust::kStarting;
using robust::little_endian;

const char kStart[] = "1999-06-15 10:20:30";
// More Enters than a whole test with a restart after a cut takes.
const char kKeys[] = "enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter";
const std::string kBefore = "@ECHO OFF\r\nREM the user's own lines\r\nPROMPT $P$G\r\n";
const std::string kAfter = "ECHO after the block\r\nREM last line\r\n";
// A whole test leaves the clock two to three seconds behind (the fractions of
// its whole-second readings, the saved time's among them), a second part
// resumed after a cut reads once more; a power cut may make the PC run a
// second whole test after the first, which loses as much again. A lost
// carry is three seconds (the leap-year test's wait) or more on top.
constexpr double kBandPerTest = -3.5;
constexpr double kBandHigh = 0.5;

// CENTURIO_SWEEP_CPU=x86 sweeps the floppy's own CENTRIO.EXE on the emulated 386.
std::string sweep_cpu() {
    const char* value = std::getenv("CENTURIO_SWEEP_CPU");
    return value != nullptr ? value : "host";
}

bool full_sweep() {
    const char* value = std::getenv("CENTURIO_SWEEP");
    return value != nullptr && std::string(value) == "full";
}

std::string without_cr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The user's text around a complete block, whatever the block holds, with
// CR LF or the bare line feeds it was typed with.
bool whole_text(const std::string& file) {
    static const std::regex block(
        "REM ----- Start of Centurio -----\n[^\n]*\n[^\n]*\n[^\n]*\nREM ----- End of Centurio -----\n");
    std::smatch m;
    const std::string text = without_cr(file);
    if (!std::regex_search(text, m, block)) return false;
    return m.prefix().str() == without_cr(kBefore) && m.suffix().str() == without_cr(kAfter);
}

// A saved time a test could carry: 4 bytes of a date from 1980 to 2037.
bool whole_saved_time(const PcRun& pc, const char* name) {
    if (!pc.has(name)) return false;
    std::string b = pc.file(name);
    if (b.size() < 4) return false;
    std::uint32_t v = static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8 |
                      static_cast<std::uint8_t>(b[2]) << 16 |
                      static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24;
    return v >= 315532800u && v <= 2145916799u;
}

enum class Verdict { held, recovered, reported, lost };

enum class Disk { fresh, typed, armed };

struct Point {
    std::string machine;
    std::string kind;  // "fails", "disk full", "cut after", "cut before", "write-protect", ...
    int op = 0;        // the file operation, from 1
    std::string op_name;
    std::vector<std::string> args;
    Disk disk = Disk::fresh;
    bool days = false;  // the power is off a day or more: whole days are not counted in
    std::string start = kStart;
    std::string saved;  // OLDTIME.DAT put on the disk first, when not empty
    // The real time less the PC's true time: a disk armed by a test that set
    // the clock at 1999-12-31 23:59:59.90 carries the real time of then.
    double real_offset = 0;
    std::string keys = kKeys;
};

Point at(std::string machine, std::string kind, int op, std::string op_name, std::vector<std::string> args, Disk disk,
         bool days = false) {
    Point p;
    p.machine = std::move(machine);
    p.kind = std::move(kind);
    p.op = op;
    p.op_name = std::move(op_name);
    p.args = std::move(args);
    p.disk = disk;
    p.days = days;
    return p;
}

struct Result {
    Verdict verdict = Verdict::lost;
    std::string why;
};

std::string last_screen(const PcRun& pc) { return pc.snapshot_count() > 0 ? pc.screen_text(pc.snapshot_count()) : ""; }

// The first parts that set the clock, each of which the clock may end behind by.
int tests_begun(const nlohmann::json& report) {
    int begun = 0;
    for (const auto& run : report["runs"])
        if (run["stdout"].get<std::string>().find("Waiting for system date") != std::string::npos) begun++;
    return std::max(begun, 1);
}

bool in_band(double error, bool days, int tests) {
    if (days) error = std::remainder(error, 86400.0);
    return error >= kBandPerTest * tests && error <= kBandHigh;
}

// The user boots the PC again and runs the test, on the clock as the run
// left it: recovered when that puts the real time back.
bool recovers(PcRun& pc, double error, bool days) {
    const int tests = tests_begun(pc.report());
    std::string clock = pc.report()["clock"]["dos"];
    if (clock.size() < 19 || clock.compare(0, 4, "1980") < 0) return false;
    // Without a boot file DOS asks for the date and gives its prompt, where
    // the user types CENTRIO: a boot file of that one line stands for it.
    if (!pc.has("AUTOEXEC.BAT")) pc.put("AUTOEXEC.BAT", "CENTRIO\r\n");
    pc.run({"--keys", kKeys, "--start", clock.substr(0, 19)});
    const nlohmann::json& again = pc.report();
    if (again.is_null()) return false;
    // The true time of this run is the clock the first left; the real one
    // is `error` away from it.
    return in_band(again["clock"]["error_seconds"].get<double>() + error, days, tests + tests_begun(again));
}

Result check(PcRun& pc, int status, const Point& p) {
    const nlohmann::json& r = pc.report();
    if (r.is_null()) return {Verdict::lost, "no report (status " + std::to_string(status) + ")"};
    if (status == 70) return {Verdict::lost, "the program's process ended abnormally: " + pc.err()};
    if (r["boot_limit_reached"]) return {Verdict::lost, "kept restarting"};
    if (status == 65) return {Verdict::lost, "still waiting for keys after " + std::string(kKeys)};
    bool in_boot_file = pc.has("AUTOEXEC.BAT") && whole_text(pc.file("AUTOEXEC.BAT"));
    bool in_backup = pc.has("AUTOEXEC.BAK") && whole_text(pc.file("AUTOEXEC.BAK"));
    // Only a typed file's first rewrite goes through a rename.
    if (!in_boot_file && !(p.disk == Disk::typed && in_backup))
        return {Verdict::lost, "the boot file's text is not in AUTOEXEC.BAT"};
    double error = r["clock"]["error_seconds"].get<double>() - p.real_offset;
    if (in_band(error, p.days, tests_begun(r)) && in_boot_file) return {Verdict::held, ""};
    std::string screen = last_screen(pc);
    std::ostringstream why;
    why << "clock " << r["clock"]["dos"].get<std::string>() << ", " << error << " s off";
    bool saved = whole_saved_time(pc, "OLDTIME.DAT") || whole_saved_time(pc, "OLDTIME.FEB");
    if (saved && recovers(pc, error, p.days)) return {Verdict::recovered, why.str() + ", recovered"};
    // Told by the program, or by DOS asking for the date when no boot file is left.
    for (const char* told : {"could not be re-instated", "Can't access file", "Current date is"})
        if (screen.find(told) != std::string::npos) {
            if (saved) return {Verdict::lost, why.str() + ", told (" + told + ") with a whole saved time left unused"};
            return {Verdict::reported, why.str() + ", told: " + told};
        }
    return {Verdict::lost, why.str()};
}

// A fresh test disk, copied from one made by the PC once, with the user's
// boot file: as the PC writes it (CR LF), typed by hand (bare line feeds),
// or armed as the first part leaves it before the restart.
void fresh_disk(PcRun& pc, const Point& p) {
    static const std::filesystem::path made = [] {
        static PcRun maker(sweep_cpu());
        maker.prepare_floppy();
        return maker.floppy();
    }();
    std::filesystem::create_directories(pc.floppy());
    for (const char* name : {"CENTRIO.EXE", "RESET.COM"})
        std::filesystem::copy_file(made / name, pc.floppy() / name, std::filesystem::copy_options::overwrite_existing);
    const std::string boot = kBefore + (p.disk == Disk::armed ? kArmed : kStarting) + kAfter;
    pc.put("AUTOEXEC.BAT", p.disk == Disk::typed ? without_cr(boot) : boot);
    if (!p.saved.empty()) pc.put("OLDTIME.DAT", p.saved);
}

struct Run {
    Result result;
    nlohmann::json report;
};

Run run_point(const Point& p) {
    PcRun pc(sweep_cpu());
    fresh_disk(pc, p);
    std::vector<std::string> args = {"--machine", p.machine, "--keys", p.keys, "--start", p.start};
    args.insert(args.end(), p.args.begin(), p.args.end());
    int status = pc.run(args);
    nlohmann::json report = pc.report();
    return {check(pc, status, p), report};
}

// Operations are picked by name: "write:3" is the clean run's third write,
// as --fault counts them.
using Names = std::set<std::string>;

// Every point of one machine and disk, checked as it runs. The cut right
// after each operation of the clean run tells its kind, so its name; the cut
// just before it the bytes written up to it, which the full disk there
// needs. Long cuts go only where the full sweep runs.
void sweep_disk(const std::string& machine, Disk disk, const Names* only, const Names* long_cuts,
                const std::function<void(const Point&, const Result&)>& note) {
    const std::string tag = disk == Disk::typed ? ", typed" : "";
    Point clean = at(machine, "clean" + tag, 0, "", {}, disk);
    Run base = run_point(clean);
    ASSERT_EQ(base.result.verdict, Verdict::held) << machine << tag << ": " << base.result.why;
    // Nothing picked: no operation's name to learn.
    int operations = only != nullptr && only->empty() ? 0 : base.report["disk"]["operations"].get<int>();
    std::set<std::int64_t> full_at;
    std::map<std::string, int> of_kind;
    Names seen;
    for (int op = 1; op <= operations; ++op) {
        std::string n = std::to_string(op);
        Point after = at(machine, "cut after" + tag, op, "", {"--power-off", "after-op=" + n}, disk);
        Run a = run_point(after);
        ASSERT_FALSE(a.report.is_null() || a.report["power_cuts"].empty()) << machine << " operation " << op;
        after.op_name = a.report["power_cuts"].at(0)["last_operation"];
        const std::string name = after.op_name + ":" + std::to_string(++of_kind[after.op_name]);
        seen.insert(name);
        if (only != nullptr && only->count(name) == 0) continue;
        note(after, a.result);
        if (long_cuts == nullptr || long_cuts->count(name) != 0)
            for (const char* off : {"1h", "1d", "3d"}) {
                Point longer = at(machine, "cut after, off " + std::string(off) + tag, op, after.op_name,
                                  {"--power-off", "after-op=" + n, "--off-for", off}, disk, off[1] == 'd');
                note(longer, run_point(longer).result);
            }
        Point before = at(machine, "cut before" + tag, op, after.op_name, {"--power-off", "before-op=" + n}, disk);
        Run b = run_point(before);
        note(before, b.result);
        Point fails = at(machine, "fails" + tag, op, after.op_name, {"--fault", "fail=any:" + n}, disk);
        note(fails, run_point(fails).result);
        // A floppy error DOS hands to the program's own critical-error
        // handler, which fails the call: DOS's prompt never shows.
        Point critical = at(machine, "critical error" + tag, op, after.op_name, {"--fault", "critical=any:" + n}, disk);
        note(critical, run_point(critical).result);
        if (after.op_name != "write" || b.report.is_null() || b.report["power_cuts"].empty()) continue;
        std::int64_t written_before = b.report["power_cuts"].at(0)["bytes_written"];
        if (!full_at.insert(written_before).second) continue;
        Point full = at(machine, "disk full" + tag, op, after.op_name,
                        {"--fault", "disk-full=" + std::to_string(written_before)}, disk);
        note(full, run_point(full).result);
    }
    // A name the clean run no longer has would leave its stretch unswept.
    for (const Names* picked : {only, long_cuts}) {
        if (picked == nullptr || operations == 0) continue;
        for (const std::string& name : *picked) {
            EXPECT_TRUE(seen.count(name)) << machine << tag << ": the clean run has no operation " << name;
        }
    }
    for (int n = 1; n <= 2; ++n) {
        Point rename =
            at(machine, "rename fails" + tag, n, "rename", {"--fault", "fail=rename:" + std::to_string(n)}, disk);
        note(rename, run_point(rename).result);
    }
    Point protect = at(machine, "write-protect" + tag, 0, "", {"--fault", "write-protect"}, disk);
    note(protect, run_point(protect).result);
}

// Second parts started a moment to a month after the restart (the PC
// switched off after it, or first booted from its hard disk), and saved
// times no test left on a fresh disk.
void sweep_roads(const std::string& machine, const std::function<void(const Point&, const Result&)>& note) {
    const std::uint32_t saved = 929442030;  // 1999-06-15 10:20:30
    const double offset = saved - 946684799.90;
    const char* const later[][2] = {{"0 s", "2000-01-01 00:00:05"},        {"a minute", "2000-01-01 00:01:05"},
                                    {"an hour", "2000-01-01 01:00:05"},    {"a day", "2000-01-02 00:00:05"},
                                    {"three days", "2000-01-04 00:00:05"}, {"a month", "2000-02-01 00:00:05"}};
    for (const auto& [name, start] : later) {
        Point p = at(machine, "second part later", 0, name, {}, Disk::armed, true);
        p.start = start;
        p.saved = little_endian(saved);
        p.real_offset = offset;
        note(p, run_point(p).result);
    }
    const std::pair<const char*, std::string> stale[] = {
        {"a day ahead", little_endian(929442030 + 86400)},
        {"two weeks behind", little_endian(929442030 - 14 * 86400)},
        {"another PC's, from 1 May", little_endian(925545600)},
        {"one from 2000", little_endian(946688400)},
        {"garbage", "abcd"},
        {"two bytes", "\x01\x02"},
    };
    for (const auto& [name, bytes] : stale) {
        Point p = at(machine, "stale saved time", 0, name, {}, Disk::fresh);
        p.saved = bytes;
        note(p, run_point(p).result);
    }
    // Ctrl-C or Ctrl-Break in place of the key at each of a whole test's
    // key waits, with DOS's BREAK off and on.
    for (int wait = 0; wait < 4; ++wait)
        for (const char* key : {"ctrl-c", "ctrl-break"})
            for (const char* brk : {"off", "on"}) {
                std::string keys;
                for (int i = 0; i < wait; ++i) keys += "enter,";
                keys += std::string(key) + "," + kKeys;
                Point p = at(machine, "break at a key wait", wait + 1, std::string(key) + ", BREAK " + brk,
                             {"--set", std::string("break=") + brk}, Disk::fresh);
                p.keys = keys;
                note(p, run_point(p).result);
            }
}

struct Share {
    const Names* fresh = nullptr;      // operations of a fresh disk's test; all when null
    const Names* long_cuts = nullptr;  // where the power stays off an hour and more
    const Names* typed = nullptr;      // operations of a typed boot file's test
};

void sweep_machine(const std::string& machine, const Share& share,
                   const std::function<void(const Point&, const Result&)>& note) {
    sweep_disk(machine, Disk::fresh, share.fresh, share.long_cuts, note);
    sweep_disk(machine, Disk::typed, share.typed, share.long_cuts, note);
    sweep_roads(machine, note);
}

const char* verdict_name(Verdict v) {
    return v == Verdict::held        ? "held"
           : v == Verdict::recovered ? "recovered"
           : v == Verdict::reported  ? "reported"
                                     : "LOST";
}

void sweep(const std::vector<std::string>& machines, const Share& share) {
    std::map<std::pair<std::string, std::string>, std::map<Verdict, int>> table;
    for (const std::string& machine : machines) {
        sweep_machine(machine, share, [&](const Point& p, const Result& r) {
            table[{p.machine, p.kind}][r.verdict]++;
            std::string where = p.machine + ", " + p.kind +
                                (p.op                ? " operation " + std::to_string(p.op) + " (" + p.op_name + ")"
                                 : p.op_name.empty() ? ""
                                                     : " (" + p.op_name + ")");
            if (r.verdict == Verdict::lost) ADD_FAILURE() << where << ": " << r.why;
            if (full_sweep() && r.verdict != Verdict::held)
                std::cout << "  " << verdict_name(r.verdict) << ": " << where << ": " << r.why << "\n";
        });
    }
    if (!full_sweep()) return;
    std::cout << "\n| machine | point | held | recovered | loss reported | lost |\n|---|---|---|---|---|---|\n";
    for (const auto& [key, counts] : table) {
        auto count = [&](Verdict v) { return counts.count(v) ? counts.at(v) : 0; };
        std::cout << "| " << key.first << " | " << key.second << " | " << count(Verdict::held) << " | "
                  << count(Verdict::recovered) << " | " << count(Verdict::reported) << " | " << count(Verdict::lost)
                  << " |\n";
    }
}

TEST(Sweep, EveryFileOperationFailingFullOrCutLosesNeitherTheTimeNorTheBootFile) {
    if (full_sweep()) {
        sweep({"y2k-ready", "at-no-fix", "ps2"}, {});
        return;
    }
    // The stretches where a cut or a fault once lost something: the saved
    // time written before the first set, the chip's reading after it, the
    // armed block written in place, the BIOS fix kept in it, the leap-year
    // test's carried time stored before its set, the reset block written in
    // place and the restore. Long cuts at the writes that matter most; a
    // typed boot file only whole and with its renames failing.
    const Names fresh = {"open:1",  "create:1", "write:1",  "close:1",              // the saved time
                         "open:2",  "write:2",  "close:2",                          // the chip's reading
                         "open:5",  "write:4",  "close:6",                          // the armed block
                         "open:11", "write:6",  "close:12",                         // the BIOS fix kept
                         "open:12", "remove:3", "create:4", "write:7", "close:14",  // the carried time
                         "open:14", "write:9",  "close:17",                         // the reset block
                         "open:15", "remove:4", "remove:5"};                        // the restore
    const Names long_cuts = {"write:1", "write:2", "write:4", "write:6", "write:7", "write:9"};
    const Names typed = {};
    sweep({"y2k-ready"}, {&fresh, &long_cuts, &typed});
}

}  // namespace
