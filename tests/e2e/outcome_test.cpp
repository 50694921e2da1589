// SPDX-License-Identifier: MIT
// Which way a test ended, as the report and the last line on standard error
// tell it, and the results read back from the screens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <functional>

#include "profiles/profiles.h"
#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(PcRun&)> floppy;  // changes to a fresh test disk, if any
    const char* outcome;
    const char* detail;  // a part of outcome_detail, or nullptr for none
    int status;
    const char* only_cpu = nullptr;
};

const Case kCases[] = {
    {"completed", {"--machine", "at-no-fix", "--keys", "enter,enter,enter"}, {}, "completed", nullptr, 5},
    {"quit", {"--keys", "esc"}, {}, "quit", nullptr, 81},
    {"refused after 1999", {"--keys", "enter,enter", "--start", "1999-12-31 23:59:50"}, {}, "refused", "past-1999", 80},
    {"refused in 2000",
     {"--keys", "enter,enter", "--start", "2000-01-01 00:00:00"},
     [](PcRun& pc) { pc.put("AUTOEXEC.BAT", e2e::kBlockAlone); },
     "refused",
     "past-1999",
     80},
    {"refused by the chip", {"--machine", "no-rtc", "--keys", "enter,enter"}, {}, "refused", "chip-year", 80},
    {"stopped by a file",
     {"--fault", "write-protect", "--keys", "enter,enter"},
     {},
     "stopped",
     "Can't access file A:\\OLDTIME.DAT: Permission denied",
     82},
    {"the restart failed",
     {"--keys", "enter,enter"},
     [](PcRun& pc) { std::filesystem::remove(pc.floppy() / "RESET.COM"); },
     "stopped",
     "The PC could not be restarted",
     83},
    {"keys ran out", {"--keys", "enter"}, {}, "keys-exhausted", nullptr, 65},
    {"no boot file",
     {"--keys", "enter"},
     [](PcRun& pc) { std::filesystem::remove(pc.floppy() / "AUTOEXEC.BAT"); },
     "not-run",
     "the floppy has no AUTOEXEC.BAT",
     66},
    {"no block",
     {"--keys", "enter"},
     [](PcRun& pc) { pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nECHO Hello\r\n"); },
     "not-run",
     "holds no Centurio block",
     66},
    {"no program",
     {"--keys", "enter"},
     [](PcRun& pc) { std::filesystem::remove(pc.floppy() / "CENTRIO.EXE"); },
     "not-run",
     "the floppy has no CENTRIO.EXE",
     66},
    {"a damaged program",
     {"--keys", "enter"},
     [](PcRun& pc) {
         const std::string whole = pc.file("CENTRIO.EXE");
         pc.put("CENTRIO.EXE", whole.substr(0, whole.size() - 1));
     },
     "not-run",
     "A:\\CENTRIO.EXE is damaged: the file holds",
     66},
    {"crashed",
     {"--keys", "enter"},
     [](PcRun& pc) { pc.put("CENTRIO.EXE", std::string("\x90\x0F\xFF", 3)); },
     "crashed",
     "invalid instruction",
     70,
     "x86"},
};

class Outcomes : public ::testing::TestWithParam<const char*> {};

TEST_P(Outcomes, EachWayATestEndsIsToldByName) {
    for (const Case& c : kCases) {
        if (c.only_cpu && std::string(c.only_cpu) != GetParam()) continue;
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        if (c.floppy) {
            pc.prepare_floppy();
            c.floppy(pc);
        }
        EXPECT_EQ(pc.run(c.args), c.status) << pc.err();
        EXPECT_EQ(pc.report()["outcome"], c.outcome);
        EXPECT_EQ(pc.report()["exit_status"], c.status);
        // A test that did not complete: the program's own status says so as centurio-pc's does.
        if (c.status >= 80 && c.status <= 83) {
            EXPECT_EQ(pc.report()["results"]["status"], c.status) << pc.report()["results"];
        }
        const nlohmann::json& detail = pc.report()["outcome_detail"];
        if (c.detail) {
            EXPECT_THAT(detail.get<std::string>(), HasSubstr(c.detail));
        } else {
            EXPECT_TRUE(detail.is_null()) << detail;
        }
        // One line on standard error: the summary, or what went wrong.
        EXPECT_EQ(pc.err().find('\n'), pc.err().size() - 1) << pc.err();
        if (std::string(c.outcome) == "not-run") {
            EXPECT_EQ(pc.err().find("centurio-pc: nothing ran: "), 0u) << pc.err();
        } else if (c.status < 64 || c.status >= 80) {
            EXPECT_EQ(pc.err().find(std::string("centurio-pc: ") + c.outcome), 0u) << pc.err();
        }
    }
}

TEST_P(Outcomes, QuietLeavesOnlyWhatWentWrong) {
    PcRun fine(GetParam());
    EXPECT_EQ(fine.run({"--keys", "enter,enter,enter", "--quiet"}), 0);
    EXPECT_EQ(fine.err(), "");
    PcRun short_of_keys(GetParam());
    EXPECT_EQ(short_of_keys.run({"--keys", "enter", "--quiet"}), 65);
    EXPECT_THAT(short_of_keys.err(), HasSubstr("key script ran out"));
}

TEST_P(Outcomes, CtrlCStillWritesTheReportMarkedInterrupted) {
    PcRun pc(GetParam());
    std::filesystem::path report = pc.floppy().parent_path() / "interrupted.json";
    // At real speed the typist waits a minute before the first key.
    std::vector<std::string> args{CENTURIO_PC, "--cpu",         GetParam(), "--speed",       "real",
                                  "--keys",    "wait=60,enter", "--report", report.string(), "--quiet"};
    int status = e2e::interrupt_after(args, std::chrono::milliseconds(700));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    nlohmann::json j = nlohmann::json::parse(e2e::slurp(report));
    EXPECT_EQ(j["outcome"], "interrupted");
    EXPECT_EQ(j["exit_status"], 130);
    EXPECT_EQ(j["boots"], 1);
}

// A boot file that goes on writing after the block scrolls the program's
// last screen away: the outcome still comes from what the program showed
// at its key waits, the results character it was given and its exit status.
TEST_P(Outcomes, TheBootFileWritingAfterTheBlockChangesNoVerdict) {
    struct After {
        const char* name;
        std::vector<std::string> args;
        const char* outcome;
        const char* detail;
        int status;
        std::vector<std::string> failed;
        const char* character = nullptr;
        const char* rtc_rollover = nullptr;  // rows 8 and 12 of the grid
        const char* bios_fix = nullptr;
    };
    const After cases[] = {
        {"at-no-fix",
         {"--machine", "at-no-fix", "--keys", "enter,enter,enter"},
         "completed",
         nullptr,
         5,
         {"CMOSRol", "BIOSFix"},
         "A",
         "Fail",
         "Fail"},
        {"y2k-ready", {"--keys", "enter,enter"}, "completed", nullptr, 0, {}, "@", "Pass", "N/A - RTC Rollover was OK"},
        {"quit", {"--keys", "esc"}, "quit", nullptr, 81, {}},
        {"refused", {"--keys", "enter,enter", "--start", "1999-12-31 23:59:50"}, "refused", "past-1999", 80, {}},
    };
    std::string lines;
    for (int i = 1; i <= 23; ++i) lines += "ECHO Line " + std::to_string(i) + " of the user's own\r\n";
    lines += "SET TEMP=A:\\\r\nPATH A:\\\r\nPROMPT $P$G\r\n";
    for (const After& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", pc.file("AUTOEXEC.BAT") + lines);
        EXPECT_EQ(pc.run(c.args), c.status) << pc.err();
        const nlohmann::json& report = pc.report();
        EXPECT_EQ(report["outcome"], c.outcome);
        if (c.detail) {
            EXPECT_EQ(report["outcome_detail"], c.detail);
        }
        EXPECT_EQ(report["exit_status"], c.status);
        // The screen at the end is the boot file's: the program's has scrolled away.
        EXPECT_THAT(pc.screen_text(pc.snapshot_count()), HasSubstr("Line 23 of the user's own"));
        if (std::string(c.outcome) != "completed") continue;
        EXPECT_EQ(report["results"]["failed"], c.failed);
        EXPECT_EQ(report["results"]["status"], c.status);
        ASSERT_EQ(report["results"]["grid"].size(), 7u);
        EXPECT_EQ(report["results"]["grid"][1]["text"], c.rtc_rollover);
        EXPECT_EQ(report["results"]["grid"][3]["text"], c.bios_fix);
        EXPECT_EQ(report["results"]["character"], c.character);
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Outcomes, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

// The snapshot whose screen shows `text`, last first; 0 when none does.
int snapshot_with(const PcRun& pc, const std::string& text) {
    for (int n = pc.snapshot_count(); n >= 1; --n)
        if (pc.screen_text(n).find(text) != std::string::npos) return n;
    return 0;
}

// On every machine the report's results are what its screens showed: the
// grid as it stood at its own "Press [Enter]", the advice screen's lines, and
// the results character the boot file carried to the second part.
TEST(Results, TheReportReadsTheGridAndAdviceOffTheScreens) {
    for (const machine::Profile& p : machine::profiles()) {
        SCOPED_TRACE(p.name);
        PcRun pc("host");
        pc.run({"--machine", p.name, "--keys", "enter,enter,enter"});
        const nlohmann::json& results = pc.report()["results"];
        int grid = snapshot_with(pc, "Test Results");
        if (pc.report()["outcome"] != "completed") {
            EXPECT_TRUE(results["grid"].empty());
            continue;
        }
        ASSERT_GT(grid, 0);
        ASSERT_EQ(results["grid"].size(), 7u);
        for (int i = 0; i < 7; ++i) {
            int row = 6 + 2 * i;
            EXPECT_EQ(results["grid"][i]["row"], row);
            EXPECT_EQ(results["grid"][i]["text"], trimmed(e2e::at(pc.screen_row(grid, row), 45, 36))) << row;
            EXPECT_THAT(pc.screen_row(grid, row), HasSubstr(results["grid"][i]["label"].get<std::string>()));
        }
        int status = pc.report()["exit_status"];
        std::vector<std::string> failed;
        for (auto [bit, name] :
             {std::pair{0, "CMOSRol"}, {1, "BIOSAccept"}, {2, "BIOSFix"}, {3, "BIOSLeap"}, {4, "CMOSLeap"}})
            if (status >> bit & 1) failed.push_back(name);
        EXPECT_EQ(results["failed"], failed);
        std::string second = pc.report()["runs"][1]["command_line"];
        EXPECT_EQ(results["character"], second.substr(second.find(' ') + 1));
        if (failed.empty()) {
            EXPECT_TRUE(results["advice"].empty());
            continue;
        }
        int advice = snapshot_with(pc, "Press [Enter] to Finish Centurio");
        ASSERT_GT(advice, grid);
        EXPECT_FALSE(results["advice"].empty());
        for (const auto& line : results["advice"])
            EXPECT_THAT(pc.screen_text(advice), HasSubstr(line.get<std::string>())) << line;
    }
}

}  // namespace
