// SPDX-License-Identifier: MIT
// What centurio-pc says when something is wrong or over, each message whole:
// the path and the reason, the status, the words a person reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <regex>

#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::quote;
using e2e::Ran;
using e2e::run;
using e2e::shell;
using e2e::slurp;
using e2e::work_dir;

const std::string kTryHelp = "Try 'centurio-pc --help' for more.\n";

// The last line of a stream, with its newline.
std::string last_line(const std::string& text) {
    if (text.empty()) return text;
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// The source tree: this file is tests/e2e/ in it.
fs::path source_dir() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

// Every output path whose parent folder is missing is refused before power-on,
// each with the status of its kind, and nothing of the path is made.
TEST(Messages, MissingParentsAreRefusedAlikeAndNothingIsMade) {
    const fs::path dir = work_dir("parents");
    const std::string path = (dir / "none" / "a" / "b").string();
    const std::string parent = (dir / "none" / "a").string();
    struct Case {
        std::string option;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--screens", 73,
         "cannot make the snapshot directory '" + path + "': its parent folder '" + parent + "' does not exist"},
        {"--report", 73, "cannot write the report '" + path + "': its parent folder '" + parent + "' does not exist"},
        {"--trace", 73, "cannot write the trace '" + path + "': its parent folder '" + parent + "' does not exist"},
        {"--floppy", 66, "--floppy: '" + path + "' cannot be made: its parent folder '" + parent + "' does not exist"},
    };
    for (const Case& c : cases) {
        Ran r = run("--cpu host --keys esc " + c.option + " " + quote(path));
        EXPECT_EQ(r.status, c.status) << c.option;
        EXPECT_EQ(r.err, "centurio-pc: " + c.says + "\n") << c.option;
        EXPECT_FALSE(fs::exists(dir / "none")) << c.option;
    }
    // A parent that is a file is said to be one.
    std::ofstream(dir / "afile") << "x";
    Ran under_file = run("--cpu host --keys esc --screens " + quote((dir / "afile" / "shots").string()));
    EXPECT_EQ(under_file.status, 73);
    EXPECT_EQ(under_file.err, "centurio-pc: cannot make the snapshot directory '" + (dir / "afile" / "shots").string() +
                                  "': its parent '" + (dir / "afile").string() + "' is not a folder\n");
    // The last folder alone is still made.
    Ran made = run("--cpu host --keys esc --screens " + quote((dir / "shots").string()));
    EXPECT_EQ(made.status, 81) << made.err;
    EXPECT_TRUE(fs::exists(dir / "shots" / "001.txt"));
    fs::remove_all(dir);
}

// Output that is lost is status 73 with the system's reason, standard output
// included: nothing is reported as written that was not.
TEST(Messages, OutputThatCannotBeWrittenIsStatus73WithTheReason) {
    const std::string full = "No space left on device";
    struct Case {
        const char* args;
        const char* out;   // where standard output goes; empty: a file
        std::string last;  // the last line on standard error
    };
    const Case cases[] = {
        {"--cpu host --keys esc --trace /dev/full", "", "cannot write the trace '/dev/full': " + full},
        {"--cpu host --keys esc --report /dev/full", "", "cannot write the report '/dev/full': " + full},
        {"--cpu host --keys esc --report -", "/dev/full", "cannot write the report '-': " + full},
        {"--matrix --set chip=none", "/dev/full", "cannot write to standard output: " + full},
        {"--matrix --set chip=none --report -", "/dev/full", "cannot write the report to standard output: " + full},
        {"--list-machines", "/dev/full", "cannot write to standard output: " + full},
        {"--help", "/dev/full", "cannot write to standard output: " + full},
        {"--version", "/dev/full", "cannot write to standard output: " + full},
    };
    for (const Case& c : cases) {
        Ran r = run(c.args, c.out);
        EXPECT_EQ(r.status, 73) << c.args << ": " << r.err;
        EXPECT_EQ(last_line(r.err), "centurio-pc: " + c.last + "\n") << c.args;
    }
    // The same commands with room to write succeed.
    EXPECT_EQ(run("--list-machines").status, 0);
    EXPECT_EQ(run("--cpu host --keys esc --trace /dev/null").status, 81);
}

