// SPDX-License-Identifier: MIT
// A person's run in a terminal (a tmux session), then its report's options
// given back to centurio-pc: the keys as typed, at their machine times, make
// the same run again at virtual speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "run_pc.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using e2e::quote;
using e2e::slurp;

TEST(Interactive, APersonsRunEndsWithTheSummaryAndReplaysFromItsReport) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    const fs::path dir = e2e::work_dir("interactive");
    std::string command =
        "TERM=xterm " + quote(CENTURIO_PC) + " --cpu host --machine at-no-fix --start '1999-06-15 00:00:00' --floppy " +
        quote((dir / "floppy").string()) + " --report " + quote((dir / "report.json").string()) + " 2>" +
        quote((dir / "stderr.txt").string()) + "; echo $? >" + quote((dir / "status").string());
    {
        // Room for the PC's screen and the lines under it.
        e2e::Tmux tmux(100, 32, command);
        // Enter at each prompt the person sees, then any key on the closing line.
        std::string answered;
        auto deadline = steady_clock::now() + seconds(150);
        while (!fs::exists(dir / "status") && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(300));
            std::string screen = tmux.screen();
            if (screen.find("press any key to power the PC off") != std::string::npos) {
                tmux.keys("Space");
            } else if (screen.find("Press [Enter]") != std::string::npos && screen != answered) {
                answered = screen;
                tmux.keys("Enter");
            }
        }
    }
    ASSERT_TRUE(fs::exists(dir / "status")) << "the run did not end";
    int status = std::stoi(slurp(dir / "status"));
    nlohmann::json report = nlohmann::json::parse(slurp(dir / "report.json"));
    std::string err = slurp(dir / "stderr.txt");

    // The same one line a scripted run ends with, once the view has closed.
    EXPECT_EQ(err, "centurio-pc: " + report["summary"].get<std::string>() + "\n");
    EXPECT_EQ(report["outcome"], "completed") << err;
    EXPECT_EQ(report["speed"], "real");
    // The keys as typed, each at its machine time; replayed at virtual speed.
    std::string keys = report["keys"];
    EXPECT_TRUE(std::regex_match(keys, std::regex(R"(enter@\d+\.\d{3}(,enter@\d+\.\d{3})+)"))) << keys;
    std::vector<std::string> options = report["options"];
    auto speed = std::find(options.begin(), options.end(), "--speed");
    ASSERT_NE(speed, options.end());
    EXPECT_EQ(*(speed + 1), "virtual");

    e2e::PcRun replay;
    EXPECT_EQ(replay.run(options), status) << replay.err();
    const nlohmann::json& again = replay.report();
    EXPECT_EQ(again["outcome"], report["outcome"]);
    EXPECT_EQ(again["results"]["status"], report["results"]["status"]);
    EXPECT_EQ(again["results"]["failed"], report["results"]["failed"]);
    EXPECT_EQ(again["results"]["grid"], report["results"]["grid"]);
    EXPECT_EQ(again["results"]["advice"], report["results"]["advice"]);
    EXPECT_EQ(again["keys"], report["keys"]);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
