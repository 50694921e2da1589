// SPDX-License-Identifier: MIT
// centurio-pc --read-log: a floppy's CENTURIO.LOG from real PCs shown as the
// grid and advice each PC showed, with the machines that behave alike; a
// damaged or foreign line named and skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fat12_image.h"
#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::quote;
using e2e::Ran;
using ::testing::HasSubstr;
using ::testing::Not;

// Lines centurio-pc's machines left (y2k-ready, at-no-fix, bios-no-leap,
// dosbox and ps2, all started at 1999-11-20 10:00:00), one damaged by hand
// (line 4: row 8 Fail against results 40), a test stopped in the leap-year
// rows, a refusal, and a resumed test with a row not tested again.
const std::string kLog =
    "1999-11-20 10:00:19  BIOS 04/21/98 FC  century 32  results 40  PPPNPNP  status  0  re-instated\r\n"
    "1999-11-20 10:00:19  BIOS 11/15/85 FC  century 32  results 41  PFPFPNP  status  5  re-instated\r\n"
    "1999-11-20 10:00:22  BIOS 04/21/98 FC  century 32  results 40  PPPNFPP  status  8  re-instated\r\n"
    "1999-11-20 10:00:19  BIOS 11/15/85 FC  century 32  results 40  PFPFPNP  status  5  re-instated\r\n"
    "1999-11-20 10:00:06  BIOS 01/01/92 FC  century 32  results 43  FFPFFPF  status 31  not-re-instated\r\n"
    "1999-11-20 10:00:19  BIOS 03/30/87 F8  century 37  results 81  PFPPPNP  status  1  re-instated\r\n"
    "1999-11-20 10:00:19  BIOS 04/21/98 FC  century 32  results 40  PPPNTTT  status 82  stopped: disk full\r\n"
    "2027-01-04 10:00:01  BIOS 04/21/98 FC  century 32  results 00  -------  status 80  refused: date past 1999\r\n"
    "1999-11-20 10:00:19  BIOS 04/21/98 FC  century 32  results 40  PPPNRNP  status  0  re-instated resumed\r\n";

// What --read-log printed for line `n`, up to the next line's.
std::string block(const std::string& out, int n) {
    // The search text begins with a line break and ends with a colon and a space, so a mention of
    // a line in the middle of other text does not match, and 1 is not taken for the start of 10.
    // When nothing matches, the result is an empty string, which is how a skipped line shows
    // itself to the tests.
    const std::string head = std::string("\nline ") + std::to_string(n) + ": ";
    const std::size_t at = out.find(head);
    if (at == std::string::npos) return "";
    // The count runs up to and including the line break before the next block: with `at` 10 and
    // the next match at 50, characters 11 to 50 are taken. Expected texts that end in "\n"
    // therefore match at the end of a block too. For the last block the second find gives npos,
    // and substr cuts the huge count at the end of the output.
    return out.substr(at + 1, out.find("\nline ", at + 1) - at);
}

// The stream is a temporary, closed at the end of its statement, so the log is whole on disk
// before centurio-pc is started. Binary mode keeps the CR LF pairs as given. The folder is emptied
// first by work_dir; removing it afterwards is up to the caller.
fs::path folder_with_log(const std::string& what, const std::string& name, const std::string& log) {
    const fs::path dir = e2e::work_dir(what);
    std::ofstream(dir / name, std::ios::binary) << log;
    return dir;
}

