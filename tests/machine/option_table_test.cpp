// SPDX-License-Identifier: MIT
// The command line read by its one table: every row parsed, refused and said
// the same way, and the request it makes, made ready once, replays itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "cli/option_table.h"
#include "cli/options.h"
#include "run/check.h"
#include "text/date_time.h"

namespace {

using ::testing::HasSubstr;
using namespace machine;

// Puts a program name in front, as main would get it, and hands over argc and argv. The result's
// error is empty when the words were accepted. For "--speed" and "4x", argc is 3 and argv holds
// four entries, the last one null.
cli::Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "centurio-pc");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so they are taken only after the insert above,
    // which may move those strings. Nothing may be added to words from here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return cli::parse_options(static_cast<int>(words.size()), argv.data());
}

// A good value for each option that takes one: a new option needs its own here.
const std::map<std::string, std::string> kGoodValue = {
    {"machine", "ps2"},
    {"set", "boot-fix=yes"},
    {"floppy", "/tmp/a"},
    {"start", "1999-06-15 10:20:30"},
    {"keys", "enter,esc"},
    {"speed", "virtual"},
    {"screens", "s"},
    {"report", "r.json"},
    {"fault", "write-protect"},
    {"power-off", "at=5"},
    {"off-for", "1m"},
    {"cpu", "host"},
    {"trace", "t"},
    {"matrix-format", "csv"},
    {"read-log", "CENTURIO.LOG"},
    {"image", "centurio.img"},
    // Written at the end of a run.
    {"movie", "run.gif"},
};

// Makes a command line acceptable for a row that depends on another option, by adding that option
// and a good value for it. "--watch" becomes "--watch --keys enter,esc". It goes one step only: an
// option needed by the needed one is not added.
std::vector<std::string> with_needed(const cli::OptionRow& row, std::vector<std::string> words) {
    if (row.only_with) {
        const std::string needed = row.only_with;
        words.push_back("--" + needed);
        // An option missing from the table is taken to need no value, so it goes in alone.
        if (kGoodValue.count(needed)) words.push_back(kGoodValue.at(needed));
    }
    return words;
}

// The loop runs over the parser's own rows, so a new option is tested here as soon as it has a
// row.
TEST(OptionTable, EveryRowIsReadRefusedAndSaidAlike) {
    const std::string help = cli::usage();
    const std::string reference = cli::option_reference();
    for (const cli::OptionRow& row : cli::option_rows()) {
        const std::string name = std::string("--") + row.name;
        SCOPED_TRACE(name);
        // The blank after the head matters: without it a shorter name could be found inside a
        // longer one, as --matrix is in --matrix-format.
        EXPECT_THAT(help, HasSubstr("  " + cli::option_head(row) + " ")) << "--help names every option";
        EXPECT_THAT(reference, HasSubstr(name)) << "the manual's table names every option";
        // An option without a value can only be accepted here. The checks further down are all
        // about values, and it has no entry in the table they read from.
        if (row.takes == cli::Takes::nothing) {
            EXPECT_EQ(parse(with_needed(row, {name})).error, "");
            continue;
        }
        // This stops the test before at() would throw for the missing name, and so gives the
        // person adding an option a message that says what to do.
        ASSERT_TRUE(kGoodValue.count(row.name)) << "no good value for a new option in this test's table";
        const std::string good = kGoodValue.at(row.name);
        EXPECT_EQ(parse(with_needed(row, {name, good})).error, "");
        // Its value cannot be another option.
        EXPECT_EQ(parse({name, "--quiet"}).error, name + ": needs a value; '--quiet' is an option, not " + row.what);
        // The needed option is left out on purpose here and in the check above: a missing value is
        // reported before a missing companion, even for rows that have only_with.
        EXPECT_EQ(parse({name}).error, name + ": needs a value");
        // The pair is repeated but the needed option is added once, so the only repeat the parser
        // sees is the one being tested.
        const cli::Parsed twice = parse(with_needed(row, {name, good, name, good}));
        // An option read once refuses a second value even when it equals the first. The others,
        // such as --fault, take each one given.
        if (row.takes == cli::Takes::once)
            EXPECT_EQ(twice.error, name + ": given twice ('" + good + "', then '" + good + "'); give it once");
        else
            EXPECT_EQ(twice.error, "");
        // The value is good here, so the missing companion is the only thing left to refuse.
        if (row.only_with) {
            EXPECT_EQ(parse({name, good}).error, name + ": only with --" + row.only_with);
        }
    }
}

