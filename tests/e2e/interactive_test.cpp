// A person's run in a terminal (a tmux session), then its report's options
// given back to centurio-pc: the keys as typed, at their machine times, make
// the same run again at virtual speed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <thread>

#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// A tmux server of its own, with one window big enough for the PC's screen.
class Tmux {
public:
    explicit Tmux(const std::string& command) {
        std::random_device rd;
        socket_ = "centurio-test-" + std::to_string(rd());
        std::system((base() + " new-session -d -x 100 -y 32 " + quote(command)).c_str());
    }
    ~Tmux() { std::system((base() + " kill-server 2>/dev/null").c_str()); }
    std::string screen() const { return output_of(base() + " capture-pane -p 2>/dev/null"); }
    void press(const std::string& key) const { std::system((base() + " send-keys " + key).c_str()); }

    static std::string quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

private:
    std::string base() const { return "tmux -L " + socket_ + " -f /dev/null"; }
    std::string socket_;
};

TEST(Interactive, APersonsRunEndsWithTheSummaryAndReplaysFromItsReport) {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("centurio-tmux-" + std::to_string(rd()));
    fs::create_directories(dir);
    std::string command = "TERM=xterm " + Tmux::quote(CENTURIO_PC) +
                          " --cpu host --machine at-no-fix --start '1999-06-15 00:00:00' --floppy " +
                          Tmux::quote((dir / "floppy").string()) + " --report " + Tmux::quote((dir / "report.json").string()) +
                          " 2>" + Tmux::quote((dir / "stderr.txt").string()) + "; echo $? >" +
                          Tmux::quote((dir / "status").string());
    {
        Tmux tmux(command);
        // Enter at each prompt the person sees, then any key on the closing line.
        std::string answered;
        auto deadline = steady_clock::now() + seconds(150);
        while (!fs::exists(dir / "status") && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(300));
            std::string screen = tmux.screen();
            if (screen.find("press any key to power the PC off") != std::string::npos) {
                tmux.press("Space");
            } else if (screen.find("Press [Enter]") != std::string::npos && screen != answered) {
                answered = screen;
                tmux.press("Enter");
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