// Each "cannot" says why; a folder that cannot hold the test is refused once,
// before power-on, not as a boot file missing after it.
TEST(Messages, EachCannotSaysWhy) {
    // Root may not write in /proc either, but is told another reason.
    const std::string not_there = "No such file or directory";
    const std::string denied = "Permission denied";
    auto either = [&](const std::string& head, const std::string& err) {
        return err == head + not_there + "\n" || err == head + denied + "\n";
    };
    Ran shots = run("--cpu host --keys esc --screens /proc/shots");
    EXPECT_EQ(shots.status, 73);
    EXPECT_TRUE(either("centurio-pc: cannot make the snapshot directory '/proc/shots': ", shots.err)) << shots.err;

    Ran new_floppy = run("--cpu host --keys esc --floppy /proc/newfl");
    EXPECT_EQ(new_floppy.status, 66);
    EXPECT_TRUE(either("centurio-pc: the floppy directory '/proc/newfl' cannot be made: ", new_floppy.err))
        << new_floppy.err;

    Ran proc = run("--cpu host --keys esc --floppy /proc");
    EXPECT_EQ(proc.status, 66);
    const std::string head = "centurio-pc: the floppy directory '/proc' ";
    EXPECT_TRUE(either(head + "cannot hold the test: no file can be made in it: ", proc.err) ||
                proc.err == head + "is not readable and writable\n")
        << proc.err;
}

// Ctrl-C: the line says "interrupted" and where the clock stands, as the
// report's summary does.
TEST(Messages, CtrlCSaysInterruptedAndWhereTheClockWasLeft) {
    e2e::PcRun work("host");
    const fs::path report = work.floppy().parent_path() / "interrupted.json";
    const fs::path err = work.floppy().parent_path() / "stderr.txt";
    std::vector<std::string> args{
        CENTURIO_PC,           "--cpu",    "host",         "--speed", "real", "--keys", "wait=60,enter", "--start",
        "1999-06-15 12:00:00", "--report", report.string()};
    const int status = e2e::interrupt_after(args, std::chrono::milliseconds(1500), err);
    ASSERT_NE(status, -1) << "cannot start " << CENTURIO_PC;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string said = slurp(err);
    const std::regex line(
        "centurio-pc: interrupted: status 130; the DOS clock was left at 1999-06-15 12:00:[0-5][0-9]\\.[0-9]{2} and the chip at "
        "1999-06-15 12:00:[0-5][0-9], (on the true time|[0-9.]+ s (behind|ahead of) the true time)\n");
    EXPECT_TRUE(std::regex_match(said, line)) << said;
    nlohmann::json j = nlohmann::json::parse(slurp(report));
    EXPECT_EQ("centurio-pc: " + j["summary"].get<std::string>() + "\n", said);
}

TEST(Messages, AMistypedKeyListsTheKeys) {
    Ran r = run("--keys entr");
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(
        r.err,
        "centurio-pc: --keys: 'entr' is not a key; the keys are enter, esc, space, tab, ctrl-c, ctrl-break, f1 to f12, up, "
        "down, left, right, a single character, raw=CCSS (code and scan code in hex), and wait=SECONDS or KEY@SECONDS to "
        "time them\n" +
            kTryHelp);
}

// A start the six seconds of the self test carry into 2000 is said to be
// refused because of them; a second earlier, the clock passed midnight later.
// CENTRIO alone: a disk without the year shift around its block.
TEST(Messages, AStartTheSelfTestPushesPast1999SaysSo) {
    const std::string only = "the test runs only on a date before 2000";
    struct Case {
        const char* start;
        std::string why;
    };
    const Case cases[] = {
        {"1999-12-31 23:59:59",
         "the start 1999-12-31 23:59:59.00 is before 2000, but the power-on self test (POST) takes 6 s, which "
         "took the clock into 2000 before DOS started; " +
             only + ", so start a minute or more before midnight"},
        {"1999-12-31 23:59:54",
         "the start 1999-12-31 23:59:54.00 is before 2000, but the power-on self test (POST) takes 6 s, which "
         "took the clock into 2000 before DOS started; " +
             only + ", so start a minute or more before midnight"},
        {"1999-12-31 23:59:53.99",
         "the clock passed into 2000 after the start 1999-12-31 23:59:53.99, before the test read the date "
         "(the power-on self test takes 6 s and the test waits out the last 5 s of a day); " +
             only},
        {"2000-01-01 00:00:00", "the start 2000-01-01 00:00:00.00 is not before 2000, and " + only},
    };
    for (const Case& c : cases) {
        e2e::PcRun pc("host");
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", e2e::kBlockAlone);
        EXPECT_EQ(pc.run({"--keys", "enter,enter", "--start", c.start}), 80) << c.start;
        const std::string head =
            "centurio-pc: refused (past-1999): status 80, the test did not run: " + c.why + "; the DOS clock ends ";
        EXPECT_EQ(pc.err().substr(0, head.size()), head) << c.start;
        EXPECT_EQ(pc.err().find('\n'), pc.err().size() - 1) << pc.err();
    }
}

