// The sweep: every file operation of a whole test, on each machine, crossed
// with {the operation fails, the disk is full there, the power goes right
// after it, the power goes just before it}, plus a write-protected disk.
// After each point: no crash or hang (or sanitizer report: the program's
// process would end abnormally); the user's boot-file text whole in
// AUTOEXEC.BAT or AUTOEXEC.BAK; and the real time back within the band of a
// whole test, or its loss told on the screen. A power cut is followed by the
// power coming back and the PC booting on with the rest of the keys, so a
// time that is recoverable (saved whole, with a block the next boot
// continues from) comes back within the same run.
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
#include "host/test_disk.h"

namespace {

using e2e::PcRun;

const char kStart[] = "1999-06-15 10:20:30";
// More Enters than a whole test with a restart after a cut takes.
const char kKeys[] = "enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter";
const std::string kBefore = "@ECHO OFF\r\nREM the user's own lines\r\nPROMPT $P$G\r\n";
const std::string kAfter = "ECHO after the block\r\nREM last line\r\n";
// A whole test leaves the clock about two seconds behind (the fractions of
// its whole-second readings); a power cut may make the PC run a second whole
// test after the first. A lost carry is five seconds or more.
constexpr double kBandLow = -5.0;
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

// The user's text around a complete block, whatever the block holds.
bool whole_text(const std::string& file) {
    static const std::regex block(
        "REM ----- Start of Centurio -----\r\n[^\r\n]*\r\n[^\r\n]*\r\n[^\r\n]*\r\nREM ----- End of Centurio -----\r\n");
    std::smatch m;
    if (!std::regex_search(file, m, block)) return false;
    return m.prefix().str() == kBefore && m.suffix().str() == kAfter;
}

enum class Verdict { held, reported, lost };

struct Point {
    std::string machine;
    std::string kind;  // "fails", "disk full", "cut after", "cut before", "write-protect"
    int op = 0;        // the file operation, from 1
    std::string op_name;
    std::vector<std::string> args;
};

struct Result {
    Verdict verdict = Verdict::lost;
    std::string why;
};

std::string last_screen(const PcRun& pc) { return pc.snapshot_count() > 0 ? pc.screen_text(pc.snapshot_count()) : ""; }

Result check(PcRun& pc, int status) {
    const nlohmann::json& r = pc.report();
    if (r.is_null()) return {Verdict::lost, "no report (status " + std::to_string(status) + ")"};
    if (status == 70) return {Verdict::lost, "the program's process ended abnormally: " + pc.err()};
    if (r["boot_limit_reached"]) return {Verdict::lost, "kept restarting"};
    if (status == 65) return {Verdict::lost, "still waiting for keys after " + std::string(kKeys)};
    bool text = (pc.has("AUTOEXEC.BAT") && whole_text(pc.file("AUTOEXEC.BAT"))) ||
                (pc.has("AUTOEXEC.BAK") && whole_text(pc.file("AUTOEXEC.BAK")));
    if (!text) return {Verdict::lost, "the boot file's text is in neither AUTOEXEC.BAT nor AUTOEXEC.BAK"};
    double error = r["clock"]["error_seconds"];
    if (error >= kBandLow && error <= kBandHigh) return {Verdict::held, ""};
    std::string screen = last_screen(pc);
    std::ostringstream why;
    why << "clock " << r["clock"]["dos"].get<std::string>() << ", " << error << " s off";
    // Told by the program, or by DOS asking for the date when no boot file is left.
    for (const char* told : {"could not be re-instated", "Can't access file", "Current date is"})
        if (screen.find(told) != std::string::npos) return {Verdict::reported, why.str() + ", told: " + told};
    return {Verdict::lost, why.str()};
}

// A fresh test disk, copied from one made by the PC once, with the user's
// boot file.
void fresh_disk(PcRun& pc) {
    static const std::filesystem::path made = [] {
        static PcRun maker(sweep_cpu());
        maker.prepare_floppy();
        return maker.floppy();
    }();
    std::filesystem::create_directories(pc.floppy());
    for (const char* name : {"CENTRIO.EXE", "RESET.COM"})
        std::filesystem::copy_file(made / name, pc.floppy() / name, std::filesystem::copy_options::overwrite_existing);
    pc.put("AUTOEXEC.BAT", kBefore + machine::kFreshAutoexec + kAfter);
}

struct Run {
    Result result;
    nlohmann::json report;
};

Run run_point(const Point& p) {
    PcRun pc(sweep_cpu());
    fresh_disk(pc);
    std::vector<std::string> args = {"--machine", p.machine, "--keys", kKeys, "--start", kStart};
    args.insert(args.end(), p.args.begin(), p.args.end());
    int status = pc.run(args);
    return {check(pc, status), pc.report()};
}

// Every point of one machine, checked as it runs. The cut right after an
// operation tells its kind, the cut just before it the bytes written up to
// it, which the full disk there needs.
void sweep_machine(const std::string& machine, const std::set<int>* only,
                   const std::function<void(const Point&, const Result&)>& note) {
    Run base = run_point({machine, "clean", 0, "", {}});
    ASSERT_EQ(base.result.verdict, Verdict::held) << machine << ": " << base.result.why;
    int operations = base.report["disk"]["operations"];
    std::set<std::int64_t> full_at;
    for (int op = 1; op <= operations; ++op) {
        if (only != nullptr && only->count(op) == 0) continue;
        std::string n = std::to_string(op);
        Point after{machine, "cut after", op, "", {"--power-off", "after-op=" + n}};
        Run a = run_point(after);
        ASSERT_FALSE(a.report.is_null() || a.report["power_cuts"].empty()) << machine << " operation " << op;
        after.op_name = a.report["power_cuts"].at(0)["last_operation"];
        note(after, a.result);
        Point before{machine, "cut before", op, after.op_name, {"--power-off", "before-op=" + n}};
        Run b = run_point(before);
        note(before, b.result);
        Point fails{machine, "fails", op, after.op_name, {"--fault", "fail=any:" + n}};
        note(fails, run_point(fails).result);
        if (after.op_name != "write" || b.report.is_null() || b.report["power_cuts"].empty()) continue;
        std::int64_t written_before = b.report["power_cuts"].at(0)["bytes_written"];
        if (!full_at.insert(written_before).second) continue;
        Point full{machine, "disk full", op, after.op_name, {"--fault", "disk-full=" + std::to_string(written_before)}};
        note(full, run_point(full).result);
    }
    Point protect{machine, "write-protect", 0, "", {"--fault", "write-protect"}};
    note(protect, run_point(protect).result);
}

const char* verdict_name(Verdict v) { return v == Verdict::held ? "held" : v == Verdict::reported ? "reported" : "LOST"; }

void sweep(const std::vector<std::string>& machines, const std::set<int>* only) {
    std::map<std::pair<std::string, std::string>, std::map<Verdict, int>> table;
    for (const std::string& machine : machines) {
        sweep_machine(machine, only, [&](const Point& p, const Result& r) {
            table[{p.machine, p.kind}][r.verdict]++;
            std::string where = p.machine + ", " + p.kind + (p.op ? " operation " + std::to_string(p.op) + " (" + p.op_name + ")" : "");
            if (r.verdict == Verdict::lost) ADD_FAILURE() << where << ": " << r.why;
            if (full_sweep() && r.verdict != Verdict::held) std::cout << "  " << verdict_name(r.verdict) << ": " << where << ": " << r.why << "\n";
        });
    }
    if (!full_sweep()) return;
    std::cout << "\n| machine | point | held | loss reported | lost |\n|---|---|---|---|---|\n";
    for (const auto& [key, counts] : table) {
        auto count = [&](Verdict v) { return counts.count(v) ? counts.at(v) : 0; };
        std::cout << "| " << key.first << " | " << key.second << " | " << count(Verdict::held) << " | "
                  << count(Verdict::reported) << " | " << count(Verdict::lost) << " |\n";
    }
}

TEST(Sweep, EveryFileOperationFailingFullOrCutLosesNeitherTheTimeNorTheBootFile) {
    if (full_sweep()) {
        sweep({"y2k-ready", "at-no-fix", "ps2"}, nullptr);
        return;
    }
    // The stretches where a cut or a fault once lost something (by the
    // operations of a test on this machine): the saved time written before
    // the first set (1-6), the armed boot file put in place (21-25), the
    // leap-year test's carried time stored before its set (28-31), and the
    // reset boot file put in place and the restore (46-54).
    const std::set<int> critical = {1, 3, 5, 6, 21, 22, 23, 24, 25, 28, 29, 30, 31, 46, 47, 48, 49, 50, 51, 53, 54};
    sweep({"y2k-ready"}, &critical);
}

}  // namespace
