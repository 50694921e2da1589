// A restart program that never restarts the PC: a halt or an endless loop in
// RESET.COM is a PC that hangs, on either CPU, and the run says so.
#include <gtest/gtest.h>

#include "run_pc.h"

namespace {

using e2e::PcRun;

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
        EXPECT_EQ(pc.file("OLDTIME.DAT").size(), 4u);
    }
}

// The other side: a RESET.COM that returns is no crash; the program that
// started it ends as it does after its child, and the test, armed but never
// restarted, did not complete.
TEST_P(ResetFile, ReturningIsNoCrashButARestartThatFailed) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("RESET.COM", "\xC3");
    EXPECT_EQ(pc.run({"--keys", "enter"}), 83) << pc.err();
    EXPECT_EQ(pc.report()["outcome"], "stopped");
    EXPECT_EQ(pc.report()["outcome_detail"], "the first part armed the boot file, but the PC was not restarted");
    ASSERT_EQ(pc.report()["runs"].size(), 1u);
    EXPECT_EQ(pc.report()["runs"][0]["end"], "exit");
}

INSTANTIATE_TEST_SUITE_P(Cpus, ResetFile, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
