#include "run/check.h"

#include "run/pc_state.h"
#include "text/key_names.h"

namespace machine {

using namespace std::chrono;

TrueTime default_start(system_clock::time_point host_now) {
    auto today = floor<days>(host_now);
    return TrueTime{sys_days{today}} + floor<duration<std::int64_t, std::centi>>(host_now - today);
}

std::vector<std::string> setting_texts(const Profile& p) {
    std::vector<std::string> texts;
    for (const auto& [key, value] : settings_of(p)) texts.push_back(key + "=" + value);
    return texts;
}

std::optional<Profile> requested_machine(const RunRequest& given, std::string* error) {
    const std::string name = given.machine.value_or(kDefaultMachine);
    std::optional<Profile> profile = find_profile(name);
    if (!profile) {
        std::string names;
        for (const Profile& p : profiles()) names += (names.empty() ? "" : ", ") + p.name;
        *error = "--machine: no machine named '" + name + "'; the machines are " + names;
        return std::nullopt;
    }
    for (const std::string& s : given.settings)
        if (auto e = apply_setting(*profile, s)) {
            *error = "--set: " + *e;
            return std::nullopt;
        }
    return profile;
}

bool is_disk_fault(const FloppyFaults& f) { return f.bad_sector || f.not_ready || f.disk_change; }

// What an image cannot do yet, or does not do at all, said by name.
std::optional<std::string> image_refusal(const RunRequest& given) {
    if (given.cpu == RunCpu::host)
        return "--cpu host: the floppy image's own DOS is real-mode code that only the emulated 386 runs; leave --cpu out with --image";
    if (given.floppy) return "--floppy: --image is drive A: already; give one of the two";
    for (const Given<FloppyFaults>& f : given.faults)
        if (!f.value.write_protect && !is_disk_fault(f.value))
            return "--fault " + f.text + ": with --image the faults are the disk's: write-protect, bad-sector=N, not-ready, disk-change";
    return std::nullopt;
}

std::optional<RunSpec> checked_run(const RunRequest& given, system_clock::time_point now, std::string* error) {
    std::optional<Profile> profile = requested_machine(given, error);
    if (!profile) return std::nullopt;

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
    if (r.matrix && !r.keys) {
        Given<Typist> keys{kTableKeys, {}};
        std::string bad;
        typist_load(keys.value, keys.text, &bad);
        r.keys = keys;
    }
    r.speed = given.speed.value_or(r.keys ? Speed::virtual_time : Speed::real);
    r.cpu = cpu_of(given);
    r.start = given.start.value_or(default_start(now));
    // A floppy of the user's keeps its PC from one run to the next.
    if (given.floppy) {
        std::optional<PcPlan> pc = plan_pc(*given.floppy, *profile, given.machine.has_value(), given.settings, given.start.has_value(), error);
        if (!pc) return std::nullopt;
        *profile = pc->profile;
        const HostTime host_now = floor<microseconds>(now);
        const MachineTime away = pc->resumed ? time_away(*pc->resumed, host_now) : MachineTime{0};
        if (pc->resumed) r.start = pc->resumed->true_at_off + away;
        spec.after_power_on = [plan = *pc, away](Machine& m) { note_pc(m, plan, away); };
        // Kept before the signals are let go, so a second Ctrl-C cannot cut it short.
        spec.at_power_off = [floppy = std::filesystem::path(*given.floppy), kept = *profile](Machine& m) { keep_pc(m, floppy, kept); };
    }
    spec.profile = *profile;
    r.machine = profile->name;
    r.settings = setting_texts(*profile);
    return spec;
}

}  // namespace machine