TEST(ReadLog, PrintsEachGridItsAdviceAndItsLookAlikes) {
    const fs::path dir = folder_with_log("read-log", "centurio.log", kLog);
    const Ran r = e2e::run(std::string("--read-log ") + quote(dir.string()));
    // One skipped line is enough for status 65, though the eight others are still printed.
    EXPECT_EQ(r.status, 65) << r.err;
    EXPECT_THAT(
        r.err,
        HasSubstr("centurio.log: line 4: its rows PFPFPNP do not agree with results 40 and status 5; skipped\n"));
    EXPECT_THAT(r.err, HasSubstr("1 of 9 lines could not be read and were skipped"));
    EXPECT_EQ(block(r.out, 4), "");

    // Each text in `shown` must stand somewhere in the line's block, in no set order. An empty
    // `alike` means that the block must have no "behaves like" at all.
    struct Expected {
        int line;
        std::vector<std::string> shown;
        std::string alike;
    };
    const Expected expected[] = {
        {1,
         {"     BIOS Fix of Invalid CMOS Date on Boot: N/A - RTC Rollover was OK\n", "Press [Enter] to Finish\n"},
         "behaves like: y2k-ready, qemu-seabios\n"},
        {2,
         {"             Real Time Clock Date Rollover: Fail\n", "     BIOS Fix of Invalid CMOS Date on Boot: Fail\n",
          "Press [Enter] to Continue\n", "          Horolog RealTime Software\n          Kalendix Boot Fix Software\n"},
         "behaves like: at-no-fix, bios-range-94\n"},
        {3,
         {"               BIOS Leap Year in Year 2000: Fail\n                 Force BIOS to 29 Feb 2000: Pass\n",
          "     This version of Centurio cannot fix your BIOS date problems.\n"},
         "behaves like: bios-no-leap\n"},
        {5,
         {"              BIOS Acceptance of Year 2000: Fail\n", "cannot fix your BIOS date problems"},
         "behaves like: dosbox\n"},
        {6,
         {"computer:\n          Horolog RealTime Software\n     Press [Enter]"},
         "behaves like: at-bios-fix, at-boot-fix, ps2\n"},
        {7,
         {"    Real Time Clock Leap Year in Year 2000: Testing...\nthe test did not complete: stopped: disk full\n"},
         "behaves like (on the 4 rows it judged): y2k-ready, bios-set-no-2000, bios-no-leap, rtc-no-leap, no-leap, qemu-seabios, dosbox-x\n"},
        {8, {"no grid: the test ended before its results (refused: date past 1999)\n"}, ""},
        {9,
         {"               BIOS Leap Year in Year 2000: Could not be tested again\n",
          "BIOS Leap Year in Year 2000: could not be tested again\n"},
         "behaves like (on the 6 rows it judged): y2k-ready, qemu-seabios\n"},
    };
    for (const Expected& e : expected) {
        const std::string b = block(r.out, e.line);
        for (const std::string& s : e.shown) EXPECT_THAT(b, HasSubstr(s)) << "line " << e.line << ":\n" << b;
        if (e.alike.empty())
            EXPECT_THAT(b, Not(HasSubstr("behaves like"))) << b;
        else
            EXPECT_THAT(b, HasSubstr(e.alike)) << b;
    }
    // Advice comes only after a failed test's grid.
    EXPECT_THAT(block(r.out, 1), Not(HasSubstr("Centurio suggests")));
    EXPECT_THAT(block(r.out, 2), Not(HasSubstr("cannot fix")));
    // A test that stopped early never reached a results prompt, so its block shows none.
    EXPECT_THAT(block(r.out, 7), Not(HasSubstr("Press [Enter]")));
}

