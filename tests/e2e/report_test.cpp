// SPDX-License-Identifier: MIT
// The report says what was asked for, whole: its options given back to
// centurio-pc make the same run, and the same report.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "run_pc.h"

namespace {

using e2e::PcRun;

// The report holds the options as one flat list of words, names and values alike, in the form
// PcRun::run takes.
std::vector<std::string> options_of(const nlohmann::json& report) {
    std::vector<std::string> options;
    for (const auto& o : report["options"]) options.push_back(o.get<std::string>());
    return options;
}

TEST(Report, ItsOptionsRunAgainGiveTheSameReport) {
    // Each list must begin with --machine and its name, because args[1] is used below as the trace
    // and as the expected profile name. None names a start, so the reported options must carry the
    // one the first run took from the true time, or the second run would differ.
    const std::vector<std::vector<std::string>> runs = {
        {"--machine", "at-no-fix", "--keys", "enter,enter,enter"},
        {"--machine", "ps2", "--set", "post-repair=no", "--keys", "enter,f2,enter,enter", "--fault", "fail=close:3"},
        {"--machine", "bios-no-leap", "--keys", "enter,wait=2,enter,enter", "--power-off", "after-op=20", "--off-for",
         "1m"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[1]);
        PcRun first;
        first.run(args);
        const nlohmann::json& report = first.report();
        EXPECT_EQ(report["schema"], 2);
        EXPECT_FALSE(report["start"].get<std::string>().empty());
        EXPECT_EQ(report["profile"]["name"], args[1]);
        EXPECT_GT(report["profile"]["settings"].size(), 10u);
        // The second run has its own directory, so equal reports also show that no path of the
        // work directory gets into them.
        PcRun again;
        again.run(options_of(report));
        EXPECT_EQ(again.report(), report);
    }
}

TEST(Report, NamesTheVersionThatWroteIt) {
    FILE* pipe = popen((std::string("'") + CENTURIO_PC + "' --version").c_str(), "r");
    std::array<char, 128> line{};
    // fgets keeps the line break, hence the "\n" in the comparison below.
    ASSERT_NE(std::fgets(line.data(), line.size(), pipe), nullptr);
    pclose(pipe);
    PcRun pc;
    pc.run({"--keys", "esc"});
    EXPECT_EQ(std::string(line.data()), "centurio-pc " + pc.report()["centurio_pc"].get<std::string>() + "\n");
}

}  // namespace
