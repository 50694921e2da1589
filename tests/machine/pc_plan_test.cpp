// SPDX-License-Identifier: MIT
// The machine a run powers on: its base profile (the one named, the
// floppy's kept PC's, or the default), the --set settings over it once, and
// whether the floppy's PC goes on again.
#include <gtest/gtest.h>

#include "kept/state_file.h"
#include "pc/boot.h"
#include "plan/pc_hooks.h"
#include "plan/pc_plan.h"
#include "support.h"

namespace {

using namespace std::chrono;
using namespace machine;
using testing_support::TestMachine;

// Builds an expected profile from a copy of the named one, so the shared profile stays as it is.
// The name must be a known one, as the result is dereferenced at once. apply_setting gives back
// something that tests true when it refuses.
Profile with(const char* name, std::initializer_list<const char*> settings) {
    Profile p = *find_profile(name);
    for (const char* s : settings) EXPECT_FALSE(apply_setting(p, s)) << s;
    return p;
}

// Keeps a PC of that profile on the test machine's floppy, as a run's power-off does.
void keep(TestMachine& tm, const Profile& p) {
    // The PC must be powered on before its state is taken, since the state is read from the
    // running machine.
    power_on(tm.pc(), p, TrueTime{sys_days{1999y / 6 / 15}}, Speed::virtual_time);
    // A true result means the save failed. The assertion leaves only this helper, so the calling
    // test goes on with its failure recorded.
    ASSERT_FALSE(save_pc_state(tm.floppy_dir(), pc_state_of(tm.pc(), p, HostTime{sys_days{2026y / 3 / 4}})));
}

TEST(PcPlan, TheBaseIsChosenFirstAndTheSettingsGoOverIt) {
    const Profile kept = with("at-no-fix", {"post-time=3"});
    struct Case {
        const char* name;
        std::optional<std::string> machine;
        std::vector<std::string> settings;
        bool start_given;
        Profile expected;
        bool resumed;
        const char* notice;  // how the line for the person starts; empty: none
    };
    // The kept PC goes on only if the profile worked out equals the kept one and no start is
    // given. Naming the machine begins from its plain profile: --machine at-no-fix alone loses
    // post-time=3 and starts a new PC, while adding --set post-time=3 arrives at the kept PC
    // again.
    const Case cases[] = {
        {"the kept PC", std::nullopt, {}, false, kept, true, ""},
        {"its own setting again", std::nullopt, {"post-time=3"}, false, kept, true, ""},
        {"a setting over the kept PC",
         std::nullopt,
         {"display=mono"},
         false,
         with("at-no-fix", {"post-time=3", "display=mono"}),
         false,
         "--set: a new PC starts (at-no-fix display=mono post-time=3) in place of the floppy's PC, at-no-fix post-time=3,"},
        {"the kept machine named",
         std::string("at-no-fix"),
         {},
         false,
         with("at-no-fix", {}),
         false,
         "--machine: a new PC starts (at-no-fix) in place of"},
        {"the kept machine named with its setting", std::string("at-no-fix"), {"post-time=3"}, false, kept, true, ""},
        {"another machine",
         std::string("ps2"),
         {"chip=none"},
         false,
         with("ps2", {"chip=none"}),
         false,
         "--machine: a new PC starts (ps2 chip=none) in place of"},
        {"a start",
         std::nullopt,
         {},
         true,
         kept,
         false,
         "--start: a new PC starts in place of the floppy's PC, at-no-fix post-time=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh floppy with the same PC on it, so no plan can be affected by the
        // one before.
        TestMachine tm;
        keep(tm, kept);
        std::string error;
        const std::optional<PcPlan> plan = plan_pc({c.machine, c.settings, tm.floppy_dir(), c.start_given}, &error);
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(settings_of(plan->profile), settings_of(c.expected));
        // The name is compared as well as the settings, because the settings alone would not say
        // which machine they belong to.
        EXPECT_EQ(plan->profile.name, c.expected.name);
        EXPECT_EQ(plan->resumed.has_value(), c.resumed);
        // Only the beginning is compared, cut to the length expected. An empty expectation would
        // match whatever came, which is why the next check asks whether both are empty.
        EXPECT_EQ(plan->notice.substr(0, std::string(c.notice).size()), c.notice) << plan->notice;
        EXPECT_EQ(plan->notice.empty(), std::string(c.notice).empty()) << plan->notice;
    }
}

// A state that cannot be used does not stop the run: the plan still succeeds, with a notice for
// the person and no PC resumed.
TEST(PcPlan, WithoutAKeptPcTheNamedOrDefaultMachineStarts) {
    struct Case {
        const char* name;
        const char* state;  // the floppy's state file; nullptr: none
        bool on_floppy;
        const char* notice;
    };
    const Case cases[] = {
        {"no floppy", nullptr, false, ""},
        {"a fresh floppy", nullptr, true, ""},
        {"a damaged state", "{", true, "the PC state '"},
        {"a state of a machine not known",
         R"({"format": "centurio-pc PC state", "version": 1, "machine": "nope", "settings": {}, "chip": {}})", true,
         "the PC state '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        if (c.state) tm.put_file(kPcStateFile, c.state);
        // Left without a value, this stands for a run with no floppy at all, which differs from a
        // floppy that has no state file.
        std::optional<std::filesystem::path> floppy;
        if (c.on_floppy) floppy = tm.floppy_dir();
        std::string error;
        std::optional<PcPlan> plan = plan_pc({std::nullopt, {"chip=plain"}, floppy, false}, &error);
        ASSERT_TRUE(plan) << error;
        // The settings go over the default machine just as they would over a kept one.
        EXPECT_EQ(settings_of(plan->profile), settings_of(with(kDefaultMachine, {"chip=plain"})));
        EXPECT_FALSE(plan->resumed);
        EXPECT_EQ(plan->notice.substr(0, std::string(c.notice).size()), c.notice) << plan->notice;
        EXPECT_EQ(plan->notice.empty(), std::string(c.notice).empty()) << plan->notice;
        // Naming a machine works on the same floppy too, whatever its state file holds.
        plan = plan_pc({std::string("ps2"), {}, floppy, false}, &error);
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(plan->profile.name, "ps2");
    }
}

TEST(PcPlan, AnUnknownMachineOrSettingIsAUsageErrorWhateverTheFloppyKeeps) {
    TestMachine tm;
    // The floppy holds a good PC, so a plan that fell back on it in place of reporting the mistake
    // would be caught.
    keep(tm, with("ps2", {}));
    for (const std::optional<std::filesystem::path>& floppy :
         {std::optional<std::filesystem::path>{}, std::optional(tm.floppy_dir())}) {
        std::string error;
        EXPECT_FALSE(plan_pc({std::string("nope"), {}, floppy, false}, &error));
        EXPECT_EQ(error.rfind("--machine: no machine named 'nope'; the machines are y2k-ready, ", 0), 0u) << error;
        // Three ways to be wrong: a value the setting does not have, a name that is no setting,
        // and text without an equals sign. Each follows a good setting, which must not make the
        // whole list pass.
        for (const char* bad : {"chip=bogus", "nope=1", "noequals"}) {
            // Clearing the text makes sure that the message checked was written by this call and
            // not the one before.
            error.clear();
            EXPECT_FALSE(plan_pc({std::nullopt, {"display=mono", bad}, floppy, false}, &error)) << bad;
            EXPECT_EQ(error.rfind("--set: ", 0), 0u) << error;
        }
    }
}

}  // namespace
