// SPDX-License-Identifier: MIT
// Named machines: each a set of the behaviours the test looks at, grounded
// in a class of real PC. Every behaviour can also be set one by one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bios/bios.h"
#include "dos/dos_clock.h"
#include "dos/dos_machine.h"
#include "hw/hardware.h"
#include "hw/rtc.h"

namespace machine {

// A machine: each part's configuration, named for the part, as it takes it whole.
struct Profile {
    std::string name;
    std::string models;  // what it stands for
    RtcConfig rtc{};
    BiosConfig bios{};
    BoardConfig board{};
    DosConfig dos{};
    DosDateRules dos_clock{};
    VideoConfig video{};
};

inline constexpr const char* kDefaultMachine = "y2k-ready";

std::span<const Profile> profiles();
std::optional<Profile> find_profile(std::string_view name);

// One --set key: everything that reads or writes a setting goes through its row.
struct ProfileKey {
    std::string_view key;
    std::string_view values;  // "a|b|c", or a form such as MM/DD/YY
    std::string_view meaning;
    // Sets the key's value; false when the value is not one it takes.
    bool (*parse)(const ProfileKey& self, Profile& p, std::string_view value);
    std::string (*print)(const ProfileKey& self, const Profile& p);
    // The values of a list one by one; none for a form.
    std::vector<std::string_view> choices() const;
};
std::span<const ProfileKey> profile_keys();
// Applies KEY=VALUE; an error message when the key or value is not known.
std::optional<std::string> apply_setting(Profile& p, std::string_view setting);
// Every key with the profile's value, in the table's order.
std::vector<std::pair<std::string, std::string>> settings_of(const Profile& p);
// Every key with the profile's value, KEY=VALUE each, as --set takes them.
std::vector<std::string> setting_texts(const Profile& p);
// The settings as "key=value key=value ...".
std::string describe(const Profile& p);

}  // namespace machine