TEST(OptionTable, HelpContinuesALongTextUnderItsColumn) {
    const std::string help = cli::usage();
    // Descriptions start after 24 characters: two blanks, "--keys LIST" with 11, and 11 blanks to
    // fill. The continuation line is indented by the same 24.
    EXPECT_THAT(help,
                HasSubstr("  --keys LIST           scripted keys: enter,esc,space,tab,f1..f12,up,down,left,right,\n"
                          "                        ctrl-c,ctrl-break, a single character, wait=SECONDS\n"));
    // A head past the column keeps two blanks before its text.
    EXPECT_THAT(help, HasSubstr("  --matrix-format text|json|csv  how --matrix prints"));
    EXPECT_THAT(help, HasSubstr("  -h, --help            this text\n"));
    // The bars inside the option are escaped because a bare one would end the cell in a Markdown
    // table.
    EXPECT_THAT(cli::option_reference(), HasSubstr("| `--speed real\\|virtual\\|Nx` | `real`, `virtual`, or `Nx`"));
    // An option without a value keeps its empty cells, so that its row has as many columns as the
    // others.
    EXPECT_THAT(cli::option_reference(), HasSubstr("| `-h`, `--help` | | the options in short | |\n"));
}

// Each value is read once, where its row reads it: faults and keys come out
// as the run takes them, with the text they were given as.
TEST(OptionTable, FaultsKeysAndPowerAreReadOnceWithTheirText) {
    // --fault comes twice and both are kept, in the order given. The parsed value and the original
    // text travel together in the request.
    const cli::Parsed p = parse({"--fault", "fail=close:3", "--fault", "disk-full=10", "--keys", "enter,wait=2,f2",
                                 "--power-off", "before-op=7", "--off-for", "2h"});
    ASSERT_EQ(p.error, "");
    const RunRequest& r = p.request;
    ASSERT_EQ(r.faults.size(), 2u);
    EXPECT_EQ(r.faults[0].text, "fail=close:3");
    // "fail=close:3" splits into the operation, close, and which call of it fails, the third.
    EXPECT_EQ(r.faults[0].value.fail_op, FileOp::close);
    EXPECT_EQ(r.faults[0].value.fail_nth, 3);
    EXPECT_EQ(r.faults[1].value.disk_full_after, 10);
    ASSERT_TRUE(r.keys);
    EXPECT_EQ(r.keys->text, "enter,wait=2,f2");
    // A wait counts as an entry of the script just as a key does: enter, wait=2 and f2 make 3.
    EXPECT_EQ(r.keys->value.count, 3);
    ASSERT_TRUE(r.power_off);
    EXPECT_EQ(r.power_off->value.when, PowerOff::When::before_op);
    EXPECT_EQ(r.power_off->value.operation, 7);
    EXPECT_EQ(r.off_for->value, std::chrono::hours{2});
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. What follows it is free to change.
    EXPECT_EQ(parse({"--keys", "enter,nokey"}).error.rfind("--keys: 'nokey' is not a key", 0), 0u);
    EXPECT_EQ(parse({"--fault", "fail=write"}).error.rfind("--fault: bad value 'fail=write'", 0), 0u);
}

// A multiple of real speed: the clock runs that many machine seconds to the
// host's, and the report says it as given.
TEST(OptionTable, SpeedTakesAMultipleOfRealSpeed) {
    struct Case {
        const char* text;
        double rate;  // 0: refused
    };
    // Both ends of the range are included: 0.1 and 100 pass, 0.09 and 100.5 do not. The number
    // needs a digit before its point, at most one point, no sign and no exponent, and exactly one
    // x after it.
    for (const Case& c : {Case{"4x", 4},
                          {"0.5x", 0.5},
                          {"0.1x", 0.1},
                          {"100x", 100},
                          {"2.25x", 2.25},
                          {"0.09x", 0},
                          {"100.5x", 0},
                          {"x", 0},
                          {"4", 0},
                          {"-2x", 0},
                          {".5x", 0},
                          {"1e1x", 0},
                          {"infx", 0},
                          {"4xx", 0},
                          {"1.2.3x", 0}}) {
        SCOPED_TRACE(c.text);
        const cli::Parsed p = parse({"--speed", c.text});
        // Zero can stand for a refusal because the smallest rate accepted is 0.1.
        if (c.rate == 0) {
            EXPECT_THAT(
                p.error,
                HasSubstr(std::string("--speed: '").append(c.text).append("' is not real, virtual or a multiple")));
            continue;
        }
        ASSERT_EQ(p.error, "");
        // A multiple is no speed of its own: the speed stays real and speed_rate carries the
        // factor.
        EXPECT_EQ(p.request.speed, Speed::real);
        EXPECT_DOUBLE_EQ(p.request.speed_rate, c.rate);
        EXPECT_EQ(speed_text(p.request), c.text);
    }
    // A factor of one is the same as real speed, so it is reported by that name and not as "1x".
    EXPECT_EQ(speed_text(parse({"--speed", "1x"}).request), "real");
    EXPECT_EQ(parse({"--watch"}).error, "--watch: only with --keys");
}

