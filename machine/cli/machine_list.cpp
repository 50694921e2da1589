#include "cli/machine_list.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "run/request.h"

namespace machine::cli {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

const Profile& default_machine() {
    static const Profile p = *find_profile(kDefaultMachine);
    return p;
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

}  // namespace

std::string machine_list() {
    std::size_t width = 0;
    for (const Profile& p : profiles()) width = std::max(width, p.name.size());
    width += 2;
    const Settings base = settings_of(default_machine());
    std::string text = "Machines (--machine NAME), each with the settings in which it differs from " + std::string(kDefaultMachine) +
                       ";\n--list-machines --machine NAME shows what one models and every setting:\n";
    for (const Profile& p : profiles()) {
        text += "  " + padded(p.name, width);
        if (p.name == kDefaultMachine) {
            text += "the default: " + p.models;
        } else {
            const Settings own = settings_of(p);
            std::string apart;
            for (std::size_t i = 0; i < own.size(); ++i)
                if (own[i] != base[i]) apart += (apart.empty() ? "" : " ") + own[i].first + "=" + own[i].second;
            text += apart.empty() ? "the default's settings" : apart;
        }
        text += "\n";
    }
    text += "\nKeys of --set KEY=VALUE:\n";
    for (const ProfileKey& k : profile_keys())
        text.append("  ").append(k.key).append("=").append(k.values).append("  ").append(k.meaning).append("\n");
    return text;
}

std::string machine_whole(const Profile& p, const std::vector<std::string>& settings) {
    std::string text = p.name;
    if (!settings.empty()) {
        text += " with --set";
        for (const std::string& s : settings) text += " " + s;
    }
    text += ": " + p.models + "\n\nIts settings (--set KEY=VALUE), with " + std::string(kDefaultMachine) + "'s where it differs:\n";
    const Settings base = settings_of(default_machine());
    const Settings own = settings_of(p);
    std::size_t width = 0;
    for (const auto& [key, value] : own) width = std::max(width, key.size() + 1 + value.size());
    width += 2;
    for (std::size_t i = 0; i < own.size(); ++i) {
        const std::string setting = own[i].first + "=" + own[i].second;
        if (own[i] == base[i]) {
            text += "  " + setting + "\n";
        } else {
            text.append("  ").append(padded(setting, width)).append("(").append(kDefaultMachine).append(": ")
                .append(base[i].second).append(")\n");
        }
    }
    return text;
}

}  // namespace machine::cli
