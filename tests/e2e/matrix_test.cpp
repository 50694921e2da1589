// SPDX-License-Identifier: MIT
// The machine table (--matrix): a row for every machine, the same results a
// single run on that machine gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "profiles/profiles.h"
#include "run_pc.h"

namespace {

using e2e::Ran;
using e2e::run;
using ::testing::HasSubstr;

// The first word of each output line goes into a set, then each known machine is looked up in it.
// The check runs one way only: words from headings or other lines do no harm, while a machine
// without a row fails with the whole output shown.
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
    // The single runs below must be given this same start, or the clock errors and results could
    // not be compared.
    Ran r = run("--matrix --start '1999-06-15 12:00:00' --report -");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json table = nlohmann::json::parse(r.out);
    ASSERT_EQ(table["machines"].size(), machine::profiles().size());
    for (const char* name : {"at-no-fix", "bios-no-leap", "no-rtc"}) {
        SCOPED_TRACE(name);
        // The table above was asked for without --cpu, which gives "host", so the single run takes
        // the same CPU.
        e2e::PcRun pc("host");
        pc.run({"--machine", name, "--keys", "enter,enter,enter", "--start", "1999-06-15 12:00:00"});
        // Stays null when no row carries the name; the assertion after the loop then ends the test
        // before the pointer is used.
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
        // The sizes must agree first, because the loop indexes both grids with the same i.
        ASSERT_EQ((*row)["grid"].size(), results["grid"].size());
        for (std::size_t i = 0; i < results["grid"].size(); ++i)
            EXPECT_EQ((*row)["grid"][i]["text"], results["grid"][i]["text"]);
        EXPECT_NEAR((*row)["restore_error_seconds"].get<double>(), pc.report()["clock"]["error_seconds"].get<double>(),
                    1e-6);
    }
}

// Named keys are crossed: every combination once, on the machine given.
TEST(Matrix, CrossesEveryValueOfTheKeysNamed) {
    // A key named bare and a key given * are both run through their values, while boot-fix=yes is
    // held at one value. Two values each for post-repair and century-register make 2 x 2 = 4
    // machines.
    Ran r =
        run("--matrix --machine at-no-fix --set post-repair --set century-register=* --set boot-fix=yes --report -");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json table = nlohmann::json::parse(r.out);
    std::set<std::string> seen;
    for (const auto& m : table["machines"]) {
        EXPECT_EQ(m["profile"], "at-no-fix");
        // Only the crossed keys count as varied; the fixed boot-fix is not among them.
        EXPECT_EQ(m["varied"].size(), 2u);
        seen.insert(m["varied"]["post-repair"].get<std::string>() + m["varied"]["century-register"].get<std::string>());
    }
    // A set hides duplicates, so it proves only that each combination occurs; the count of 4 rows
    // after it proves that none occurs twice.
    EXPECT_EQ(seen, (std::set<std::string>{"yes0x32", "yes0x37", "no0x32", "no0x37"}));
    EXPECT_EQ(table["machines"].size(), 4u);
}

TEST(Matrix, RefusesWhatItCannotRunThrough) {
    struct Case {
        const char* args;
        const char* says;
    };
    // The first element names its type so that the list's element type can be deduced; the bare
    // braces after it convert to that type.
    for (const Case& c :
         {Case{"--matrix --set model", "'model' has no list of values"},
          {"--matrix --set colour", "unknown key 'colour'"},
          {"--matrix --floppy /tmp", "--floppy: the table gives each machine a fresh disk of its own"},
          {"--matrix --trace -", "--trace: the table keeps no trace; trace one machine with --machine NAME"},
          {"--matrix --screens /tmp/s", "--screens: the table takes no snapshots"},
          {"--matrix --power-off at=3", "--power-off: the table cuts no machine's power"},
          {"--matrix --speed real", "--speed real: the table runs on the virtual clock"}}) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr("Try 'centurio-pc --help'")) << c.args << ": " << r.err;
    }
}

// The JSON says every setting it held and the CPU, and its options make the
// same table again.
TEST(Matrix, ItsJsonHoldsWhatWasAskedAndReplaysItself) {
    // This mixes a bare key, a fixed value, a *, a fault and a start with a fraction of a second,
    // so that the replay has each kind of option to carry over.
    Ran r = run(
        "--matrix --machine at-no-fix --set post-repair --set boot-fix=yes --set century-register=* --fault disk-full=400000 "
        "--start '1999-06-15 12:00:00.25' --keys enter,enter,enter --report -");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json table = nlohmann::json::parse(r.out);
    EXPECT_EQ(table["machine"], "at-no-fix");
    EXPECT_EQ(table["cpu"], "host");
    EXPECT_EQ(table["speed"], "virtual");
    // The settings are kept as typed and in the order given, with the bare key and the * not
    // expanded into values.
    EXPECT_EQ(table["settings"], (nlohmann::json{"post-repair", "boot-fix=yes", "century-register=*"}));
    EXPECT_EQ(table["faults"], (nlohmann::json{"disk-full=400000"}));
    ASSERT_EQ(table["machines"].size(), 4u);
    for (const auto& row : table["machines"]) {
        EXPECT_EQ(row["settings"]["boot-fix"], "yes");
        // A row's settings hold the fixed and the crossed keys together, and the crossed ones must
        // match what the row says was varied.
        EXPECT_EQ(row["settings"]["post-repair"], row["varied"]["post-repair"]);
        EXPECT_EQ(row["settings"]["century-register"], row["varied"]["century-register"]);
    }
    std::string replay;
    // Each argument is quoted on its own, since the start holds a space that would otherwise split
    // it in two.
    for (const auto& arg : table["options"]) replay.append(" ").append(e2e::quote(arg.get<std::string>()));
    Ran again = run(replay + " --matrix-format json");
    ASSERT_EQ(again.status, 0) << replay << ": " << again.err;
    nlohmann::json second = nlohmann::json::parse(again.out);
    // The whole documents are compared, options included, so a replay must also give back the very
    // options it was started from.
    EXPECT_EQ(second, table);

    // The emulated CPU is said and replayed as such.
    Ran x86 = run("--matrix --cpu x86 --set chip=none --report -");
    ASSERT_EQ(x86.status, 0) << x86.err;
    nlohmann::json options = nlohmann::json::parse(x86.out)["options"];
    EXPECT_EQ(nlohmann::json::parse(x86.out)["cpu"], "x86");
    EXPECT_NE(std::find(options.begin(), options.end(), "x86"), options.end()) << options;
}

