// SPDX-License-Identifier: MIT
// The centurio-pc command line as a user meets it: help, version, one-line
// usage errors that name what is wrong and what would do, paths refused
// before the machine starts, the machines it knows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "run_pc.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using e2e::Ran;
using e2e::run;
using e2e::slurp;
using e2e::work_dir;

TEST(CommandLine, HelpAndVersion) {
    for (const char* help : {"-h", "--help"}) {
        Ran r = run(help);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("Usage: centurio-pc"), 0u) << help;
        for (const char* option : {"--trace", "--matrix", "--quiet", "--version"})
            EXPECT_THAT(r.out, HasSubstr(option));
    }
    Ran v = run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.find("centurio-pc "), 0u);
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1);
}

// A usage error is one line naming what is wrong, then where to look: what
// would do is named in the line, values quoted one way.
TEST(CommandLine, UsageErrorsAreOneLineNamingTheBadOptionThenTryHelp) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--colour blue", "--colour: unknown option"},
        {"-x", "-x: unknown option"},
        {"--keys", "--keys: needs a value"},
        {"--set foo=1 --keys enter", "unknown key 'foo'; the keys are chip, chip-leap-2000,"},
        {"--set chip=round --keys enter", "bad value 'round' for chip; it takes none, plain, century-aware"},
        {"--set post-repair=maybe --keys enter", "it takes yes or no"},
        {"--set bios-date=02/30/99 --keys enter", "it takes a real date MM/DD/YY"},
        {"--set bios-date=13/01/99 --keys enter", "it takes a real date MM/DD/YY"},
        {"--keys enter,wait=100000", "'wait=100000' is out of range (a pause is at most 86400 seconds)"},
        {"--keys enter,wait=99999999999999999999", "is out of range"},
        {"--keys enter,kaboom", "'kaboom' is not a key"},
        {"--machine pentium --keys enter", "no machine named 'pentium'; the machines are y2k-ready,"},
        {"--fault fail=seek:1 --keys enter", "bad value 'fail=seek:1'"},
        {"--off-for 1m --keys enter", "--off-for: only with --power-off"},
        {"--power-off after-op=0 --keys enter", "'after-op=0' is not after-op=N, before-op=N or at=SECONDS"},
        // An option where a value belongs is named as such, not taken as the value.
        {"--machine --keys enter", "--machine: needs a value; '--keys' is an option, not a machine name"},
        {"--keys enter --floppy --report=r.json",
         "--floppy: needs a value; '--report=r.json' is an option, not a directory"},
        {"--keys enter stray", "'stray': unexpected argument"},
        // A second value for a single option would silently replace the first.
        {"--keys enter --keys esc", "--keys: given twice ('enter', then 'esc'); give it once"},
        {"--machine ps2 --machine at-no-fix --keys enter", "--machine: given twice ('ps2', then 'at-no-fix')"},
        {"--floppy a --keys enter --floppy b", "--floppy: given twice ('a', then 'b')"},
        {"--speed virtual --speed virtual --keys enter", "--speed: given twice"},
        {"--matrix --report x.json --report y.json", "--report: given twice"},
        {"--matrix-format csv --keys enter", "--matrix-format: only with --matrix"},
        {"--matrix --matrix-format xml", "--matrix-format: 'xml' is not text, json or csv"},
        {"--matrix --matrix-format csv --report -", "--report -: standard output already takes the table"},
        {"--set nonsense --keys enter", "nonsense"},
        {"--start 1999-02-30 --keys enter", "--start"},
        {"--start '1999-01-01 25:00:00' --keys enter", "--start"},
        {"--speed warp --keys enter", "--speed"},
        {"--cpu z80 --keys enter", "--cpu"},
    };
    for (const Case& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("centurio-pc: "), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("\nTry 'centurio-pc --help' for more.\n"));
        EXPECT_THAT(r.err, Not(HasSubstr("\"")));
    }
    EXPECT_EQ(run("--set bios-date=02/29/00 --keys esc").status, 81);
    // Options that add up may be given again.
    EXPECT_EQ(
        run("--set boot-fix=yes --set post-repair=no --fault disk-full=100000 --fault disk-full=200000 --keys esc")
            .status,
        81);
}

