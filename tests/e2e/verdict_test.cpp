// SPDX-License-Identifier: MIT
// What touched a verdict: each power cut and floppy fault given is named in
// the summary line and the report, fired before the results, after them, or
// never.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_pc.h"

namespace {

using e2e::PcRun;

const std::vector<std::string> kAtNoFix{"--machine",           "at-no-fix", "--start",
                                        "1999-06-15 00:00:00", "--keys",    "enter,enter,enter"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool says(const PcRun& pc, const std::string& text) { return pc.err().find(text) != std::string::npos; }

class Verdicts : public ::testing::TestWithParam<const char*> {};

TEST_P(Verdicts, APowerCutBeforeTheResultsIsNamed) {
    PcRun untouched(GetParam());
    int clean = untouched.run(kAtNoFix);
    EXPECT_TRUE(untouched.report()["interventions"].empty());
    EXPECT_FALSE(says(untouched, "power")) << untouched.err();

    PcRun cut(GetParam());
    int status = cut.run(with(kAtNoFix, {"--power-off", "at=20.5"}));
    // The cut lands in the leap-year test, whose set POST then finds in the
    // chip: the BIOS fix comes from before it, and the run owns up to the cut.
    EXPECT_EQ(status, clean);
    const nlohmann::json& v = cut.report()["interventions"];
    ASSERT_EQ(v.size(), 1u) << v;
    EXPECT_EQ(v[0]["option"], "--power-off");
    EXPECT_EQ(v[0]["value"], "at=20.5");
    EXPECT_EQ(v[0]["fired"], 1);
    EXPECT_EQ(v[0]["fired_before_results"], 1);
    // The cut lands at the program's next step after 20.5 s, which the two CPUs take at slightly other moments.
    EXPECT_TRUE(says(cut, "the power cut of --power-off at=20.5 came at 20.50")) << cut.err();
    EXPECT_TRUE(says(cut, " s, before the results were shown")) << cut.err();
    EXPECT_EQ(cut.report()["summary"].get<std::string>() + "\n",
              cut.err().substr(cut.err().rfind("centurio-pc: ") + 13));
}

TEST_P(Verdicts, APowerOffThatNeverCameIsSaidSo) {
    for (const char* when : {"after-op=999", "at=200", "before-op=999"}) {
        SCOPED_TRACE(when);
        PcRun pc(GetParam());
        pc.run(with(kAtNoFix, {"--power-off", when}));
        EXPECT_TRUE(pc.report()["power_cuts"].empty());
        const nlohmann::json& v = pc.report()["interventions"];
        ASSERT_EQ(v.size(), 1u) << v;
        EXPECT_EQ(v[0]["fired"], 0);
        EXPECT_EQ(v[0]["fired_before_results"], 0);
        EXPECT_TRUE(says(pc, std::string("--power-off ") + when + " never cut the power")) << pc.err();
    }
}

// The cut's moment against the moment the results first stood whole: one
// just before it touched the verdict, one just after did not.
TEST_P(Verdicts, ACutIsBeforeOrAfterTheResultsByTheirMoment) {
    // The results wait ten seconds for their Enter, so a cut can come after
    // them; the power comes back to the boot file, which may want more keys.
    std::vector<std::string> args{"--machine", "at-no-fix",
                                  "--start",   "1999-06-15 00:00:00",
                                  "--keys",    "enter,wait=10,enter,enter,enter,enter,enter,enter"};
    PcRun plain(GetParam());
    plain.run(args);
    ASSERT_TRUE(plain.report()["results_shown_at_seconds"].is_number());
    double shown = plain.report()["results_shown_at_seconds"];
    struct Side {
        double at;
        int before;
        const char* said;
    };
    for (const Side& side : {Side{shown - 0.05, 1, "before the results were shown"},
                             Side{shown + 0.05, 0, "after the results were shown"}}) {
        char when[32];
        std::snprintf(when, sizeof when, "at=%.3f", side.at);
        SCOPED_TRACE(when);
        PcRun pc(GetParam());
        pc.run(with(args, {"--power-off", when}));
        const nlohmann::json& v = pc.report()["interventions"];
        ASSERT_EQ(v.size(), 1u) << v;
        EXPECT_EQ(v[0]["fired"], 1);
        EXPECT_EQ(v[0]["fired_before_results"], side.before);
        EXPECT_TRUE(says(pc, side.said)) << pc.err();
    }
}

TEST_P(Verdicts, EachFaultSaysWhetherItFired) {
    struct Case {
        std::vector<std::string> faults;
        std::vector<int> fired_at_least;  // per fault; 0: never fired
        const char* said;
    };
    const Case cases[] = {
        {{"write-protect"}, {1}, "--fault write-protect fired "},
        {{"fail=rename:500"}, {0}, "--fault fail=rename:500 never fired"},
        {{"disk-full=0"}, {1}, "--fault disk-full=0 fired "},
        {{"disk-full=100000000"}, {0}, "--fault disk-full=100000000 never fired"},
        // A later fault of the same kind replaces the earlier, which so never fires.
        {{"fail=any:1", "fail=any:500"}, {0, 0}, "--fault fail=any:1 never fired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = kAtNoFix;
        for (const std::string& f : c.faults) args = with(args, {"--fault", f});
        PcRun pc(GetParam());
        pc.run(args);
        const nlohmann::json& v = pc.report()["interventions"];
        ASSERT_EQ(v.size(), c.faults.size()) << v;
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(v[i]["option"], "--fault");
            EXPECT_EQ(v[i]["value"], c.faults[i]);
            if (c.fired_at_least[i] == 0)
                EXPECT_EQ(v[i]["fired"], 0) << v[i];
            else
                EXPECT_GE(v[i]["fired"].get<int>(), c.fired_at_least[i]) << v[i];
        }
        EXPECT_TRUE(says(pc, c.said)) << pc.err();
    }
}

// The last snapshot of the results grid, 0 when none.
int grid_snapshot(const PcRun& pc) {
    for (int n = pc.snapshot_count(); n > 0; --n)
        if (pc.screen_text(n).find("Test Results") != std::string::npos) return n;
    return 0;
}

const char kResumedKept[] = "  Test resumed after an interruption: BIOS fix as found before it.";
const char kResumedNotKept[] = "  Test resumed after an interruption: the chip may hold the test's own date.";

// The leap-year test's own set writes the chip: a second part that a cut in
// its wait makes start again shows the BIOS fix it found before that set,
// whichever way it went, and the screen, the summary, the report and the
// floppy's log say the test was resumed. A cut just before the verdict is
// on the disk leaves nothing of the test's on the chip: the row is judged
// again from what the BIOS left, and the grid claims nothing.
TEST_P(Verdicts, ACutAfterTheVerdictIsKeptShowsTheBiosFixFoundBefore) {
    struct Case {
        const char* machine;
        const char* look;  // row 12 without a cut
        int keeping;       // the file operation that keeps the BIOS fix's verdict
    };
    struct Cut {
        std::string when;
        bool kept;
    };
    // The year shift looks at the boot file after the restart only where
    // the chip then reads 2000: three operations more before the verdict.
    for (const Case& c : {Case{"at-no-fix", "fail", 47}, Case{"at-bios-fix", "pass", 50}, Case{"y2k-ready", "n/a", 50}})
        for (const Cut& cut : {Cut{"before-op=" + std::to_string(c.keeping), false},
                               Cut{"after-op=" + std::to_string(c.keeping), true}, Cut{"at=20.5", true}}) {
            SCOPED_TRACE(std::string(c.machine) + " " + cut.when);
            const std::vector<std::string> args{"--machine", c.machine,
                                                "--start",   "1999-06-15 00:00:00",
                                                "--keys",    "enter,enter,enter,enter,enter,enter"};
            PcRun clean(GetParam());
            int status = clean.run(args);
            ASSERT_EQ(clean.report()["results"]["grid"][3]["look"], c.look);
            EXPECT_FALSE(clean.report()["results"]["resumed"].get<bool>());
            EXPECT_FALSE(says(clean, "resumed"));

            PcRun pc(GetParam());
            EXPECT_EQ(pc.run(with(args, {"--power-off", cut.when, "--off-for", "1h"})), status);
            const nlohmann::json& results = pc.report()["results"];
            EXPECT_EQ(results["grid"][3]["look"], c.look);
            EXPECT_TRUE(results["resumed"].get<bool>());
            EXPECT_TRUE(results["not_retested"].empty());
            EXPECT_TRUE(says(pc, "; the test was resumed after an interruption;")) << pc.err();
            const std::string line = pc.report()["log_line"];
            EXPECT_EQ(line.ends_with(" re-instated resumed"), cut.kept) << line;
            int grid = grid_snapshot(pc);
            ASSERT_GT(grid, 0);
            EXPECT_EQ(pc.screen_row(grid, 20).starts_with(kResumedKept), cut.kept) << pc.screen_row(grid, 20);
        }
}

// When the verdict could not be kept, a cut once the leap-year test's saved
// time is on the disk (its set comes next) leaves the chip with the test's
// own date, or a POST's answer to it: the row says it could not be tested
// again, in a look of its own, and its bit stays out of the status and the
// advice. A cut before that, and no cut at all, judge it from the chip as
// the BIOS left it.
TEST_P(Verdicts, ABiosFixThatCouldNotBeKeptIsNotTestedAgain) {
    // The sixth write keeps the verdict in the armed block.
    const std::vector<std::string> args{
        "--machine", "at-no-fix",   "--start", "1999-06-15 00:00:00", "--keys", "enter,enter,enter,enter,enter,enter",
        "--fault",   "fail=write:6"};
    struct Case {
        std::vector<std::string> cut;
        const char* look;
        int status;
        const char* letters;
    };
    const Case cases[] = {
        {{}, "fail", 5, "PFPFPNP"},
        // The leap-year test's saved time created, then written (its set
        // follows, at 18.099 s): from then on the chip may hold the test's
        // own date. The chip reads 1900 after this restart, so the year shift
        // does not look at the disk.
        {{"--power-off", "after-op=41"}, "fail", 5, "PFPFPNP"},
        {{"--power-off", "after-op=42"}, "not-retested", 1, "PFPRPNP"},
        {{"--power-off", "at=18.1"}, "not-retested", 1, "PFPRPNP"},
        {{"--power-off", "at=20.5"}, "not-retested", 1, "PFPRPNP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut.empty() ? "no cut" : c.cut[1]);
        PcRun pc(GetParam());
        EXPECT_EQ(pc.run(with(args, c.cut)), c.status);
        const nlohmann::json& results = pc.report()["results"];
        EXPECT_EQ(results["grid"][3]["look"], c.look);
        const std::string line = pc.report()["log_line"];
        EXPECT_NE(line.find(std::string(c.letters) + "  status  " + std::to_string(c.status)), std::string::npos)
            << line;
        int grid = grid_snapshot(pc);
        ASSERT_GT(grid, 0);
        bool retested = std::string(c.look) != "not-retested";
        EXPECT_EQ(results["not_retested"], retested ? nlohmann::json::array() : nlohmann::json::array({"BIOSFix"}));
        EXPECT_EQ(says(pc, "BIOSFix could not be tested again (left out of the status)"), !retested) << pc.err();
        EXPECT_EQ(pc.screen_row(grid, 20).starts_with(kResumedNotKept), !retested) << pc.screen_row(grid, 20);
        if (retested) continue;
        EXPECT_EQ(e2e::at(pc.screen_row(grid, 12), 45, 25), "Could not be tested again");
        // Yellow on blue, steady, over the whole text.
        std::string attributes;
        std::istringstream rows(pc.attributes(grid));
        for (int r = 0; r < 12; ++r) std::getline(rows, attributes);
        std::string yellow;
        for (int i = 0; i < 25; ++i) yellow += "1E";
        EXPECT_EQ(attributes.substr(44 * 2, 25 * 2), yellow);
        EXPECT_TRUE(results["resumed"].get<bool>());
        EXPECT_EQ(results["advice"], nlohmann::json::array({"Horolog RealTime Software"}));
    }
}

// A floppy armed with a kept verdict, as a PC brought back after the cut
// finds it, on a PC whose chip reads 2000 after the boot: row 12 shows what
// the character kept, never the chip, and the run says the test was
// resumed though only one second part ran. A character without the mark
// is judged from the chip.
TEST_P(Verdicts, AKeptBiosFixIsShownFromTheBootFileNotTheChip) {
    struct Case {
        char character;
        const char* look;
        int status;
        bool resumed;
    };
    for (const Case& c : {Case{'e', "fail", 5, true}, Case{'a', "pass", 1, true}, Case{'A', "pass", 1, false}}) {
        SCOPED_TRACE(std::string(1, c.character));
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT",
               std::string("REM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Continuing Centurio...\r\n") +
                   "CENTRIO " + c.character + "\r\nREM ----- End of Centurio -----\r\n");
        // 1999-06-15 10:20:30, saved by a first part.
        pc.put("OLDTIME.DAT", std::string("\xEE\x28\x66\x37", 4));
        EXPECT_EQ(pc.run({"--keys", "enter,enter,enter", "--start", "2000-01-01 00:00:20"}), c.status);
        const nlohmann::json& results = pc.report()["results"];
        EXPECT_EQ(results["grid"][3]["look"], c.look);
        EXPECT_EQ(results["resumed"].get<bool>(), c.resumed);
        EXPECT_EQ(pc.report()["runs"].size(), 1u);
        EXPECT_EQ(says(pc, "; the test was resumed after an interruption;"), c.resumed) << pc.err();
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Verdicts, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