// Every text row keeps its columns, however long what it says; CSV carries
// the same rows whole.
TEST(Matrix, TextColumnsFitAndCsvCarriesTheRowsWhole) {
    // All three formats are asked for with the same arguments, so their rows can be compared one
    // to one.
    const std::string args = "--matrix --fault write-protect --start '1999-06-15 12:00:00'";
    Ran text = run(args);
    ASSERT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    std::string line;
    std::getline(lines, line);
    // The heading's offset of "exit" is the yardstick for each row: a digit must stand there with
    // a blank before it. Text running over from the column to the left would fill that blank or
    // push the digit away.
    const std::size_t exit_column = line.find("exit");
    ASSERT_NE(exit_column, std::string::npos);
    int cut = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("machine")) continue;
        ASSERT_GT(line.size(), exit_column) << line;
        EXPECT_EQ(line[exit_column - 1], ' ') << line;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[exit_column]))) << line;
        if (line.find("... ") != std::string::npos) ++cut;
    }
    // Without at least one shortened text, the column checks would have passed with nothing long
    // enough to test them.
    EXPECT_GT(cut, 0) << text.out;

    Ran csv = run(args + " --matrix-format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    Ran json = run(args + " --matrix-format json");
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json table = nlohmann::json::parse(json.out);
    // RFC 4180: records end CR LF; a quoted field may hold commas, quotes doubled and line breaks.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    // The parser appends to the last field of the last record, which is why the records start with
    // one record holding one empty field.
    bool in_quotes = false;
    for (std::size_t i = 0; i < csv.out.size(); ++i) {
        char c = csv.out[i];
        if (in_quotes) {
            // Inside quotes, a doubled quote is one literal quote and a single one closes the
            // field: "say ""x""" reads as say "x".
            if (c == '"' && i + 1 < csv.out.size() && csv.out[i + 1] == '"')
                records.back().back() += '"', ++i;
            else if (c == '"')
                in_quotes = false;
            else
                records.back().back() += c;
        } else if (c == '"') {
            in_quotes = true;
        } else if (c == ',') {
            // A new empty field starts at once, so a,,b gives three fields with the middle one
            // empty.
            records.back().emplace_back();
        } else if (c == '\r') {
            // If the CR is the last character, indexing a std::string at its size gives a null
            // character, and the assertion fails.
            ASSERT_EQ(csv.out[i + 1], '\n') << "a bare CR at " << i;
            ++i;
            // A record is opened only when more text follows; otherwise the final CR LF would add
            // an empty record and upset the count below.
            if (i + 1 < csv.out.size()) records.emplace_back(1);
        } else {
            ASSERT_NE(c, '\n') << "a bare LF at " << i;
            records.back().back() += c;
        }
    }
    // One heading record, then one for each machine.
    ASSERT_EQ(records.size(), table["machines"].size() + 1);
    const std::vector<std::string>& head = records[0];
    // Fields are found by their heading, so the checks do not depend on the order of the columns.
    auto column = [&](const std::string& name) {
        auto at = std::find(head.begin(), head.end(), name);
        EXPECT_NE(at, head.end()) << name;
        return static_cast<std::size_t>(at - head.begin());
    };
    // Record 0 is the heading, so record i belongs to machine i - 1; both formats must list the
    // machines in the same order.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const nlohmann::json& row = table["machines"][i - 1];
        ASSERT_EQ(records[i].size(), head.size()) << i;
        EXPECT_EQ(records[i][column("machine")], row["machine"]);
        EXPECT_EQ(records[i][column("outcome")], row["outcome"]);
        // A null detail in the JSON is an empty field in the CSV.
        EXPECT_EQ(records[i][column("outcome_detail")],
                  row["outcome_detail"].is_null() ? "" : row["outcome_detail"].get<std::string>());
        EXPECT_EQ(records[i][column("exit_status")], std::to_string(row["exit_status"].get<int>()));
        // The tolerance leaves room for a value rounded to two decimals, which is off by up to
        // 0.005.
        EXPECT_NEAR(std::stod(records[i][column("restore_error_seconds")]), row["restore_error_seconds"].get<double>(),
                    0.006);
    }
}

}  // namespace