// The summary line gives the clock's error as days, hours, minutes and
// seconds; the report keeps the seconds.
TEST(CommandLine, SummaryGivesTheClockErrorAsAPersonReadsIt) {
    Ran far = run("--machine no-rtc --cpu host --keys enter,enter,enter --start '1999-06-15 12:00:00' --report -");
    EXPECT_THAT(
        far.err,
        HasSubstr("; the DOS clock ends 7102 d 12 h 0 min 6.01 s behind the true time (with no clock chip to read, DOS "
                  "started at 1980-01-04 00:00:00 at each boot); the floppy's log: "));
    EXPECT_NEAR(nlohmann::json::parse(far.out)["clock"]["error_seconds"].get<double>(), -613656006.01, 0.01);
    Ran near = run("--cpu host --keys enter,enter,enter --start '1999-06-15 12:00:00'");
    EXPECT_THAT(near.err, HasSubstr("; the DOS clock ends 2.13 s behind the true time; "));
}

TEST(CommandLine, ReportToStandardOutput) {
    Ran r = run("--keys esc --report -");
    EXPECT_EQ(r.status, 81) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["outcome"], "quit");
}

// A path that cannot be written is refused before the machine starts: the
// floppy is never made.
TEST(CommandLine, UnwritablePathsAreRefusedBeforePowerOn) {
    fs::path dir = work_dir("paths");
    std::ofstream(dir / "a-file") << "x";
    const std::string floppy = (dir / "floppy").string();
    for (const std::string& output :
         {"--report " + (dir / "no" / "r.json").string(), "--trace " + (dir / "no" / "t.txt").string(),
          "--screens " + (dir / "a-file" / "shots").string()}) {
        Ran r = run("--keys enter,enter,enter --floppy " + floppy + " " + output);
        EXPECT_EQ(r.status, 73) << output << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(floppy)) << output;
    }
    fs::remove_all(dir);
}

// --floppy: what is not a directory is said to be so; a new folder is made
// only where its parent already is.
TEST(CommandLine, FloppyPathIsCheckedAndMadeOnlyAtItsLastFolder) {
    fs::path dir = work_dir("floppy");
    std::ofstream(dir / "afile") << "mine";
    Ran file = run("--keys esc --floppy " + (dir / "afile").string());
    EXPECT_EQ(file.status, 66) << file.err;
    EXPECT_THAT(file.err, HasSubstr("--floppy: '" + (dir / "afile").string() + "' is not a directory"));
    EXPECT_EQ(slurp(dir / "afile"), "mine");

    Ran deep = run("--keys esc --floppy " + (dir / "no" / "x" / "y").string());
    EXPECT_EQ(deep.status, 66) << deep.err;
    EXPECT_THAT(deep.err, HasSubstr("its parent folder '" + (dir / "no" / "x").string() + "' does not exist"));
    EXPECT_FALSE(fs::exists(dir / "no"));

    for (const char* last : {"new", "new2/"}) {
        Ran made = run(std::string("--keys esc --floppy ") + (dir / last).string());
        EXPECT_EQ(made.status, 81) << last << ": " << made.err;
        EXPECT_TRUE(fs::exists(dir / last / "AUTOEXEC.BAT")) << last;
    }
    fs::remove_all(dir);
}

