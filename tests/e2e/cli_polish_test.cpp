// The command line as a new user meets it: help, version, one-line errors
// that say what would do, paths refused before the machine starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "run_pc.h"

namespace {

namespace fs = std::filesystem;

// What one finished run of the program left behind. The status stays -1 when the program did not
// exit by itself, for instance when a signal ended it, so no expected exit code can match it.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell and waits for it. The arguments go in unquoted so that the
// shell splits them into words, which means a value holding spaces needs quotes of its own. The
// capture files are named by process id: parallel test processes keep apart, but calls within one
// process share the names and must follow one another.
Ran run(const std::string& args) {
    fs::path out = fs::temp_directory_path() / ("centurio-cli-out-" + std::to_string(::getpid()));
    fs::path err = fs::path(out.string() + ".err");
    // Input comes from /dev/null, so a run that reads standard input meets its end instead of
    // waiting for a person.
    int status = std::system(("'" + std::string(CENTURIO_PC) + "' " + args + " >'" + out.string() + "' 2>'" +
                              err.string() + "' </dev/null").c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // std::system gives a wait status, not an exit code, hence the macros. Both files are read
    // here, before they are removed below.
    Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

TEST(CommandLinePolish, HelpAndVersion) {
    for (const char* help : {"-h", "--help"}) {
        Ran r = run(help);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("usage: centurio-pc"), 0u) << help;
        for (const char* option : {"--trace", "--matrix", "--quiet", "--version"}) EXPECT_NE(r.out.find(option), std::string::npos);
    }
    Ran v = run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.find("centurio-pc "), 0u);
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1);
}

// A usage error is one line naming what is wrong, then where to look: what
// would do is named in the line, values quoted one way.
TEST(CommandLinePolish, UsageErrorsAreOneLineThenTryHelp) {
    // The expected text is only a fragment of the error line. Those that end in a comma stop
    // partway through a list, so later entries can change without touching the test.
    struct Case {
        const char* args;
        const char* says;
    };
    // The two waits test different limits: 100000 is a readable number above 86400, while the
    // twenty-digit one is more than a 64-bit integer holds (about 1.8e19).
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
    };
    for (const Case& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("centurio-pc: "), 0u) << r.err;
        // Two line ends in all: the error's own and that of the hint checked next.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_NE(r.err.find("\nTry 'centurio-pc --help' for more.\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('"'), std::string::npos) << r.err;
    }
    // The counterpart to 02/30/99: February 29 is real in 2000 but not in 1900, so the year 00 has
    // to be read as 2000 for this run to start and end at esc with 81.
    EXPECT_EQ(run("--set bios-date=02/29/00 --keys esc").status, 81);
}

// The whole of standard output must parse as one JSON document; any other text printed there would
// make the parse throw and fail the test.
TEST(CommandLinePolish, ReportToStandardOutput) {
    Ran r = run("--keys esc --report -");
    EXPECT_EQ(r.status, 81) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["outcome"], "quit");
}

// A path that cannot be written is refused before the machine starts: the
// floppy is never made.
TEST(CommandLinePolish, UnwritablePathsAreRefusedBeforePowerOn) {
    fs::path dir = fs::temp_directory_path() / ("centurio-cli-paths-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A plain file where a folder would be needed: nothing can be created beneath it, so the
    // --screens path below cannot be made.
    std::ofstream(dir / "a-file") << "x";
    const std::string floppy = (dir / "floppy").string();
    // The first two paths fail because their parent folder "no" does not exist, the third because
    // its parent is a file.
    for (const std::string& output : {"--report " + (dir / "no" / "r.json").string(), "--trace " + (dir / "no" / "t.txt").string(),
                                      "--screens " + (dir / "a-file" / "shots").string()}) {
        Ran r = run("--keys enter,enter,enter --floppy " + floppy + " " + output);
        EXPECT_EQ(r.status, 73) << output << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(floppy)) << output;
    }
    fs::remove_all(dir);
}

// Earlier snapshots of centurio-pc's go; anything else in the folder stays.
TEST(CommandLinePolish, SnapshotFolderLosesOnlyEarlierSnapshots) {
    fs::path dir = fs::temp_directory_path() / ("centurio-cli-screens-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The names probe the pattern's edges: 1000.txt has more than three digits and is expected to
    // go, 01.txt has too few, and 002.doc has another extension.
    for (const char* name : {"001.txt", "007.attr", "012.png", "1000.txt", "notes.txt", "01.txt", "002.doc"})
        std::ofstream(dir / name) << "old";
    Ran r = run("--keys esc --screens " + dir.string());
    EXPECT_EQ(r.status, 81) << r.err;
    for (const char* gone : {"007.attr", "012.png", "1000.txt"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    for (const char* kept : {"notes.txt", "01.txt", "002.doc"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    // 001.txt is judged by content, not by absence, because the new run numbers its own snapshots
    // from 001.
    std::ifstream first(dir / "001.txt");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(first), {}), "old");
    fs::remove_all(dir);
}

}  // namespace
