// Named machines: each a set of the behaviours the test looks at, grounded
// in a class of real PC. Every behaviour can also be set one by one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos_clock.h"
#include "hw/rtc.h"

namespace machine {

// The display adapter, and the mode POST leaves it in.
enum class Display : std::uint8_t { colour, mono, cga40 };

struct Profile {
    std::string name;
    std::string models;  // what it stands for
    ChipKind chip = ChipKind::century_aware;
    bool chip_year00_common = false;
    bool chip_full_calendar = false;  // hw/rtc.h: Rtc::full_calendar
    bool chip_century_alias = false;  // 0x37 is the century register too
    bool chip_hour_early = false;     // hw/rtc.h: Rtc::written_hour_early
    std::uint8_t model = 0xFC;
    std::array<char, 8> release_date{};
    std::uint8_t century_register = 0x32;
    bool post_repairs_century = true;
    bool post_only_94_to_99 = false;
    bool bios_sets_2000 = true;
    bool boot_fix = false;  // the boot-time century fix installed
    bool bios_century_in_memory = false;  // bios/bios.h: Bios::century_in_memory
    bool controller_resets = true;  // the keyboard controller's FEh restarts the PC
    bool battery_dead = false;  // the clock chip keeps nothing while the power is off
    bool dos_break = false;  // BREAK ON: DOS checks for Ctrl-C at every call
    Display display = Display::colour;
    DosDateRules dos{};
};

std::span<const Profile> profiles();
std::optional<Profile> find_profile(std::string_view name);

struct ProfileKey {
    std::string_view key;
    std::string_view values;
    std::string_view meaning;
};
std::span<const ProfileKey> profile_keys();
// Applies KEY=VALUE; an error message when the key or value is not known.
std::optional<std::string> apply_setting(Profile& p, std::string_view setting);
std::string describe(const Profile& p);

}  // namespace machine
