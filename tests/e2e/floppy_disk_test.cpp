// What a floppy folder must hold to run: a program file cut short is refused
// by DOS and named, never run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;

class FloppyDisk : public ::testing::TestWithParam<const char*> {};

// The floppy: CENTRIO.EXE left at 20480 bytes by a full disk. One
// byte past the header's size (the other side) is a program DOS loads.
TEST_P(FloppyDisk, ProgramCutShortIsRefusedByName) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    const std::string whole = pc.file("CENTRIO.EXE");
    const std::string boot_file = pc.file("AUTOEXEC.BAT");
    pc.put("CENTRIO.EXE", whole.substr(0, 20480));
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter"}), 66);
    EXPECT_EQ(pc.err(), "centurio-pc: nothing ran: A:\\CENTRIO.EXE is damaged: the file holds 20480 of the " +
                            std::to_string(whole.size()) +
                            " bytes its MZ header gives; DOS refuses to load it (invalid format)\n");
    EXPECT_EQ(pc.report()["outcome"], "not-run");
    EXPECT_TRUE(pc.report()["runs"].empty()) << pc.report()["runs"];
    const int last = pc.snapshot_count();
    ASSERT_GT(last, 0);
    EXPECT_THAT(pc.screen_text(last), HasSubstr("Damaged or invalid program file"));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), boot_file);

    pc.put("CENTRIO.EXE", whole + '\0');
    EXPECT_EQ(pc.run({"--keys", "esc"}), 81) << pc.err();
}

INSTANTIATE_TEST_SUITE_P(Cpus, FloppyDisk, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