// The grid and advice are the screens the program itself showed: a run's
// snapshots at its key waits, cell for cell and colour for colour, down to
// the attributes a Blank left behind.
TEST(ReadLog, ItsScreensAreTheOnesThePcShowed) {
    // The number is how many screens the machine's results take: the grid alone when nothing
    // failed, the grid and an advice screen otherwise.
    const std::pair<const char*, int> machines[] = {{"y2k-ready", 1}, {"at-no-fix", 2}, {"bios-no-leap", 2}};
    for (const auto& [machine, screens] : machines) {
        e2e::PcRun pc;
        pc.prepare_floppy();
        pc.run({"--machine", machine, "--keys", "enter,enter,enter"});
        int grid = 0;
        // Snapshots count from 1, so 0 can stand for "not found" and also keeps the loop going.
        // Both texts are needed: the title alone could match a grid that is not yet waiting for
        // its key.
        for (int n = 1; n <= pc.snapshot_count() && grid == 0; ++n)
            if (pc.screen_text(n).find("Test Results") != std::string::npos &&
                pc.screen_text(n).find("Press [Enter] to") != std::string::npos)
                grid = n;
        // This has to stop the test: with `grid` at 0 the comparisons below would read the wrong
        // snapshots.
        ASSERT_GT(grid, 0) << machine;
        // Each machine uses the same folder name, and work_dir empties it, so a second screen left
        // from one machine cannot upset the check for surplus files on the next.
        const fs::path shots = e2e::work_dir("read-log-shots");
        const Ran r =
            e2e::run(std::string("--read-log ") + quote(pc.floppy().string()) + " --screens " + quote(shots.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string names;
        for (int i = 0; i < screens; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d", i + 1);
            // For two screens this builds the paths of 001.png and 002.png, joined by a comma and
            // a space, as the "screens: " line must list them.
            names += (i ? ", " : "") + (shots / name).string() + ".png";
            // The screens after the grid are the key waits that follow it, so written screen i + 1
            // is compared with snapshot grid + i.
            EXPECT_EQ(e2e::slurp(shots / (std::string(name) + ".txt")), pc.screen_text(grid + i))
                << machine << " " << name;
            EXPECT_EQ(e2e::slurp(shots / (std::string(name) + ".attr")), pc.attributes(grid + i))
                << machine << " " << name;
            EXPECT_TRUE(fs::exists(shots / (std::string(name) + ".png"))) << name;
        }
        EXPECT_THAT(r.out, HasSubstr(std::string("screens: ") + names + "\n")) << machine;
        // The file numbered one past the last expected screen must not exist, or --read-log wrote
        // more screens than the PC showed.
        EXPECT_FALSE(fs::exists(shots / (screens == 1 ? "002.txt" : "003.txt"))) << machine;
        fs::remove_all(shots);
    }
}

// The log read from the file itself, a floppy folder, and floppy images of
// three sizes gives one reading; only the source named first differs.
TEST(ReadLog, AFileAFolderAndAnImageReadAlike) {
    // The inner find gives the end of the first line and the outer one the end of the second;
    // adding 2 keeps that line's CR LF. Only these two undamaged lines are used, so status 0 can
    // be expected.
    const std::string good = kLog.substr(0, kLog.find("\r\n", kLog.find("\r\n") + 1) + 2);
    const fs::path dir = folder_with_log("read-log-sources", "CENTURIO.LOG", good);
    // The first line of output names the source, so it is checked for the path and then cut off,
    // leaving text that can be compared between sources. The checks are EXPECT and not ASSERT
    // because an ASSERT cannot return from a lambda that gives a value.
    auto reading = [](const fs::path& path) {
        const Ran r = e2e::run(std::string("--read-log ") + quote(path.string()));
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(path.string()));
        return r.out.substr(r.out.find('\n'));
    };
    const std::string from_file = reading(dir / "CENTURIO.LOG");
    EXPECT_THAT(from_file, HasSubstr("behaves like: at-no-fix, bios-range-94\n"));
    EXPECT_EQ(reading(dir), from_file);
    for (auto format : {testing_support::k144, testing_support::k120, testing_support::k720}) {
        testing_support::FloppyImage image(format);
        // The name is in the form of a FAT directory entry, eight characters and three with no
        // dot. The clusters are out of order, so the file starts at 5 and not at the lowest one.
        image.add_file("CENTURIOLOG", good, {5, 3, 4});
        // Each format overwrites the same image file; opening the stream truncates it, so a
        // smaller image keeps no tail of a larger one.
        std::ofstream(dir / "centurio.img", std::ios::binary) << image.text();
        EXPECT_EQ(reading(dir / "centurio.img"), from_file);
    }
    fs::remove_all(dir);
}

// Images as the floppy's own tools write them (mtools, which the test set
// installs): a long name beside the short one, the root folder's own order.
TEST(ReadLog, ReadsImagesMtoolsWrote) {
    const std::string good = kLog.substr(0, kLog.find("\r\n") + 2);
    const fs::path dir = folder_with_log("read-log-mtools", "log.txt", good);
    for (const char* size : {"1440", "1200", "720"}) {
        const std::string image = (dir / (std::string(size) + ".img")).string();
        const Ran made = e2e::shell(std::string("MTOOLS_SKIP_CHECK=1 mformat -C -f ") + size + " -i " + quote(image) +
                                    " :: && MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(image) + " " +
                                    quote((dir / "log.txt").string()) + " ::centurio.log");
        // If mtools is absent or fails, the test ends here and not with a misleading failure to
        // read the image.
        ASSERT_EQ(made.status, 0) << made.err;
        const Ran r = e2e::run(std::string("--read-log ") + quote(image));
        EXPECT_EQ(r.status, 0) << size << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr("behaves like: y2k-ready, qemu-seabios\n")) << size;
    }
    fs::remove_all(dir);
}