TEST(CheckedRun, FillsWhatTheOptionsLeaveOutOnce) {
    // A fixed moment is passed in as the present, so the start time expected below does not depend
    // on the day the test runs.
    const auto now = std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} + std::chrono::hours{15};
    struct Case {
        std::vector<std::string> words;
        Speed speed;
        RunCpu cpu;
        std::string keys;
    };
    // The rows show which default wins. Scripted keys switch to virtual time unless --speed or
    // --watch is there; --matrix brings its own three enters, virtual time and the host CPU, and a
    // --cpu given still overrides that last choice.
    const Case cases[] = {
        {{}, Speed::real, RunCpu::x86, ""},
        {{"--keys", "esc"}, Speed::virtual_time, RunCpu::x86, "esc"},
        {{"--keys", "esc", "--speed", "real", "--cpu", "host"}, Speed::real, RunCpu::host, "esc"},
        {{"--matrix"}, Speed::virtual_time, RunCpu::host, "enter,enter,enter"},
        {{"--matrix", "--cpu", "x86"}, Speed::virtual_time, RunCpu::x86, "enter,enter,enter"},
        // Someone watching a script sees it at the machine's pace.
        {{"--keys", "esc", "--watch"}, Speed::real, RunCpu::x86, "esc"},
        {{"--keys", "esc", "--watch", "--speed", "4x"}, Speed::real, RunCpu::x86, "esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        cli::Parsed p = parse(c.words);
        ASSERT_EQ(p.error, "");
        std::string error;
        std::optional<RunSpec> spec = checked_run(p.request, now, &error);
        ASSERT_TRUE(spec) << error;
        const RunRequest& r = spec->request;
        EXPECT_EQ(r.machine, "y2k-ready");
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.cpu, c.cpu);
        EXPECT_EQ(keys_text(r).value_or(""), c.keys);
        // Keys filled in for --matrix must come with their parsed value as well as their text, or
        // the run would have nothing to type.
        if (!c.keys.empty()) {
            EXPECT_GT(r.keys->value.count, 0);
        }
        // The true time now: the floppy moves a date past 1999 back itself.
        EXPECT_EQ(start_text(*r.start), "2027-01-04 15:00:00.00");
        // The request ends up with the profile's full list of settings, although none was given on
        // these command lines.
        EXPECT_EQ(r.settings, setting_texts(*find_profile("y2k-ready")));
    }
}

TEST(CheckedRun, RefusesAMachineOrSettingItDoesNotKnowByName) {
    std::string error;
    RunRequest r;
    r.machine = "pdp-11";
    EXPECT_FALSE(checked_run(r, {}, &error));
    EXPECT_EQ(error.rfind("--machine: no machine named 'pdp-11'; the machines are y2k-ready, ", 0), 0u) << error;
    // The machine is made good first, so that the setting is all that can be refused next. The
    // same request is then mended once more and accepted.
    r.machine = "ps2";
    r.settings = {"boot-fix=perhaps"};
    EXPECT_FALSE(checked_run(r, {}, &error));
    EXPECT_EQ(error.rfind("--set: ", 0), 0u) << error;
    r.settings = {"boot-fix=yes"};
    std::optional<RunSpec> spec = checked_run(r, {}, &error);
    ASSERT_TRUE(spec) << error;
    // The setting has to reach the profile itself and not just stay in the request as text.
    EXPECT_TRUE(spec->profile.dos.century_fix_installed);
    EXPECT_EQ(spec->profile.name, "ps2");
}

// The request made ready is the one record: its options, read again and made
// ready again, give themselves back.
TEST(CheckedRun, AReadyRequestsOptionsReplayThemselves) {
    const auto now = std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} + std::chrono::hours{15};
    // Between them the runs cover a start with a fraction of a second, two faults, waits and a
    // power-off, each of which has to survive being written out and read again.
    const std::vector<std::vector<std::string>> runs = {
        {"--keys", "enter"},
        {"--machine", "ps2", "--set", "post-repair=no", "--keys", "enter,f2", "--fault", "fail=close:3", "--fault",
         "write-protect", "--cpu", "host", "--start", "1999-12-30 23:00:00.25"},
        {"--machine", "bios-no-leap", "--keys", "enter,wait=2", "--power-off", "after-op=20", "--off-for", "1m",
         "--speed", "real"},
    };
    for (const auto& words : runs) {
        SCOPED_TRACE(::testing::PrintToString(words));
        std::string error;
        std::optional<RunSpec> first = checked_run(parse(words).request, now, &error);
        ASSERT_TRUE(first) << error;
        // The options come back without a program name, which parse adds itself.
        const std::vector<std::string> options = first->request.options();
        const cli::Parsed again = parse(options);
        ASSERT_EQ(again.error, "") << ::testing::PrintToString(options);
        std::optional<RunSpec> second = checked_run(again.request, now, &error);
        ASSERT_TRUE(second) << error;
        // The comparison is with the first ready request's options, not with the words typed:
        // making ready adds what was left out, so only the second round can be equal.
        EXPECT_EQ(second->request.options(), options);
        EXPECT_EQ(second->profile.name, first->profile.name);
        EXPECT_EQ(describe(second->profile), describe(first->profile));
    }
}

}  // namespace