// A boot file or program that is a FIFO or a link is named as what it is.
TEST(CommandLine, BootFileThatIsNoPlainFileIsSaidAsSuch) {
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case& c :
         {Case{"AUTOEXEC.BAT", "the floppy's AUTOEXEC.BAT is a FIFO (named pipe), not a file"},
          Case{"autoexec.bat", "the floppy's autoexec.bat is a symbolic link; the floppy takes plain files only"},
          Case{"CENTRIO.EXE", "the floppy's CENTRIO.EXE is a symbolic link"}}) {
        SCOPED_TRACE(c.name);
        e2e::PcRun pc("host");
        pc.prepare_floppy();
        fs::path target = pc.floppy() / c.name;
        fs::path real = pc.floppy().parent_path() / "elsewhere";
        fs::rename(pc.floppy() / (std::string(c.name) == "CENTRIO.EXE" ? "CENTRIO.EXE" : "AUTOEXEC.BAT"), real);
        if (std::string(c.says).find("FIFO") != std::string::npos)
            ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        else
            fs::create_symlink(real, target);
        EXPECT_EQ(pc.run({"--keys", "enter,enter,enter"}), 66) << pc.err();
        EXPECT_THAT(pc.err(), HasSubstr(c.says));
        EXPECT_THAT(pc.report()["outcome_detail"].get<std::string>(), HasSubstr(c.says));
    }
}

// --screens removes only what its own earlier run listed in the manifest;
// a file of anyone else's named as a snapshot stops the run before it could
// be overwritten.
TEST(CommandLine, SnapshotFolderLosesOnlyWhatItsManifestListed) {
    fs::path dir = work_dir("screens");
    const std::string manifest = "centurio-snapshots.lst";
    std::ofstream(dir / "notes.txt") << "mine";
    Ran first = run("--keys enter,enter,enter --screens " + dir.string());
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(dir / "003.txt"));
    const std::string listed = slurp(dir / manifest);
    for (const char* name : {"001.txt", "001.attr", "003.txt", "003.attr"})
        EXPECT_THAT(listed, HasSubstr(std::string(name) + "\n"));

    // A line that is no snapshot's name is never taken as a file to remove.
    std::ofstream(dir.parent_path() / "victim.txt") << "keep";
    std::ofstream(dir / manifest, std::ios::app) << "../victim.txt\nnotes.txt\n";
    Ran second = run("--keys esc --screens " + dir.string());
    ASSERT_EQ(second.status, 81) << second.err;
    EXPECT_TRUE(fs::exists(dir / "001.txt"));
    EXPECT_FALSE(fs::exists(dir / "003.txt"));
    EXPECT_FALSE(fs::exists(dir / "003.attr"));
    EXPECT_EQ(slurp(dir / "notes.txt"), "mine");
    EXPECT_EQ(slurp(dir.parent_path() / "victim.txt"), "keep");
    EXPECT_THAT(slurp(dir / manifest), Not(HasSubstr("003.txt")));
    fs::remove(dir.parent_path() / "victim.txt");

    // Without the manifest the snapshots are nobody's we know of: kept, the run refused.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "001.txt") << "old";
    Ran refused = run("--keys esc --screens " + dir.string());
    EXPECT_EQ(refused.status, 73) << refused.err;
    EXPECT_NE(refused.err.find("holds 001.txt, which no earlier run listed in " + manifest), std::string::npos)
        << refused.err;
    EXPECT_EQ(slurp(dir / "001.txt"), "old");
    std::ofstream(dir / "002.png") << "old";
    Ran two = run("--keys esc --screens " + dir.string());
    EXPECT_THAT(two.err, HasSubstr("holds 001.txt (and 1 more named as snapshots)"));
    fs::remove_all(dir);
}

TEST(CommandLine, WithoutTerminalOrKeysItRefusesInsteadOfWaiting) {
    Ran r = run("");
    EXPECT_EQ(r.status, 64);
    EXPECT_THAT(r.out + r.err, HasSubstr("--keys"));
}