// Options a table would pass over, and a key set twice, are refused by name.
TEST(Messages, IgnoredTableOptionsAndKeysGivenTwiceAreRefusedByName) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--matrix --machine at-no-fix",
         "--matrix with --machine: the table runs every machine; name keys to run through on this one with --set KEY, or leave "
         "--machine out"},
        {"--matrix --quiet", "--matrix with --quiet: the table writes its rows and no summary; leave --quiet out"},
        {"--set chip=plain --set chip=century-aware --keys enter",
         "--set: the key 'chip' given twice ('chip=plain', then 'chip=century-aware'); give it once"},
        {"--matrix --set chip --set chip=plain",
         "--set: the key 'chip' given twice ('chip', then 'chip=plain'); give it once"},
        {"--matrix --set post-repair=* --set post-repair",
         "--set: the key 'post-repair' given twice ('post-repair=*', then 'post-repair'); give it once"},
    };
    for (const Case& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_EQ(r.err, std::string("centurio-pc: ") + c.says + "\n" + kTryHelp) << c.args;
    }
    // A machine as the base of keys run through is no ignored option; two keys are not one key twice.
    Ran crossed = run("--matrix --machine at-no-fix --set post-repair --set boot-fix=yes --matrix-format csv");
    EXPECT_EQ(crossed.status, 0) << crossed.err;
    EXPECT_EQ(std::count(crossed.out.begin(), crossed.out.end(), '\n'), 3) << crossed.out;
}

// No chip: the days behind come with where DOS began counting them.
TEST(Messages, NoChipSummarySaysWhereDosStarted) {
    Ran r = run("--machine no-rtc --cpu host --keys enter,enter,enter --start '1999-06-15 12:00:00'");
    EXPECT_EQ(r.status, 80);
    EXPECT_EQ(
        r.err,
        "centurio-pc: refused (chip-year): status 80, the test did not run: the clock chip would not keep the date the test "
        "sets, so nothing could be tested; the DOS clock ends 7102 d 12 h 0 min 6.01 s behind the true time (with no clock "
        "chip to read, DOS started at 1980-01-04 00:00:00 at each boot); the floppy's log: 1980-01-04 00:00:00  BIOS "
        "07/12/94 FC  century --  results 00  -------  status 80  refused: chip year not DOS year\n");
}

TEST(Messages, AQuitIsSaidInPlainWords) {
    Ran r = run("--cpu host --keys esc --start '1999-06-15 12:00:00'");
    EXPECT_EQ(r.status, 81);
    const std::string head =
        "centurio-pc: quit: status 81, Esc at the welcome screen: nothing was tested; the DOS clock ends ";
    EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
    EXPECT_EQ(r.err.find("program's own"), std::string::npos) << r.err;
    // A stop short of the results gives the program's status in plain words too.
    e2e::PcRun pc("host");
    EXPECT_EQ(pc.run({"--fault", "write-protect", "--keys", "enter,enter"}), 82);
    EXPECT_NE(pc.err().find(": status 82, the test stopped before its results (CENTRIO ended with status "),
              std::string::npos)
        << pc.err();
}

