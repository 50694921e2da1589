// SPDX-License-Identifier: MIT
#include "run/check.h"

#include "plan/pc_hooks.h"
#include "plan/pc_plan.h"
#include "text/key_names.h"

namespace machine {

using namespace std::chrono;

TrueTime default_start(system_clock::time_point host_now) {
    auto today = floor<days>(host_now);
    return TrueTime{sys_days{today}} + floor<duration<std::int64_t, std::centi>>(host_now - today);
}

std::optional<Profile> requested_machine(const RunRequest& given, std::string* error) {
    std::optional<PcPlan> plan = plan_pc({given.machine, given.settings, std::nullopt, false}, error);
    if (!plan) return std::nullopt;
    return plan->profile;
}

bool is_disk_fault(const FloppyFaults& f) { return f.bad_sector || f.not_ready || f.disk_change; }

// What an image cannot do yet, or does not do at all, said by name.
std::optional<std::string> image_refusal(const RunRequest& given) {
    if (given.cpu == RunCpu::host)
        return "--cpu host: the floppy image's own DOS is real-mode code that only the emulated 386 runs; leave --cpu out with --image";
    if (given.floppy) return "--floppy: --image is drive A: already; give one of the two";
    for (const Given<FloppyFaults>& f : given.faults)
        if (!f.value.write_protect && !is_disk_fault(f.value))
            return "--fault " + f.text +
                   ": with --image the faults are the disk's: write-protect, bad-sector=N, not-ready, disk-change";
    return std::nullopt;
}

std::optional<RunSpec> checked_run(const RunRequest& given, system_clock::time_point now, std::string* error) {
    std::optional<std::filesystem::path> floppy;
    if (given.floppy) floppy = *given.floppy;
    std::optional<PcPlan> pc = plan_pc({given.machine, given.settings, floppy, given.start.has_value()}, error);
    if (!pc) return std::nullopt;
    const Profile& profile = pc->profile;

    if (given.image)
        if (auto e = image_refusal(given)) {
            *error = *e;
            return std::nullopt;
        }
    if (!given.image)
        for (const Given<FloppyFaults>& f : given.faults)
            if (is_disk_fault(f.value)) {
                *error = "--fault " + f.text + ": an error of a floppy image's sectors; only with --image";
                return std::nullopt;
            }
    RunSpec spec;
    RunRequest& r = spec.request;
    r = given;
    spec.profile = profile;
    r.machine = profile.name;
    r.settings = setting_texts(profile);
    if (r.matrix && !r.keys) {
        Given<Typist> keys{kTableKeys, {}};
        std::string bad;
        typist_load(keys.value, keys.text, &bad);
        r.keys = keys;
    }
    // Someone watching sees the machine's pace; a script alone need not wait on it.
    r.speed = given.speed.value_or(r.keys && !r.watch ? Speed::virtual_time : Speed::real);
    r.cpu = cpu_of(given);
    r.start = given.start.value_or(default_start(now));
    // A floppy of the user's keeps its PC from one run to the next.
    if (floppy) {
        const HostTime host_now = floor<microseconds>(now);
        const MachineTime away = pc->resumed ? time_away(*pc->resumed, host_now) : MachineTime{0};
        if (pc->resumed) r.start = pc->resumed->true_at_off + away;
        // Kept before the signals are let go, so a second Ctrl-C cannot cut it short.
        spec.at_power_off = [floppy = *floppy, kept = profile](Machine& m) { keep_pc(m, floppy, kept); };
        spec.after_power_on = [plan = *pc, away](Machine& m) { note_pc(m, plan, away); };
    }
    return spec;
}

}  // namespace machine
