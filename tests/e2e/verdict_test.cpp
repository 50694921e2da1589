// What touched a verdict: each power cut and floppy fault given is named in
// the summary line and the report, fired before the results, after them, or
// never.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_pc.h"

namespace {

using e2e::PcRun;

const std::vector<std::string> kAtNoFix{"--machine", "at-no-fix", "--start", "1999-06-15 00:00:00", "--keys", "enter,enter,enter"};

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
    EXPECT_EQ(cut.report()["summary"].get<std::string>() + "\n", cut.err().substr(cut.err().rfind("centurio-pc: ") + 13));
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
    std::vector<std::string> args{"--machine", "at-no-fix", "--start", "1999-06-15 00:00:00", "--keys",
                                  "enter,wait=10,enter,enter,enter,enter,enter,enter"};
    PcRun plain(GetParam());
    plain.run(args);
    ASSERT_TRUE(plain.report()["results_shown_at_seconds"].is_number());
    double shown = plain.report()["results_shown_at_seconds"];
    struct Side {
        double at;
        int before;
        const char* said;
    };
    for (const Side& side : {Side{shown - 0.05, 1, "before the results were shown"}, Side{shown + 0.05, 0, "after the results were shown"}}) {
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
            if (c.fired_at_least[i] == 0) EXPECT_EQ(v[i]["fired"], 0) << v[i];
            else EXPECT_GE(v[i]["fired"].get<int>(), c.fired_at_least[i]) << v[i];
        }
        EXPECT_TRUE(says(pc, c.said)) << pc.err();
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Verdicts, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
