// SPDX-License-Identifier: MIT
// The two CPUs of the PC agree: the floppy's real CENTRIO.EXE on the
// emulated 386 and the program linked into centurio-pc leave the same
// screens (text and attributes) at every key wait, the same floppy, the same
// runs and exit status, and the same restored clock within the 386's own
// running time.
#include <gtest/gtest.h>

#include <algorithm>

#include "profiles/profiles.h"
#include "run_pc.h"

namespace {

using e2e::PcRun;
namespace fs = std::filesystem;

// The DOS files: the PC's own state beside them holds host and machine times
// that no two runs share.
std::vector<std::string> floppy_names(const PcRun& pc) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pc.floppy()))
        if (entry.path().filename() != ".centurio-pc-state.json") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Both runs start at the same true time unless the case names one.
void expect_agreement(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--start") == args.end()) {
        args.push_back("--start");
        args.push_back("1999-06-15 10:20:30.25");
    }
    PcRun x86("x86");
    PcRun host("host");
    int x86_status = x86.run(args);
    int host_status = host.run(args);
    EXPECT_EQ(x86_status, host_status) << x86.err();

    ASSERT_EQ(x86.snapshot_count(), host.snapshot_count());
    for (int n = 1; n <= x86.snapshot_count(); ++n) {
        EXPECT_EQ(x86.screen_text(n), host.screen_text(n)) << "snapshot " << n;
        EXPECT_EQ(x86.attributes(n), host.attributes(n)) << "snapshot " << n;
    }
    ASSERT_EQ(floppy_names(x86), floppy_names(host));
    for (const std::string& name : floppy_names(x86)) EXPECT_TRUE(x86.file(name) == host.file(name)) << name;

    // Byte for byte: both CPUs write the same DOS text lines.
    const nlohmann::json& a = x86.raw_report();
    const nlohmann::json& b = host.raw_report();
    EXPECT_EQ(a["boots"], b["boots"]);
    ASSERT_EQ(a["runs"].size(), b["runs"].size());
    for (std::size_t i = 0; i < a["runs"].size(); ++i)
        for (const char* field : {"command_line", "end", "exit_status", "stdout", "stderr"})
            EXPECT_EQ(a["runs"][i][field], b["runs"][i][field]) << "run " << i << " " << field;
    // The 386 takes its time over the instructions between the clock's reads,
    // the more so on a machine whose instructions are slower.
    double allowance = 0.25;
    auto machine_arg = std::find(args.begin(), args.end(), "--machine");
    if (machine_arg != args.end() && machine_arg + 1 != args.end())
        if (auto p = machine::find_profile(*(machine_arg + 1)))
            allowance *= std::max(1.0, static_cast<double>(p->board.instruction_time.count()) / 200.0);
    EXPECT_NEAR(a["clock"]["error_seconds"].get<double>(), b["clock"]["error_seconds"].get<double>(), allowance);
}

class AgreementOnEveryMachine : public ::testing::TestWithParam<std::string> {};

TEST_P(AgreementOnEveryMachine, WholeTest) {
    expect_agreement({"--machine", GetParam(), "--keys", "enter,enter,enter"});
}

std::vector<std::string> machine_names() {
    std::vector<std::string> names;
    for (const machine::Profile& p : machine::profiles()) names.push_back(p.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cpus, AgreementOnEveryMachine, ::testing::ValuesIn(machine_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(Agreement, WaysOffTheStraightRoad) {
    const std::vector<std::vector<std::string>> cases = {
        {"--keys", "f1,x,esc"},
        {"--keys", "enter"},
        {"--keys", "enter,esc,space,f10,left,q,enter"},
        {"--keys", "enter,enter", "--start", "1999-12-31 23:59:50"},
        {"--keys", "enter,enter", "--start", "2000-03-01 12:00:00"},
        {"--keys", "enter", "--fault", "write-protect"},
        {"--keys", "enter", "--fault", "disk-full=2"},
        {"--machine", "at-no-fix", "--keys", "enter", "--fault", "fail=create:2"},
        {"--machine", "bios-no-2000", "--keys", "enter,enter,enter", "--fault", "fail=read:3"},
        {"--machine", "at-no-fix", "--keys", "enter,enter,enter", "--fault", "critical=create:2"},
        {"--keys", "enter,enter,enter", "--fault", "critical=any:3"},
        {"--machine", "at-no-fix", "--set", "break=on", "--keys", "ctrl-break,enter,ctrl-c,enter,ctrl-break,enter"},
        {"--machine", "at-no-fix", "--set", "display=mono", "--keys", "enter,enter,enter"},
        {"--machine", "at-no-fix", "--set", "display=cga40", "--keys", "enter,enter,enter"},
        {"--set", "display=cga40", "--keys", "esc"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        expect_agreement(args);
    }
}

}  // namespace