// Each machine on one line with what sets it apart from the default; one
// machine whole on request, each setting apart with the default's beside it.
TEST(CommandLine, ListsMachinesOneALineAndOneWholeOnRequest) {
    Ran r = run("--list-machines");
    EXPECT_EQ(r.status, 0);
    auto line_of = [&](const std::string& name) {
        std::size_t at = r.out.find("\n  " + name + " ");
        return at == std::string::npos ? std::string() : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    };
    for (const char* name : {"y2k-ready", "at-bios-fix", "at-no-fix", "ps2", "bios-no-2000", "bios-no-leap",
                             "rtc-no-leap", "no-leap", "no-rtc", "at-boot-fix", "bios-range-94", "bios-set-no-2000",
                             "dosbox", "qemu-seabios", "bochs", "dosbox-bios", "v86", "dosbox-x"}) {
        EXPECT_NE(line_of(name), "") << name << "\n" << r.out;
        // Named once: no setting of another machine's spills onto a line of its own.
        EXPECT_EQ(r.out.find("\n  " + std::string(name) + " "), r.out.rfind("\n  " + std::string(name) + " ")) << name;
    }
    EXPECT_EQ(line_of("at-no-fix"), "  at-no-fix         chip=plain bios-date=11/15/85 post-repair=no");
    EXPECT_EQ(line_of("bios-no-leap"), "  bios-no-leap      dos-leap-2000=no");
    EXPECT_THAT(line_of("y2k-ready"), HasSubstr("the default: late-1990s AT compatible"));
    // Only the keys' own lines hold a setting's list of values.
    EXPECT_EQ(r.out.find("model=0xFC"), std::string::npos) << r.out;
    for (const char* key :
         {"post-repair=yes|no", "dos-accepts-29feb=", "post-years=any|94-99", "bios-sets-2000=", "boot-fix="})
        EXPECT_THAT(r.out, HasSubstr("\n  " + std::string(key)));

    Ran whole = run("--list-machines --machine dosbox --set battery=dead");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.find("dosbox with --set battery=dead: DOSBox 0.74"), 0u) << whole.out;
    for (const char* line : {"\n  model=0xFC\n", "\n  kbc-reset=no +\\(y2k-ready: yes\\)\n",
                             "\n  battery=dead +\\(y2k-ready: good\\)\n", "\n  break=off\n"})
        EXPECT_THAT(whole.out, ContainsRegex(line));
    // Every key the list names, with the machine's value.
    std::size_t keys = r.out.find("Keys of --set");
    ASSERT_NE(keys, std::string::npos);
    for (std::size_t at = r.out.find("\n  ", keys); at != std::string::npos; at = r.out.find("\n  ", at + 1)) {
        const std::string key = r.out.substr(at + 3, r.out.find('=', at) - at - 3);
        EXPECT_THAT(whole.out, HasSubstr("\n  " + key + "=")) << key;
    }
    Ran plain = run("--list-machines --set chip=plain");
    EXPECT_EQ(plain.out.find("y2k-ready with --set chip=plain: "), 0u) << plain.out;
    EXPECT_THAT(plain.out, ContainsRegex("\n  chip=plain +\\(y2k-ready: century-aware\\)\n"));

    for (const char* bad : {"--list-machines --machine pentium", "--list-machines --set chip=round",
                            "--list-machines --set chip=plain --set chip=none", "--list-machines dosbox"}) {
        Ran refused = run(bad);
        EXPECT_EQ(refused.status, 64) << bad;
        EXPECT_EQ(refused.out, "") << bad;
    }
    EXPECT_THAT(run("--list-machines dosbox").err,
                HasSubstr("'dosbox': unexpected argument (one machine whole: --list-machines --machine dosbox)"));
}

TEST(CommandLine, ProgramThatCrashesTheEmulatedCpuEndsTheRunWithOneLine) {
    e2e::PcRun pc("x86");
    pc.prepare_floppy();
    pc.put("CENTRIO.EXE", std::string("\x90\x0F\xFF", 3));  // nop, then no instruction a 386 knows
    EXPECT_EQ(pc.run({"--keys", "enter"}), 70);
    EXPECT_EQ(pc.err().find("centurio-pc: the emulated CPU stopped the program: invalid instruction at "), 0u)
        << pc.err();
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
