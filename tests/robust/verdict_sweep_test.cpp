// SPDX-License-Identifier: MIT
// The verdicts through power cuts: a whole test, cut right after and just
// before each of its file operations and at every moment of machine time
// (both parts, the restart, POST), with the power off 5 s and an hour, and
// the same with the BIOS fix's keeping failing. After each cut every row
// shows what the test without a cut showed, or says it could not be tested
// again and leaves its bit out of the status. Row 12 judged afresh and
// differently, from a chip no second part had set, is counted apart and
// fails as well: a chip that ran into 2000 by itself in a long restart (as
// Bochs's, an hour behind the time set, did off an hour) is not what the
// BIOS did.
//
// In the test command: at-no-fix and no-leap, whose failing rows cover
// every row that fails after the restart. CENTURIO_SWEEP=full runs every
// machine (or those CENTURIO_SWEEP_MACHINES lists, comma-separated), also
// brought back with the clock put right, and prints the table
// (scripts/sweep.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "e2e/run_pc.h"

namespace {

using e2e::PcRun;

const char kStart[] = "1999-06-15 10:20:30";
// More Enters than a whole test with a restart after a cut takes.
const char kKeys[] = "enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter";
// The write that keeps the BIOS fix in the armed block, on a fresh disk.
const char kKeepingFails[] = "fail=write:6";
const int kBiosFixRow = 12;

bool full_sweep() {
    const char* value = std::getenv("CENTURIO_SWEEP");
    return value != nullptr && std::string(value) == "full";
}

std::string sweep_cpu() {
    const char* value = std::getenv("CENTURIO_SWEEP_CPU");
    return value != nullptr ? value : "host";
}

struct Seen {
    int status = -1;
    std::string outcome;
    std::map<int, std::string> looks;  // by grid row
    bool fired = false;
    int operations = 0;
    double results_at = 0;
    double second_boot_at = 0;     // machine time of the restart's boot
    bool kept = false;             // the last second part started with a kept BIOS fix
    bool second_part_set = false;  // a second part before the last set the clock
    std::string summary;
};

// What the trace says of the second parts: whether one before the last
// set the clock, which its chip then shows in place of what the BIOS did.
bool earlier_second_part_set_clock(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    bool in_second = false;
    bool set_in_this = false;
    bool set_before = false;
    while (std::getline(lines, line)) {
        if (line.find("program starts: ") != std::string::npos) {
            set_before = set_before || set_in_this;
            set_in_this = false;
            in_second = line.find("CENTRIO.EXE ") != std::string::npos;
        } else if (in_second && line.find("DOS set ") != std::string::npos) {
            set_in_this = true;
        }
    }
    return set_before;
}

Seen run(const std::string& machine, const std::vector<std::string>& more) {
    PcRun pc(sweep_cpu());
    const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
    std::vector<std::string> args = {"--machine", machine, "--keys",  kKeys,
                                     "--start",   kStart,  "--trace", trace.string()};
    args.insert(args.end(), more.begin(), more.end());
    Seen s;
    s.status = pc.run(args);
    const nlohmann::json& r = pc.report();
    if (r.is_null()) return s;
    s.outcome = r["outcome"];
    s.summary = r["summary"];
    s.fired = !r["power_cuts"].empty();
    s.operations = r["disk"]["operations"];
    if (r["results_shown_at_seconds"].is_number()) s.results_at = r["results_shown_at_seconds"];
    for (const auto& row : r["results"]["grid"]) s.looks[row["row"].get<int>()] = row["look"];
    const auto& runs = r["runs"];
    if (!runs.empty()) {
        // The report gives the command line as UTF-8 from Latin-1.
        std::string line = runs.back()["command_line"];
        std::size_t space = line.find(' ');
        if (space != std::string::npos && space + 1 < line.size()) {
            unsigned c = static_cast<unsigned char>(line[space + 1]);
            if (c >= 0xC0 && space + 2 < line.size())
                c = (c & 0x1F) << 6 | (static_cast<unsigned char>(line[space + 2]) & 0x3F);
            // A kept verdict: bit 5 with bits 3 and 4 clear.
            s.kept = (c & 0x38) == 0x20;
        }
    }
    const std::string text = testing_support::slurp(trace);
    s.second_part_set = earlier_second_part_set_clock(text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("  boot 2") != std::string::npos) {
            s.second_boot_at = std::stod(line);
            break;
        }
    return s;
}

int flag_bit(int row) {
    switch (row) {
    case 6:
        return 2;
    case 8:
        return 1;
    case 12:
        return 4;
    case 14:
        return 8;
    case 18:
        return 16;
    default:
        return 0;
    }
}

enum class Kind { same_kept, same_judged, not_retested, pc_own, changed, not_fired };

Kind judge(const Seen& clean, const Seen& cut, std::string& why) {
    if (!cut.fired) return Kind::not_fired;
    if (cut.outcome != "completed") {
        why = std::string("did not complete: ").append(cut.summary);
        return Kind::changed;
    }
    int left_out = 0;
    bool not_retested = false;
    bool own = false;
    for (const auto& [row, look] : clean.looks) {
        const std::string shown = cut.looks.count(row) ? cut.looks.at(row) : "none";
        if (shown == look) continue;
        // A row's bit is in the status only where it shows Fail.
        const int was = look == "fail" ? flag_bit(row) : 0;
        if (shown == "not-retested" && row == kBiosFixRow) {
            not_retested = true;
            left_out += was;
        } else if (row == kBiosFixRow && !cut.kept && !cut.second_part_set) {
            own = true;
            left_out += was - (shown == "fail" ? flag_bit(row) : 0);
        } else {
            why.append("row ")
                .append(std::to_string(row))
                .append(" ")
                .append(look)
                .append(" -> ")
                .append(shown)
                .append("; ");
        }
    }
    if (cut.status != clean.status - left_out)
        why.append("status ")
            .append(std::to_string(clean.status))
            .append(" -> ")
            .append(std::to_string(cut.status))
            .append("; ");
    if (!why.empty()) return Kind::changed;
    if (not_retested) return Kind::not_retested;
    if (own) return Kind::pc_own;
    return cut.kept ? Kind::same_kept : Kind::same_judged;
}

struct Tally {
    std::map<Kind, int> count;
};

// The test command cuts after each operation of the first machine only, and
// once a second; the full sweep each side of every operation and four times
// a second, off 5 s and an hour.
void sweep_machine(const std::string& machine, bool everything, bool operations, Tally& tally) {
    const Seen clean = run(machine, {});
    ASSERT_EQ(clean.outcome, "completed") << machine << ": " << clean.summary;
    ASSERT_GT(clean.second_boot_at, 0) << machine;

    std::vector<std::vector<std::string>> points;
    const std::vector<std::string> offs =
        everything ? std::vector<std::string>{"5s", "1h"} : std::vector<std::string>{"1h"};
    for (int op = 1; operations && op <= clean.operations; ++op)
        for (const char* side : {"after-op=", "before-op="})
            for (const std::string& off : offs) {
                if (!everything && std::string(side) == "before-op=") continue;
                points.push_back({"--power-off", std::string(side).append(std::to_string(op)), "--off-for", off});
            }
    const double step = everything ? 0.25 : 1.0;
    for (double at = 0; at <= clean.results_at + 0.5; at += step) {
        char when[32];
        std::snprintf(when, sizeof when, "at=%.2f", at);
        for (const std::string& off : everything ? offs : std::vector<std::string>{"5s"})
            points.push_back({"--power-off", when, "--off-for", off});
        // Back with the clock put right, as a person in the setup does.
        if (everything && at == static_cast<int>(at))
            points.push_back({"--power-off", when, "--off-for", "1h", "--back-at-true-time"});
        // The verdict not kept: only a cut after the test's own set shows it.
        // A cut before the restart runs the first part again, which saves the
        // real time anew, and the write that fails is then its own arming.
        if (at >= clean.second_boot_at) points.push_back({"--power-off", when, "--fault", kKeepingFails});
    }
    for (const std::vector<std::string>& point : points) {
        const Seen cut = run(machine, point);
        std::string why;
        Kind kind = judge(clean, cut, why);
        tally.count[kind]++;
        if (kind == Kind::pc_own) why = "row 12 judged afresh and differently";
        if (kind == Kind::changed || kind == Kind::pc_own) {
            std::string where = machine;
            for (const std::string& p : point) where.append(" ").append(p);
            ADD_FAILURE() << where << ": " << why;
        }
    }
}

TEST(Sweep, NoPowerCutTurnsAPassIntoAFailOrBack) {
    std::vector<std::string> machines = {"at-no-fix", "no-leap"};
    if (const char* only = std::getenv("CENTURIO_SWEEP_MACHINES"); full_sweep() && only != nullptr) {
        machines.clear();
        std::istringstream names(only);
        for (std::string name; std::getline(names, name, ',');) machines.push_back(name);
    } else if (full_sweep())
        machines = {"y2k-ready",     "at-bios-fix",  "at-no-fix",        "at-boot-fix",  "ps2",
                    "bios-range-94", "bios-no-2000", "bios-set-no-2000", "bios-no-leap", "rtc-no-leap",
                    "no-leap",       "dosbox",       "qemu-seabios",     "bochs",        "dosbox-bios",
                    "v86",           "dosbox-x"};
    std::map<std::string, Tally> table;
    for (const std::string& machine : machines)
        sweep_machine(machine, full_sweep(), full_sweep() || machine == machines.front(), table[machine]);
    if (!full_sweep()) return;
    std::cout << "\n| machine | cuts tried | same, BIOS fix kept | same, judged again | BIOS fix not re-tested "
                 "| BIOS fix judged afresh, differs | changed | never fired |\n|---|---|---|---|---|---|---|---|\n";
    for (const auto& [machine, t] : table) {
        auto n = [&](Kind k) { return t.count.count(k) ? t.count.at(k) : 0; };
        int tried = 0;
        for (const auto& [k, c] : t.count) tried += k == Kind::not_fired ? 0 : c;
        std::cout << "| " << machine << " | " << tried << " | " << n(Kind::same_kept) << " | " << n(Kind::same_judged)
                  << " | " << n(Kind::not_retested) << " | " << n(Kind::pc_own) << " | " << n(Kind::changed) << " | "
                  << n(Kind::not_fired) << " |\n";
    }
}

}  // namespace
