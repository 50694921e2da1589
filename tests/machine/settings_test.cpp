// SPDX-License-Identifier: MIT
// The --set keys: one table read both ways, so what is set is what is
// printed back, in the report and the trace as on --list-machines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "profiles/profiles.h"

namespace {

using ::testing::HasSubstr;

std::map<std::string, std::string> settings(const machine::Profile& p) {
    std::map<std::string, std::string> all;
    for (const auto& [key, value] : machine::settings_of(p)) all[key] = value;
    return all;
}

// Setting one listed value prints back as that value and changes no other
// key: a row bound to the wrong field, or printing its flag the wrong way
// round, shows here.
TEST(SettingKeys, EachListedValueReadsBackAndTouchesNoOtherKey) {
    for (const char* machine_name : {"y2k-ready", "at-no-fix", "qemu-seabios"}) {
        const machine::Profile base = *machine::find_profile(machine_name);
        const auto before = settings(base);
        for (const machine::ProfileKey& k : machine::profile_keys()) {
            std::string values(k.values);
            if (values.find('|') == std::string::npos) continue;
            for (std::size_t start = 0; start <= values.size();) {
                std::size_t bar = values.find('|', start);
                if (bar == std::string::npos) bar = values.size();
                std::string value = values.substr(start, bar - start);
                start = bar + 1;
                SCOPED_TRACE(std::string(machine_name) + " " + std::string(k.key) + "=" + value);
                machine::Profile p = base;
                ASSERT_FALSE(machine::apply_setting(p, std::string(k.key) + "=" + value));
                auto after = settings(p);
                EXPECT_EQ(after[std::string(k.key)], value);
                for (const auto& [key, was] : before) {
                    if (key != k.key) {
                        EXPECT_EQ(after[key], was) << key;
                    }
                }
            }
        }
    }
}

TEST(SettingKeys, DescribeIsTheSettingsInOrder) {
    machine::Profile p = *machine::find_profile("ps2");
    ASSERT_FALSE(machine::apply_setting(p, "bios-date=02/29/00"));
    const std::string text = machine::describe(p);
    EXPECT_EQ(text.rfind("chip=plain chip-leap-2000=yes chip-calendar=counted ", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr(" model=0xF8 bios-date=02/29/00 century-register=0x37 "));
    EXPECT_THAT(text, HasSubstr(" dos-date-check=calendar break=off"));
    // A leap day that never was is refused, and the date stays as it was.
    EXPECT_TRUE(machine::apply_setting(p, "bios-date=02/29/01"));
    EXPECT_EQ(settings(p)["bios-date"], "02/29/00");
}

}  // namespace
