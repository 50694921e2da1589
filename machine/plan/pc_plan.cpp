// SPDX-License-Identifier: MIT
#include "plan/pc_plan.h"

#include <map>

#include "kept/state_file.h"
#include "text/date_time.h"

namespace machine {
namespace {

using Settings = std::map<std::string, std::string>;

Settings settings_map(const std::vector<std::pair<std::string, std::string>>& settings) {
    // Being sorted by key, two of these compare equal whatever order their settings were listed
    // in.
    return Settings(settings.begin(), settings.end());
}

// The profile a state names, with its settings; nullopt when this program
// does not know it.
std::optional<Profile> profile_of(const PcState& s, std::string* why) {
    std::optional<Profile> p = find_profile(s.machine);
    if (!p) {
        *why = "it names a machine '" + s.machine + "' this centurio-pc does not know";
        return std::nullopt;
    }
    // The settings go onto this copy one by one, and the first that is refused rejects the whole
    // state, so a PC is never resumed with part of its settings.
    for (const auto& [key, value] : s.settings)
        if (auto e = apply_setting(*p, key + "=" + value)) {
            *why = "its setting " + key + "=" + value + " is not known: " + *e;
            return std::nullopt;
        }
    return p;
}

// The machine's name and the settings in which it differs from its own profile's.
std::string machine_text(const std::string& name, const Settings& settings) {
    // `name` must be a known machine, as the lookup is not checked; plan_pc passes only names
    // whose profile it has already found.
    const Settings base = settings_map(settings_of(*find_profile(name)));
    std::string text = name;
    for (const auto& [key, value] : settings) {
        auto it = base.find(key);
        if (it == base.end() || it->second != value) text.append(" ").append(key).append("=").append(value);
    }
    return text;
}

}  // namespace

std::optional<PcPlan> plan_pc(const AskedMachine& asked, std::string* error) {
    const KeptFile file = asked.floppy ? read_kept_file(*asked.floppy) : KeptFile{};
    const std::optional<Profile> named = asked.machine ? find_profile(*asked.machine) : std::nullopt;
    if (asked.machine && !named) {
        std::string names;
        for (const Profile& p : profiles()) names += (names.empty() ? "" : ", ") + p.name;
        *error = "--machine: no machine named '" + *asked.machine + "'; the machines are " + names;
        return std::nullopt;
    }
    // Starts as the file reader's reason; profile_of replaces it only when the state was read but
    // its machine or a setting is not known.
    std::string why = file.why;
    const std::optional<Profile> kept = file.state ? profile_of(*file.state, &why) : std::nullopt;

    // A machine asked for by name comes before the kept one, and the default is last. Without a
    // name, the asked settings below go on top of the kept PC's own, so asking again for a setting
    // it already has still resumes it.
    PcPlan plan{std::nullopt, named ? *named : kept ? *kept : *find_profile(kDefaultMachine), {}};
    for (const std::string& s : asked.settings)
        if (auto e = apply_setting(plan.profile, s)) {
            *error = "--set: " + *e;
            return std::nullopt;
        }

    // Checked only after the asked settings, so a bad --set is an error with or without a kept PC.
    if (!file.present) return plan;
    if (!kept) {
        plan.notice = "the PC state '" + file.path.string() + "' cannot be used (" + why + "); a new PC starts";
        return plan;
    }
    const PcState& state = *file.state;
    const Settings was = settings_map(state.settings);
    const Settings now_asked = settings_map(settings_of(plan.profile));
    const std::string kept_text = "the floppy's PC, " + machine_text(state.machine, was) +
                                  ", switched off at true time " + start_text(state.true_at_off);
    // A given start rules out resuming even when machine and settings match the kept PC.
    if (asked.start_given) {
        plan.notice = "--start: a new PC starts in place of " + kept_text;
        return plan;
    }
    // A key found in only one of the maps counts as a difference too. Naming the kept machine
    // again starts from that profile's own settings, so a PC kept with a changed setting is
    // resumed only if that setting is asked for again.
    if (plan.profile.name != state.machine || now_asked != was) {
        plan.notice = std::string(named ? "--machine" : "--set") + ": a new PC starts (" +
                      machine_text(plan.profile.name, now_asked) + ") in place of " + kept_text;
        return plan;
    }
    // Reached only when the kept PC is usable and nothing asked for differs from it; each return
    // above leaves `resumed` empty, which note_pc takes as a new PC.
    plan.resumed = state;
    return plan;
}

}  // namespace machine
