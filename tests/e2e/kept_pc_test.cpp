// SPDX-License-Identifier: MIT
// A floppy of the user's keeps its PC from one run of centurio-pc to the
// next: a test stopped in the middle goes on as on a real PC switched on
// again, and a PC the options do not ask for is replaced, and said so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "run_pc.h"

namespace {

using e2e::PcRun;
namespace fs = std::filesystem;

const char* const kStateFile = ".centurio-pc-state.json";

nlohmann::json read_json(const fs::path& path) { return nlohmann::json::parse(e2e::slurp(path), nullptr, false); }

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Seconds from `from` to `to`, both "YYYY-MM-DD HH:MM:SS.hh" on one day.
double seconds_between(const std::string& from, const std::string& to) {
    auto of_day = [](const std::string& t) {
        return std::stoi(t.substr(11, 2)) * 3600 + std::stoi(t.substr(14, 2)) * 60 + std::stod(t.substr(17));
    };
    EXPECT_EQ(from.substr(0, 10), to.substr(0, 10)) << from << " / " << to;
    return of_day(to) - of_day(from);
}

// The next run's PC starts where the last one's true time ended, moved on by
// the host time between the runs: a few seconds here.
void carries_on(const nlohmann::json& before, const nlohmann::json& after) {
    double gap = seconds_between(before["clock"]["true"].get<std::string>(), after["start"].get<std::string>());
    EXPECT_GE(gap, 0.0);
    EXPECT_LT(gap, 10.0);
}

class KeptPc : public ::testing::TestWithParam<const char*> {};

// The issue's case: Ctrl-C while the second part runs, the floppy armed
// with its saved time; the next run on the floppy finishes the test right.
TEST_P(KeptPc, ATestStoppedInTheMiddleFinishesOnTheNextRun) {
    PcRun pc(GetParam());
    const fs::path first_report = pc.floppy().parent_path() / "first.json";
    // At real speed the first part saves the time at once, arms the floppy
    // 3 s later and restarts 3 s after that; the second part puts the time
    // back 3 s later still. The typist waits a minute at the results.
    std::vector<std::string> args{CENTURIO_PC,
                                  "--cpu",
                                  GetParam(),
                                  "--floppy",
                                  pc.floppy().string(),
                                  "--speed",
                                  "real",
                                  "--keys",
                                  "enter,wait=60,enter",
                                  "--start",
                                  "1999-06-15 10:20:30",
                                  "--report",
                                  first_report.string(),
                                  "--quiet"};
    ASSERT_NE(e2e::interrupt_after(args, std::chrono::milliseconds(5500)), -1);
    nlohmann::json first = read_json(first_report);
    ASSERT_EQ(first["outcome"], "interrupted") << first.dump(2);
    ASSERT_TRUE(pc.has("OLDTIME.DAT"));  // the floppy armed, the real time saved on it
    ASSERT_TRUE(first["pc"]["kept"].get<bool>());

    EXPECT_EQ(pc.run({"--keys", "enter,enter"}), 0) << pc.err();
    const nlohmann::json& r = pc.report();
    EXPECT_EQ(r["outcome"], "completed");
    EXPECT_EQ(r["results"]["failed"], nlohmann::json::array()) << r["results"].dump(2);
    EXPECT_EQ(r["profile"]["name"], "y2k-ready");
    EXPECT_TRUE(r["pc"]["resumed"].get<bool>());
    EXPECT_TRUE(r["pc"]["new_pc"].is_null());
    carries_on(first, r);
    // A whole test run at once ends about 2 s behind: the same here.
    EXPECT_LT(std::abs(r["clock"]["error_seconds"].get<double>()), 5.0) << r["clock"].dump(2);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    EXPECT_TRUE(mentions(pc.err(), "switched on again")) << pc.err();
}

TEST_P(KeptPc, TheOptionsThatAskForAnotherPcStartANewOne) {
    struct Step {
        const char* name;
        std::vector<std::string> args;
        const char* machine;   // the PC the run powers on
        const char* new_said;  // what the new-PC line names; nullptr: the floppy's PC went on
        const char* start;     // the start the report gives when the options name it
    };
    const Step steps[] = {
        {"first",
         {"--machine", "at-no-fix", "--start", "1999-06-15 10:20:30"},
         "at-no-fix",
         nullptr,
         "1999-06-15 10:20:30.00"},
        {"same again", {}, "at-no-fix", nullptr, nullptr},
        {"same machine named", {"--machine", "at-no-fix"}, "at-no-fix", nullptr, nullptr},
        {"other machine", {"--machine", "y2k-ready"}, "y2k-ready", "--machine: a new PC starts", nullptr},
        {"a setting changed", {"--set", "display=mono"}, "y2k-ready", "--set: a new PC starts", nullptr},
        {"a setting as it was", {"--set", "display=mono"}, "y2k-ready", nullptr, nullptr},
        {"another start",
         {"--start", "1999-03-01 00:00:00"},
         "y2k-ready",
         "--start: a new PC starts",
         "1999-03-01 00:00:00.00"},
    };
    PcRun pc(GetParam());
    nlohmann::json last;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> args = s.args;
        args.insert(args.end(), {"--keys", "esc"});
        pc.run(args);
        const nlohmann::json& r = pc.report();
        EXPECT_EQ(r["outcome"], "quit") << pc.err();
        EXPECT_EQ(r["profile"]["name"], s.machine);
        // The first run finds no PC on the disk: nothing to replace, nothing said.
        bool first = std::string(s.name) == "first";
        bool resumed = !first && s.new_said == nullptr;
        EXPECT_EQ(r["pc"]["resumed"], resumed);
        if (resumed) carries_on(last, r);
        if (s.new_said) {
            EXPECT_TRUE(mentions(r["pc"]["new_pc"].get<std::string>(), s.new_said)) << r["pc"];
            EXPECT_TRUE(mentions(pc.err(), std::string("centurio-pc: ") + s.new_said)) << pc.err();
        } else {
            EXPECT_TRUE(r["pc"]["new_pc"].is_null()) << r["pc"];
            EXPECT_FALSE(mentions(pc.err(), "new PC")) << pc.err();
        }
        if (s.start) {
            EXPECT_EQ(r["start"], s.start);
        }
        EXPECT_TRUE(r["pc"]["kept"].get<bool>());
        // DOS's files only: the state is none of them.
        for (const nlohmann::json& f : r["floppy"]) EXPECT_NE(f["name"], kStateFile);
        last = r;
    }
}

