// SPDX-License-Identifier: MIT
// Keys typed at a machine time (KEY@SECONDS), as an interactive run's report
// writes them, and keys with no name of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "text/key_names.h"
#include "hw/keyboard.h"

namespace {

using machine::Key;
using machine::Keyboard;
using machine::MachineTime;
using namespace std::chrono;
using ::testing::HasSubstr;

std::vector<std::uint8_t> drain(Keyboard& k) {
    std::vector<std::uint8_t> codes;
    while (auto c = machine::key_pop(k)) codes.push_back(*c);
    return codes;
}

TEST(Typist, ATimedKeyWaitsForItsMachineTime) {
    auto k = std::make_unique<Keyboard>();
    std::string bad;
    ASSERT_TRUE(machine::typist_load(k->typist, "enter@3.25,x@3.25", &bad)) << bad;
    EXPECT_TRUE(machine::typist_feed(*k, MachineTime{milliseconds(3249)}));
    EXPECT_TRUE(drain(*k).empty());
    EXPECT_TRUE(machine::typist_feed(*k, MachineTime{milliseconds(3250)}));
    EXPECT_EQ(drain(*k), (std::vector<std::uint8_t>{13}));
    // A key already due goes at the next wait.
    EXPECT_TRUE(machine::typist_feed(*k, MachineTime{milliseconds(3251)}));
    EXPECT_EQ(drain(*k), (std::vector<std::uint8_t>{'x'}));
    EXPECT_FALSE(machine::typist_feed(*k, MachineTime{seconds(4)}));
}

// A harness passes each wait as the emulator measured it, none at all too:
// no time is no pause (as a step it typed a key of code 0, a Ctrl-Break);
// a microsecond is one.
TEST(Typist, APauseOfNoTimeTypesNothingItself) {
    for (const char* script : {"wait=0,enter", "wait=0.0000001,enter"}) {
        auto k = std::make_unique<Keyboard>();
        std::string bad;
        ASSERT_TRUE(machine::typist_load(k->typist, script, &bad)) << bad;
        EXPECT_TRUE(machine::typist_feed(*k, MachineTime{0}));
        EXPECT_EQ(drain(*k), (std::vector<std::uint8_t>{13})) << script;
    }
    auto k = std::make_unique<Keyboard>();
    std::string bad;
    ASSERT_TRUE(machine::typist_load(k->typist, "wait=0.000001,enter", &bad)) << bad;
    EXPECT_TRUE(machine::typist_feed(*k, MachineTime{0}));
    EXPECT_TRUE(drain(*k).empty());
    EXPECT_TRUE(machine::typist_feed(*k, MachineTime{microseconds(1)}));
    EXPECT_EQ(drain(*k), (std::vector<std::uint8_t>{13}));
}

TEST(Typist, EveryKeyHasANameThatTypesItAgain) {
    const Key keys[] = {{13, 0},   {27, 0},   {'a', 0},  {'@', 0},  {',', 0},
                        {0, 0x3B}, {0, 0x44}, {0, 0x47}, {8, 0x0E}, machine::kCtrlBreak};
    std::string script;
    for (const Key& key : keys) {
        if (!script.empty()) script += ',';
        script += machine::key_script_name(key) + "@1";
    }
    auto k = std::make_unique<Keyboard>();
    std::string bad;
    ASSERT_TRUE(machine::typist_load(k->typist, script, &bad)) << script << ": " << bad;
    ASSERT_EQ(k->typist.count, static_cast<int>(std::size(keys))) << script;
    for (int i = 0; i < k->typist.count; ++i)
        EXPECT_EQ(k->typist.steps[static_cast<std::size_t>(i)].key, keys[i]) << script;
    EXPECT_EQ(machine::key_script_name({0, 0x47}), "raw=0047");
    EXPECT_EQ(machine::key_script_name({13, 0}), "enter");
}

TEST(Typist, BadTimedKeysAreRefusedByName) {
    const char* bad_scripts[] = {"enter@", "enter@-1", "enter@x", "nokey@1", "enter@31700000", "raw=00G1", "raw=001"};
    for (const char* script : bad_scripts) {
        auto k = std::make_unique<Keyboard>();
        std::string bad;
        EXPECT_FALSE(machine::typist_load(k->typist, script, &bad)) << script;
        EXPECT_THAT(bad, HasSubstr(script));
    }
    auto k = std::make_unique<Keyboard>();
    std::string bad;
    // The last second a timed key can wait for, and the at sign as a key.
    EXPECT_TRUE(machine::typist_load(k->typist, "enter@31622400,@,@@2", &bad)) << bad;
}

}  // namespace
