// The centurio-pc command line: what it refuses, and how.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run_pc.h"

namespace {

struct Result {
    int status;
    std::string output;  // standard output and standard error together
};

Result run_shell(const std::string& args) {
    std::string command = std::string("'") + CENTURIO_PC + "' " + args + " </dev/null 2>&1";
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) r.output += buffer.data();
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CommandLine, UsageErrorsNameTheBadOption) {
    struct Case {
        const char* args;
        const char* named;
    };
    const Case cases[] = {
        {"--machine pentium --keys enter", "pentium"},
        {"--set chip=round --keys enter", "chip"},
        {"--set nonsense --keys enter", "nonsense"},
        {"--start 1999-02-30 --keys enter", "--start"},
        {"--start '1999-01-01 25:00:00' --keys enter", "--start"},
        {"--speed warp --keys enter", "--speed"},
        {"--fault fail=seek:1 --keys enter", "--fault"},
        {"--keys enter,kaboom", "kaboom"},
        {"--colour blue", "--colour"},
        {"--keys", "--keys"},
        {"--keys enter stray", "stray"},
        {"--cpu z80 --keys enter", "--cpu"},
    };
    for (const Case& c : cases) {
        Result r = run_shell(c.args);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << c.args << ": " << r.output;
    }
}

TEST(CommandLine, WithoutTerminalOrKeysItRefusesInsteadOfWaiting) {
    Result r = run_shell("");
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.output.find("--keys"), std::string::npos);
}

TEST(CommandLine, UnusableFloppyDirectoryStopsTheMachine) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "centurio-not-a-directory";
    std::ofstream(file) << "x";
    Result r = run_shell("--keys enter --floppy '" + file.string() + "'");
    EXPECT_EQ(r.status, 66);
    EXPECT_NE(r.output.find(file.string()), std::string::npos);
    std::filesystem::remove(file);
}

TEST(CommandLine, ListsMachinesAndTheirKeys) {
    Result r = run_shell("--list-machines");
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"y2k-ready", "at-bios-fix", "at-no-fix", "ps2", "bios-no-2000", "bios-no-leap",
                             "rtc-no-leap", "no-leap", "no-rtc", "at-boot-fix", "bios-range-94", "bios-set-no-2000",
                             "post-repair=", "dos-accepts-29feb=", "post-years=", "bios-sets-2000=", "boot-fix="})
        EXPECT_NE(r.output.find(name), std::string::npos) << name;
}

TEST(CommandLine, ProgramThatCrashesTheEmulatedCpuEndsTheRunWithOneLine) {
    e2e::PcRun pc("x86");
    pc.prepare_floppy();
    pc.put("CENTRIO.EXE", std::string("\x90\x0F\xFF", 3));  // nop, then no instruction a 386 knows
    EXPECT_EQ(pc.run({"--keys", "enter"}), 70);
    EXPECT_EQ(pc.err().find("centurio-pc: the emulated CPU stopped the program: invalid instruction at "), 0u) << pc.err();
    EXPECT_EQ(pc.err().find('\n'), pc.err().size() - 1) << pc.err();
    EXPECT_EQ(pc.report()["runs"][0]["end"], "crashed");
}

TEST(CommandLine, SettingsChangeTheMachine) {
    // A y2k-ready machine with a plain chip behaves like an AT with a repairing BIOS.
    e2e::PcRun pc;
    EXPECT_EQ(pc.run({"--set", "chip=plain", "--keys", "enter,enter,enter"}), 1);
    EXPECT_EQ(pc.report()["runs"][1]["command_line"], "A:\\CENTRIO.EXE A");
}

}  // namespace