TEST_P(KeptPc, AStateThatCannotBeUsedIsReportedAndANewPcStarts) {
    struct Damage {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool kept_after;  // a good state is written in its place
    };
    auto text = [](const char* bytes) {
        return [bytes](const fs::path& p) { std::ofstream(p, std::ios::binary) << bytes; };
    };
    const Damage cases[] = {
        {"not JSON", text("\x01\x02 garbage {"), true},
        {"another program's JSON", text(R"({"machine": "y2k-ready", "registers": []})"), true},
        {"cut short", text(R"({"format": "centurio-pc PC state", "version": 1, "machine": "y2k-re)"), true},
        // Neither may hang or crash the run.
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, true},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, false},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        d.make(pc.floppy() / kStateFile);
        pc.run({"--keys", "esc"});
        const nlohmann::json& r = pc.report();
        EXPECT_EQ(r["outcome"], "quit") << pc.err();
        EXPECT_FALSE(r["pc"]["resumed"].get<bool>());
        EXPECT_TRUE(mentions(r["pc"]["new_pc"].get<std::string>(), "cannot be used")) << r["pc"];
        EXPECT_TRUE(mentions(pc.err(), "a new PC starts")) << pc.err();
        EXPECT_EQ(r["pc"]["kept"], d.kept_after);
        if (d.kept_after) {
            EXPECT_EQ(read_json(pc.floppy() / kStateFile)["format"], "centurio-pc PC state");
        } else {
            EXPECT_TRUE(mentions(pc.err(), "could not be kept")) << pc.err();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, KeptPc, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