TEST(ReadLog, SaysWhyAPathGivesNoLog) {
    const fs::path dir = e2e::work_dir("read-log-none");
    testing_support::FloppyImage no_log;
    testing_support::FloppyImage broken;
    broken.add_file("CENTURIOLOG", kLog, {3, 4});
    // Entry 3 of the FAT should lead on to cluster 4; a 0 there marks a free cluster, so the chain
    // breaks after its first link.
    broken.set_fat(3, 0);
    std::ofstream(dir / "empty.img", std::ios::binary) << no_log.text();
    std::ofstream(dir / "broken.img", std::ios::binary) << broken.text();
    // The folder case relies on `dir` holding just the two images at this point, which is why the
    // empty CENTURIO.LOG is written only after the loop.
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "missing").string(), std::string("cannot read '") + (dir / "missing").string() + "'"},
        {dir.string(), std::string("the folder '") + dir.string() + "' has no CENTURIO.LOG"},
        {(dir / "empty.img").string(), "has no CENTURIO.LOG in its root folder"},
        {(dir / "broken.img").string(), "cannot be read: CENTURIO.LOG's cluster chain is broken"},
    };
    for (const auto& [path, why] : cases) {
        const Ran r = e2e::run(std::string("--read-log ") + quote(path));
        // Status 66 means that no log was found or read at all, unlike 65, where some lines were
        // skipped.
        EXPECT_EQ(r.status, 66) << path;
        EXPECT_THAT(r.err, HasSubstr(why)) << path;
        EXPECT_EQ(r.out, "") << path;
    }
    // A log with no line yet is read whole: nothing to skip.
    std::ofstream(dir / "CENTURIO.LOG", std::ios::binary) << "";
    const Ran empty = e2e::run(std::string("--read-log ") + quote(dir.string()));
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_THAT(empty.out, HasSubstr(": 0 tests\n"));
    fs::remove_all(dir);
}

TEST(ReadLog, TakesNoOptionOfARunButScreens) {
    // Status 64 is expected although the test creates no CENTURIO.LOG, so the options must be
    // refused before the path is opened. The name looked for in the message is the text before the
    // first space: "--set boot-fix=yes" gives "--set", and "--matrix", with no space, is taken
    // whole.
    for (const char* option :
         {"--machine ps2", "--set boot-fix=yes", "--floppy f", "--start '1999-06-15 10:20:30'", "--keys enter",
          "--speed virtual", "--report r.json", "--fault write-protect", "--power-off at=5", "--cpu host", "--trace t",
          "--matrix", "--quiet", "--list-machines"}) {
        const Ran r = e2e::run(std::string("--read-log CENTURIO.LOG ") + option);
        const std::string name = std::string(option).substr(0, std::string(option).find(' '));
        EXPECT_EQ(r.status, 64) << option;
        EXPECT_THAT(r.err, HasSubstr(std::string("--read-log with ") + name + ": ")) << r.err;
    }
}

}  // namespace