// The table's grid rows carry the label a single run's report gives them.
TEST(Messages, TheTablesGridRowsHaveTheirLabels) {
    Ran table = run("--matrix --machine at-no-fix --set post-repair --report -");
    ASSERT_EQ(table.status, 0) << table.err;
    e2e::PcRun single("host");
    ASSERT_EQ(single.run({"--machine", "at-no-fix", "--keys", "enter,enter,enter"}), 5) << single.err();
    const nlohmann::json& grid = single.report()["results"]["grid"];
    ASSERT_EQ(grid.size(), 7u);
    EXPECT_EQ(grid[0]["label"], "BIOS Acceptance of Year 2000");
    EXPECT_EQ(grid[6]["label"], "Real Time Clock Leap Year in Year 2000");
    const nlohmann::json rows = nlohmann::json::parse(table.out)["machines"];
    for (const nlohmann::json& row : rows) {
        ASSERT_EQ(row["grid"].size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(row["grid"][i]["label"], grid[i]["label"]) << i;
    }
}

// --help ends with every exit status and what it means.
TEST(Messages, HelpListsTheExitStatuses) {
    Ran r = run("--help");
    ASSERT_EQ(r.status, 0);
    const std::size_t at = r.out.find("\nExit status:\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string statuses = r.out.substr(at);
    for (
        const char* line :
        {"  0-31  the test completed: the program's own status, 0 when every test passed, else the sum of the failed tests' bits\n",
         "          1   CMOSRol: the clock chip did not roll over to 1 January 2000\n",
         "          16  CMOSLeap: the clock chip did not roll over to 29 February 2000\n",
         "  64    a usage error: an option or value centurio-pc does not take (the message names it)\n",
         "  65    the program waited for a key and the --keys script had none left;\n"
         "        with --read-log: a line of the log was damaged or foreign, and skipped\n",
         "  66    the machine cannot start, or the floppy runs nothing;\n"
         "        with --read-log: the path gives no log to read\n",
         "  67    the power was cut and nothing ran after it came back\n",
         "  70    the program's run ended abnormally (a CPU fault or a hang)\n",
         "  73    a report, trace, snapshot, movie or standard output cannot be written\n",
         "  75    the floppy is in use by another run of centurio-pc (the message names it)\n",
         "  80    refused: the test would not run (the date already past 1999, or a clock chip that keeps no date)\n",
         "  81    quit on the welcome screen, before the test began\n",
         "  82    stopped: the test ended before its results\n",
         "  83    the restart failed: the first part could not restart the PC into the second\n",
         "  130   interrupted (Ctrl-C)\n"})
        EXPECT_NE(statuses.find(line), std::string::npos) << line << statuses;
}

// Both scripts answer --help with their usage, and boot.sh names a missing image.
TEST(Messages, ScriptsGiveTheirHelpAndNameAMissingImage) {
    for (const char* script : {"floppy.sh", "boot.sh"}) {
        const std::string path = (source_dir() / "scripts" / script).string();
        Ran help = shell("bash " + quote(path) + " --help");
        EXPECT_EQ(help.status, 0) << script << ": " << help.err;
        EXPECT_EQ(help.out.find(std::string("Usage: scripts/") + script + " "), 0u) << help.out;
        EXPECT_EQ(help.err, "") << script;
    }
    const std::string boot = (source_dir() / "scripts" / "boot.sh").string();
    Ran missing = shell("bash " + quote(boot) + " missing.img --on qemu");
    EXPECT_EQ(missing.status, 91);
    EXPECT_EQ(missing.err, boot + ": no image 'missing.img' (scripts/floppy.sh writes one)\n");
}

// The completion asks the centurio-pc being completed, so it offers what
// that program takes: its options, machines, keys and values.
TEST(Messages, BashCompletionOffersOptionsMachinesAndKeys) {
    const std::string script = (source_dir() / "scripts" / "completion" / "centurio-pc.bash").string();
    auto complete = [&](const std::string& line) {
        const std::string command = "source " + quote(script) + "; COMP_LINE=" + quote(line) +
                                    "; COMP_POINT=${#COMP_LINE}; " +
                                    "read -r -a COMP_WORDS <<< \"$COMP_LINE\"; COMP_CWORD=${#COMP_WORDS[@]}; " +
                                    "_centurio_pc; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
        return shell("bash -c " + quote(command)).out;
    };
    const std::string pc = std::string(CENTURIO_PC) + " ";
    EXPECT_EQ(complete(pc + "--mach"), "--machine\n");
    EXPECT_EQ(complete(pc + "--list"), "--list-machines\n");
    EXPECT_EQ(complete(pc + "--machine at-"), "at-bios-fix\nat-boot-fix\nat-no-fix\n");
    EXPECT_EQ(complete(pc + "--speed "), "real\nvirtual\n");  // Nx is a form to type
    EXPECT_EQ(complete(pc + "--wat"), "--watch\n");
    EXPECT_EQ(complete(pc + "--cpu h"), "host\n");
    EXPECT_EQ(complete(pc + "--set chip-"),
              "chip-calendar=\nchip-hour-early=\nchip-leap-2000=\nchip-update-after-write-ms=\n");
    EXPECT_EQ(complete(pc + "--set chip="), "century-aware\nhost-clock\nnone\nplain\n");
    EXPECT_EQ(complete(pc + "--set century-register=0x3"), "0x32\n0x37\n");
    EXPECT_EQ(complete(pc + "--keys "), "\n");
    // Every option --help names is offered.
    const std::string options = complete(pc + "--");
    for (const char* option : {"--floppy\n", "--screens\n", "--every-change\n", "--movie\n", "--report\n", "--trace\n",
                               "--matrix-format\n", "--power-off\n", "--help\n"})
        EXPECT_NE(options.find(option), std::string::npos) << option << options;
}

}  // namespace
