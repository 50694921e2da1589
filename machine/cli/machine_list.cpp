// SPDX-License-Identifier: MIT
#include "cli/machine_list.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "run/request.h"

namespace machine::cli {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Looked up once, at the first call, and kept for the life of the process, so the reference stays
// valid. The result is dereferenced directly: kDefaultMachine must name an existing profile.
const Profile& default_machine() {
    static const Profile p = *find_profile(kDefaultMachine);
    return p;
}

// Text that already fills the width still gets one space, so columns cannot run together: "abc" at
// width 5 gets two spaces, "abcde" gets one.
std::string padded(const std::string& text, std::size_t width) {
    std::string out = text;
    out.append(text.size() < width ? width - text.size() : 1, ' ');
    return out;
}

}  // namespace

std::string machine_list() {
    std::size_t width = 0;
    // The longest name must be known before the first row is written; two more columns then keep a
    // gap after it.
    for (const Profile& p : profiles()) width = std::max(width, p.name.size());
    width += 2;
    const Settings base = settings_of(default_machine());
    std::string text = "Machines (--machine NAME), each with the settings in which it differs from ";
    text.append(kDefaultMachine).append(";\n--list-machines --machine NAME shows what one models and every setting:\n");
    for (const Profile& p : profiles()) {
        text.append("  ").append(padded(p.name, width));
        if (p.name == kDefaultMachine) {
            text.append("the default: ").append(p.models);
        } else {
            const Settings own = settings_of(p);
            std::string apart;
            // Settings are compared by position, key and value together. This relies on
            // settings_of giving the same keys in the same order for each profile; otherwise
            // base[i] would be another setting or lie past the end.
            for (std::size_t i = 0; i < own.size(); ++i)
                if (own[i] != base[i])
                    apart.append(apart.empty() ? "" : " ").append(own[i].first).append("=").append(own[i].second);
            // Nothing collected means a machine equal to the default in its settings though its
            // name differs, and the row says so instead of staying blank.
            text += apart.empty() ? "the default's settings" : apart;
        }
        text += "\n";
    }
    text += "\nKeys of --set KEY=VALUE:\n";
    for (const ProfileKey& k : profile_keys())
        text.append("  ").append(k.key).append("=").append(k.values).append("  ").append(k.meaning).append("\n");
    return text;
}

// The profile is expected to have the --set changes in it already: the texts in settings only go
// into the heading and are not applied here.
std::string machine_whole(const Profile& p, const std::vector<std::string>& settings) {
    std::string text = p.name;
    if (!settings.empty()) {
        text += " with --set";
        for (const std::string& s : settings) text.append(" ").append(s);
    }
    text.append(": ")
        .append(p.models)
        .append("\n\nIts settings (--set KEY=VALUE), with ")
        .append(kDefaultMachine)
        .append("'s where it differs:\n");
    const Settings base = settings_of(default_machine());
    const Settings own = settings_of(p);
    std::size_t width = 0;
    // The 1 is for the "=": a key of 3 and a value of 4 characters take 8 columns. Settings
    // without a note count too, so the notes line up at one column.
    for (const auto& [key, value] : own) width = std::max(width, key.size() + 1 + value.size());
    width += 2;
    for (std::size_t i = 0; i < own.size(); ++i) {
        const std::string setting = std::string(own[i].first).append("=").append(own[i].second);
        // The same comparison by position as in machine_list; only a differing setting is padded,
        // as only it has a note after it.
        if (own[i] == base[i]) {
            text.append("  ").append(setting).append("\n");
        } else {
            text.append("  ")
                .append(padded(setting, width))
                .append("(")
                .append(kDefaultMachine)
                .append(": ")
                .append(base[i].second)
                .append(")\n");
        }
    }
    return text;
}

}  // namespace machine::cli
