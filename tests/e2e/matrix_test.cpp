// The machine table (--matrix): a row for every machine, the same results a
// single run on that machine gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "host/profiles.h"
#include "run_pc.h"

namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// centurio-pc with `args` as given, standard output and error apart.
Ran run(const std::string& args) {
    auto dir = std::filesystem::temp_directory_path();
    std::string out = (dir / ("centurio-matrix-out-" + std::to_string(::getpid()))).string();
    std::string err = out + ".err";
    int status = std::system(("'" + std::string(CENTURIO_PC) + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

TEST(Matrix, PrintsARowForEveryProfile) {
    Ran r = run("--matrix");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::set<std::string> named;
    while (std::getline(lines, line)) named.insert(line.substr(0, line.find(' ')));
    for (const machine::Profile& p : machine::profiles()) EXPECT_TRUE(named.count(p.name)) << p.name << "\n" << r.out;
}

// The table's row for a machine is what the report of a run on it says.
TEST(Matrix, ItsJsonRowsAgreeWithSingleRuns) {
    Ran r = run("--matrix --start '1999-06-15 12:00:00' --report -");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json table = nlohmann::json::parse(r.out);
    ASSERT_EQ(table["machines"].size(), machine::profiles().size());
    for (const char* name : {"at-no-fix", "bios-no-leap", "no-rtc"}) {
        SCOPED_TRACE(name);
        e2e::PcRun pc("host");
        pc.run({"--machine", name, "--keys", "enter,enter,enter", "--start", "1999-06-15 12:00:00"});
        const nlohmann::json* row = nullptr;
        for (const auto& m : table["machines"])
            if (m["machine"] == name) row = &m;
        ASSERT_NE(row, nullptr);
        const nlohmann::json& results = pc.report()["results"];
        EXPECT_EQ((*row)["outcome"], pc.report()["outcome"]);
        EXPECT_EQ((*row)["exit_status"], pc.report()["exit_status"]);
        EXPECT_EQ((*row)["character"], results["character"]);
        EXPECT_EQ((*row)["advice"], results["advice"]);
        EXPECT_EQ((*row)["failed"], results["failed"]);
        ASSERT_EQ((*row)["grid"].size(), results["grid"].size());
        for (std::size_t i = 0; i < results["grid"].size(); ++i) EXPECT_EQ((*row)["grid"][i]["text"], results["grid"][i]["text"]);
        EXPECT_NEAR((*row)["restore_error_seconds"].get<double>(), pc.report()["clock"]["error_seconds"].get<double>(), 1e-6);
    }
}

// Named keys are crossed: every combination once, on the machine given.
TEST(Matrix, CrossesEveryValueOfTheKeysNamed) {
    Ran r = run("--matrix --machine at-no-fix --set post-repair --set century-register=* --set boot-fix=yes --report -");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json table = nlohmann::json::parse(r.out);
    std::set<std::string> seen;
    for (const auto& m : table["machines"]) {
        EXPECT_EQ(m["profile"], "at-no-fix");
        EXPECT_EQ(m["varied"].size(), 2u);
        seen.insert(m["varied"]["post-repair"].get<std::string>() + m["varied"]["century-register"].get<std::string>());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"yes0x32", "yes0x37", "no0x32", "no0x37"}));
    EXPECT_EQ(table["machines"].size(), 4u);
}

TEST(Matrix, RefusesWhatItCannotRunThrough) {
    for (const char* args : {"--matrix --set model", "--matrix --set colour", "--matrix --floppy /tmp",
                             "--matrix --trace -", "--matrix --speed real"}) {
        Ran r = run(args);
        EXPECT_EQ(r.status, 64) << args;
        EXPECT_NE(r.err.find("Try 'centurio-pc --help'"), std::string::npos) << args << ": " << r.err;
    }
}

}  // namespace
