// SPDX-License-Identifier: MIT
// A restart program that never restarts the PC: a halt or an endless loop in
// RESET.COM is a PC that hangs, on either CPU, and the run says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class ResetFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ResetFile, HaltOrEndlessLoopIsACrash) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    };
    const Case cases[] = {
        {"cli; hlt", "\xFA\xF4", "halted with nothing to wake it (HLT) at "},
        {"hlt", "\xF4", "halted with nothing to wake it (HLT) at "},
        {"jmp $", "\xEB\xFE", "hung: no service call or port access in 5 s of instructions at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("RESET.COM", c.bytes);
        const std::string fresh = pc.file("AUTOEXEC.BAT");
        EXPECT_EQ(pc.run({"--keys", "enter"}), 70) << pc.err();
        EXPECT_NE(pc.err().find(std::string("the emulated CPU stopped the program: ") + c.cause), std::string::npos)
            << pc.err();
        const nlohmann::json& report = pc.report();
        EXPECT_EQ(report["outcome"], "crashed");
        EXPECT_EQ(report["boots"], 1);
        ASSERT_EQ(report["runs"].size(), 1u);
        EXPECT_EQ(report["runs"][0]["end"], "crashed");
        // The first part got as far as the restart: the test stays armed with its saved time.
        EXPECT_NE(pc.file("AUTOEXEC.BAT"), fresh);
        // The saved time, and the chip's reading after the rollover.
        EXPECT_EQ(pc.file("OLDTIME.DAT").size(), 14u);
    }
}

// The other side: a RESET.COM that returns is no crash; the program that
// started it says the PC was not restarted and ends as a restart that
// failed, its status no pass whatever RESET.COM's was.
TEST_P(ResetFile, ReturningIsNoCrashButARestartThatFailed) {
    for (const char* reset : {"\xC3", "\xB8\x05\x4C\xCD\x21"}) {  // ret; exit with status 5
        SCOPED_TRACE(reset[0] == '\xC3' ? "ret" : "exit 5");
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("RESET.COM", reset);
        EXPECT_EQ(pc.run({"--keys", "enter"}), 83) << pc.err();
        EXPECT_EQ(pc.report()["outcome"], "stopped");
        EXPECT_THAT(pc.report()["outcome_detail"].get<std::string>(),
                    HasSubstr("The PC could not be restarted. Restart it by hand"));
        ASSERT_EQ(pc.report()["runs"].size(), 1u);
        EXPECT_EQ(pc.report()["runs"][0]["end"], "exit");
        EXPECT_EQ(pc.report()["runs"][0]["exit_status"], 83);
        EXPECT_EQ(pc.report()["runs"][0]["stderr"], "");
        EXPECT_THAT(pc.report()["log_line"].get<std::string>(), EndsWith("  PP-----  status 83  restart failed"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cpus, ResetFile, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
