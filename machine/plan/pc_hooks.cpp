// SPDX-License-Identifier: MIT
#include "plan/pc_hooks.h"

#include <algorithm>
#include <cstdio>

#include "kept/state_file.h"

namespace machine {

using namespace std::chrono;

MachineTime time_away(const PcState& s, HostTime host_now) {
    // A host clock set back by 10 s would give -10 s; the chip is then counted on by zero instead.
    return std::max(MachineTime{0}, duration_cast<MachineTime>(host_now - s.host_at_off));
}

void resume_pc(Machine& m, const PcState& s, MachineTime away) { rtc_resume(m.rtc, s.chip, away, now(m.clock)); }

namespace {

std::string away_text(std::int64_t us) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
    return text;
}

}  // namespace

void note_pc(Machine& m, const PcPlan& plan, MachineTime away) {
    // The whole record is replaced, so `kept` and `keep_error` from an earlier run are gone before
    // keep_pc fills them in.
    m.pc = PcRecord{};
    m.pc.on_floppy = true;
    m.pc.new_because = plan.notice;
    // With no PC to resume, the chip stays as the power-on left it and no time away is noted.
    if (!plan.resumed) return;
    resume_pc(m, *plan.resumed, away);
    m.pc.resumed = true;
    m.pc.away_us = away.count();
}

void keep_pc(Machine& m, const std::filesystem::path& floppy, const Profile& p) {
    HostTime host_now = floor<microseconds>(system_clock::now());
    if (auto e = save_pc(m, p, floppy, host_now))
        m.pc.keep_error = *e;
    else
        m.pc.kept = true;
}

std::vector<std::string> pc_lines(const PcRecord& pc, bool quiet) {
    std::vector<std::string> lines;
    if (!pc.new_because.empty()) lines.push_back(pc.new_because);
    if (pc.resumed && !quiet)
        lines.push_back("the floppy's PC was switched on again, " + away_text(pc.away_us) +
                        " of host time after its power-off");
    // Told even when `quiet`, unlike the line about resuming. It goes by what keep_pc recorded, so
    // these lines have to be asked for after it.
    if (pc.on_floppy && !pc.kept)
        lines.push_back(std::string("the PC could not be kept on the floppy: ") + pc.keep_error);
    return lines;
}

}  // namespace machine
