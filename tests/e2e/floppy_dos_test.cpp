// SPDX-License-Identifier: MIT
// The floppy's own DOS booted from its image on the emulated 386, beyond the
// test's own path: its clock, its FAT12 writes, its loader and its command
// interpreter, each through a boot file of its own and small programs put on
// the image; what it wrote is read back from the image (and judged by
// fsck.fat), what it showed from its debug console in the trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "image/fat12.h"
#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::quote;
using e2e::Ran;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char kStart[] = "1999-11-20 10:00:00";

// The image floppy.sh writes from the build's DOS files in a format (its
// size in KB), made once; each disk is a copy of it with the files of its case.
const std::string& fresh_image(int kb = 1440) {
    static std::map<int, std::string> made;
    if (auto it = made.find(kb); it != made.end()) return it->second;
    fs::path dir = e2e::work_dir("floppy-dos-fresh");
    fs::path img = dir / "fresh.img";
    Ran r = e2e::shell(std::string("MTOOLS_SKIP_CHECK=1 bash ") +
                       quote(std::string(CENTURIO_SOURCE_DIR) + "/scripts/floppy.sh") + " --force --format " +
                       std::to_string(kb) + " --binaries " + quote(CENTURIO_DOS_DIR) + " --out " + quote(img.string()));
    if (r.status != 0) throw std::runtime_error("floppy.sh: " + r.err);
    std::string bytes = e2e::slurp(img);
    fs::remove_all(dir);
    return made[kb] = bytes;
}

struct Fsck {
    int status;
    std::vector<std::string> messages;  // beyond its banner and summary
};

class Disk {
public:
    explicit Disk(const std::string& what, int kb = 1440) : dir_(e2e::work_dir(std::string("floppy-dos-") + what)) {
        std::ofstream(path(), std::ios::binary) << fresh_image(kb);
    }
    ~Disk() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    fs::path path() const { return dir_ / "disk.img"; }
    std::string bytes() const { return e2e::slurp(path()); }
    void set_bytes(const std::string& b) const { std::ofstream(path(), std::ios::binary) << b; }

    // A file put on the image as mtools writes it.
    void put(const std::string& name, const std::string& contents) const {
        fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << contents;
        copy_in(file);
        fs::remove(file);
    }
    void put_program(const std::string& name) const { copy_in(fs::path(CENTURIO_DOS_DIR) / name); }
    void boot_file(const std::string& lines) const { put("AUTOEXEC.BAT", lines); }
    void remove(const std::string& name) const {
        Ran r = e2e::shell(std::string("MTOOLS_SKIP_CHECK=1 mdel -i ") + quote(path().string()) + " ::/" + name);
        if (r.status != 0) throw std::runtime_error("mdel: " + r.err);
    }

    // The PC booted from the image until the DOS's prompt; the console's
    // lines (and the DOS's @@run, @@exit and @@prompt events) from the trace.
    Ran run(const std::string& extra = {}, const std::string& keys = "enter", const std::string& start = kStart) {
        fs::path trace = dir_ / "trace.txt";
        Ran r = e2e::run(std::string("--image ") + quote(path().string()) + " --start " + quote(start) + " --keys " +
                         keys + " --trace " + quote(trace.string()) + " --report - " + extra);
        console_.clear();
        std::istringstream in(e2e::slurp(trace));
        bool booted = false;
        for (std::string line; std::getline(in, line);) {
            std::size_t at = line.find("  E9h: ");
            if (at == std::string::npos) continue;
            std::string text = line.substr(at + 7);
            if (text.starts_with("@@clock")) booted = true;
            bool event = text.starts_with("@@run") || text.starts_with("@@exit") || text == "@@prompt";
            if (booted && !text.empty() && (!text.starts_with("@@") || event)) console_.push_back(text);
        }
        return r;
    }
    const std::vector<std::string>& console() const { return console_; }
    // The exit statuses of the programs the DOS ran, in order.
    std::vector<int> exits() const {
        std::vector<int> v;
        for (const std::string& s : console_)
            if (s.starts_with("@@exit ")) v.push_back(std::atoi(s.c_str() + 7));
        return v;
    }

    machine::ImageFile file(const std::string& name) const {
        std::string b = bytes();
        return machine::fat12_root_file(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), name);
    }
    // A file's directory line as mdir shows it: size, date and time.
    std::string listing(const std::string& name) const {
        return e2e::shell(std::string("MTOOLS_SKIP_CHECK=1 mdir -i ") + quote(path().string()) + " ::/" + name).out;
    }
    Fsck fsck() const {
        fs::path copy = dir_ / "fsck.img";
        fs::copy_file(path(), copy, fs::copy_options::overwrite_existing);
        Ran r = e2e::shell(std::string("fsck.fat -n ") + quote(copy.string()) + " 2>&1");
        Fsck f{r.status, {}};
        std::istringstream in(r.out);
        std::string line;
        std::getline(in, line);  // its version
        while (std::getline(in, line))
            if (!line.empty() && !line.starts_with(copy.string()) && line != "Leaving filesystem unchanged.")
                f.messages.push_back(line);
        return f;
    }

private:
    void copy_in(const fs::path& file) const {
        Ran r = e2e::shell(std::string("MTOOLS_SKIP_CHECK=1 mcopy -o -i ") + quote(path().string()) + " " +
                           quote(file.string()) + " ::/");
        if (r.status != 0) throw std::runtime_error("mcopy: " + r.err);
    }

    fs::path dir_;
    std::vector<std::string> console_;
};

// Program files made byte by byte.
std::string word(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// A .COM of `size` bytes that ends with `status`.
std::string com(std::size_t size, unsigned status) {
    std::string code = std::string("\xB8") + word(0x4C00 | status) + "\xCD\x21";
    code.resize(size, '\0');
    return code;
}

struct Mz {
    unsigned file_bytes;  // what the header says the file holds
    unsigned min_alloc, max_alloc;
    unsigned ss, sp, ip, cs;
    std::vector<std::pair<unsigned, unsigned>> relocations;  // offset, segment
};

// The header (two paragraphs, the relocation table at 28 for at most one
// item), then `image` padded to what the header says.
std::string mz(const Mz& h, std::string image) {
    std::string s = std::string("MZ") + word(h.file_bytes % 512) + word((h.file_bytes + 511) / 512) +
                    word(static_cast<unsigned>(h.relocations.size())) + word(2) + word(h.min_alloc) +
                    word(h.max_alloc) + word(h.ss) + word(h.sp) + word(0) + word(h.ip) + word(h.cs) + word(28) +
                    word(0);
    for (const auto& [offset, segment] : h.relocations) s += word(offset) + word(segment);
    s.resize(32, '\0');
    image.resize(h.file_bytes - 32, '\0');
    return s + image;
}

// One page, ending with 255 when loaded high (its code segment not right
// above its PSP), else with its block's size in paragraphs: mov ax,cs;
// mov bx,ds; sub ax,bx; cmp ax,10h; mov al,0FFh; jne end; mov al,[2];
// sub al,bl; end: mov ah,4Ch; int 21h.
std::string sized(unsigned min_alloc, unsigned max_alloc, unsigned file_bytes = 288) {
    return mz(
        {file_bytes, min_alloc, max_alloc, 0, 256, 0, 0, {}},
        std::string("\x8C\xC8\x8C\xDB\x29\xD8\x3D\x10\x00\xB0\xFF\x75\x05\xA0\x02\x00\x28\xD8\xB4\x4C\xCD\x21", 22));
}

// Its code in its second paragraph (CS 1 in the header) reads the word at
// CS:0010h, which one relocation item makes the load segment plus 24h, and
// ends with that less CS: 23h when both the item and CS were placed.
std::string relocated() {
    std::string image(16, '\0');
    image += std::string("\x2E\xA1\x10\x00\x8C\xCB\x29\xD8\xB4\x4C\xCD\x21", 12);
    image.resize(32, '\0');
    image += word(0x24);
    return mz({96, 16, 16, 0, 256, 0, 1, {{0x10, 1}}}, image);
}

int clean_and_lost(const Fsck& f, std::string* other) {
    int lost = 0;
    for (const std::string& m : f.messages) {
        if (m.starts_with("Reclaimed ") && m.find("unused cluster") != std::string::npos)
            ++lost;
        else
            *other += m + " | ";
    }
    return lost;
}

// ---- The command interpreter -------------------------------------------------

TEST(FloppyDos, TheBootFileRunsLineByLineAsEchoAndItsConditionsSay) {
    Disk disk("shell");
    disk.boot_file(
        "ECHO shown\r\n@ECHO quiet\r\nNOSUCH\r\nSEVEN\r\nIF ERRORLEVEL 7 ECHO seven or more\r\n"
        "IF ERRORLEVEL 8 ECHO eight or more\r\nIF NOT ERRORLEVEL 8 ECHO below eight\r\n@ECHO OFF\r\nCALL SUB\r\n"
        "ECHO back\r\nIF EXIST SUB.BAT ECHO sub is there\r\nIF EXIST NONE.BAT ECHO none is there\r\nGOTO end\r\n"
        "ECHO skipped\r\n:end\r\nSEVEN.COM\r\nIF ERRORLEVEL 7 IF NOT ERRORLEVEL 8 ECHO seven again\r\nECHO done\r\n");
    disk.put("SUB.BAT", "ECHO in sub\r\n");
    disk.put("SEVEN.COM", com(5, 7));
    Ran r = disk.run();
    EXPECT_EQ(r.status, 66) << r.err;  // nothing of the test ran
    EXPECT_THAT(
        disk.console(),
        ElementsAre("A:\\>ECHO shown", "shown", "quiet", "A:\\>NOSUCH", "Bad command or file name", "A:\\>SEVEN",
                    "@@run A:\\SEVEN.COM", "@@exit 7", "A:\\>IF ERRORLEVEL 7 ECHO seven or more", "seven or more",
                    "A:\\>IF ERRORLEVEL 8 ECHO eight or more", "A:\\>IF NOT ERRORLEVEL 8 ECHO below eight",
                    "below eight", "in sub", "back", "sub is there", "@@run A:\\SEVEN.COM", "@@exit 7", "seven again",
                    "done", "A:\\>", "@@prompt"));
}

// No boot file: the date and the time asked for, a wrong date asked again, a
// blank line keeping the time; what was typed is the DOS clock at the prompt.
TEST(FloppyDos, WithoutABootFileTheDateAndTimeAreAskedFor) {
    Disk disk("bare");
    disk.remove("AUTOEXEC.BAT");
    Ran r = disk.run({}, "1,3,-,1,-,9,9,enter,2,/,2,9,/,2,0,0,0,enter,enter");
    // The DOS shows its screen to the typist before each key it waits for,
    // so each typed character's echo comes on a console line of its own.
    std::vector<std::string> asked;
    bool answering = false;
    for (const std::string& line : disk.console()) {
        if (answering && line.size() == 1) {
            asked.back() += line;
            continue;
        }
        if (line.starts_with("Current") || line.starts_with("Enter new") || line.starts_with("Invalid") ||
            line.starts_with("@@"))
            asked.push_back(line);
        answering = line.starts_with("Enter new");
    }
    EXPECT_THAT(asked, ElementsAre("Current date is Sat 11-20-1999", "Enter new date (mm-dd-yy): 13-1-99",
                                   "Invalid date", "Enter new date (mm-dd-yy): 2/29/2000",
                                   HasSubstr("Current time is 10:00:"), "Enter new time: ", "@@prompt"));
    nlohmann::json report = nlohmann::json::parse(r.out);
    EXPECT_THAT(report["clock"]["dos"].get<std::string>(), HasSubstr("2000-02-29 10:00:"));
    EXPECT_THAT(report["clock"]["rtc"].get<std::string>(), HasSubstr("2000-02-29 10:00:"));
}

// ---- The loader ----------------------------------------------------------------

TEST(FloppyDos, ProgramsAreLoadedAsTheirHeadersSay) {
    Disk disk("loader");
    disk.boot_file("@ECHO OFF\r\nRELOC\r\nHIGH\r\nNEED\r\nPAGE\r\nSHORT\r\nBIG\r\nHUGE\r\nLONG\r\n");
    disk.put("RELOC.EXE", relocated());
    disk.put("HIGH.EXE", sized(0, 0));
    disk.put("NEED.EXE", sized(16, 0));
    disk.put("PAGE.EXE", sized(16, 0, 512));
    // One byte less than its header says: damaged, never run; one more is a program.
    std::string page = sized(16, 0, 288);
    disk.put("SHORT.EXE", page.substr(0, page.size() - 1));
    disk.put("LONG.EXE", page + '\0');
    // A .COM at the largest a segment holds with its PSP and stack word, and one byte past it.
    disk.put("BIG.COM", com(65278, 7));
    disk.put("HUGE.COM", com(65279, 7));
    Ran r = disk.run();
    EXPECT_EQ(r.status, 66) << r.err;
    // RELOC: its item and CS placed; HIGH at the top of memory; NEED in its
    // PSP, image and MIN (16 + 16 + 16), PAGE the same with its whole page
    // (16 + 30 + 16); LONG as NEED.
    EXPECT_THAT(disk.console(), ElementsAre("@@run A:\\RELOC.EXE", "@@exit 35", "@@run A:\\HIGH.EXE", "@@exit 255",
                                            "@@run A:\\NEED.EXE", "@@exit 48", "@@run A:\\PAGE.EXE", "@@exit 62",
                                            "Damaged or invalid program file", "@@run A:\\BIG.COM", "@@exit 7",
                                            "Program too big to fit in memory", "@@run A:\\LONG.EXE", "@@exit 48",
                                            "A:\\>", "@@prompt"));
}

// ---- The clock -------------------------------------------------------------------

// "DOS  YYYY-MM-DD HH:MM:SS.hh" and "CMOS YYYY-MM-DD HH:MM:SS" as CLOCKS.COM writes them.
struct Clocks {
    std::string dos_date, dos_time, chip_date, chip_time;
};
Clocks clocks_of(const machine::ImageFile& f) {
    Clocks c;
    std::istringstream in(f.bytes);
    std::string tag, date, time;
    while (in >> tag >> date >> time) {
        if (tag == "DOS") c.dos_date = date, c.dos_time = time;
        if (tag == "CMOS") c.chip_date = date, c.chip_time = time;
    }
    return c;
}
double seconds_of(const std::string& hms) {
    int h = 0, m = 0;
    double s = 0;
    std::sscanf(hms.c_str(), "%d:%d:%lf", &h, &m, &s);
    return h * 3600 + m * 60 + s;
}

// The DOS clock from the chip at boot and the BIOS's ticks after; DATE and
// TIME go through to the chip; the BIOS's midnight flag turns the date.
TEST(FloppyDos, TheDayClockKeepsTheTicksAndTheChipTogether) {
    Disk disk("clock");
    disk.boot_file(
        "@ECHO OFF\r\nCLOCKS BOOT.TXT\r\nDOSOPS W\r\nCLOCKS LATER.TXT\r\nDATE 12-31-1999\r\nTIME 23:59:58.50\r\n"
        "CLOCKS SET.TXT\r\nDOSOPS W\r\nCLOCKS AFTER.TXT\r\nDATE 2-30-2000\r\nDATE 2-29-2000\r\nCLOCKS LEAP.TXT\r\n");
    disk.put_program("CLOCKS.COM");
    disk.put_program("DOSOPS.COM");
    Ran r = disk.run();
    EXPECT_EQ(r.status, 66) << r.err;
    EXPECT_THAT(disk.exits(), ElementsAre(0, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(disk.console(), ::testing::Contains("Invalid date"));

    // At boot (the POST took six seconds) and 40 ticks later: the DOS's time
    // is the chip's within its second.
    for (const char* name : {"BOOT.TXT", "LATER.TXT"}) {
        Clocks c = clocks_of(disk.file(name));
        EXPECT_EQ(c.dos_date, "1999-11-20") << name;
        EXPECT_EQ(c.chip_date, "1999-11-20") << name;
        double dos = seconds_of(c.dos_time), chip = seconds_of(c.chip_time);
        EXPECT_GE(dos, chip) << name << ": " << c.dos_time << " against " << c.chip_time;
        EXPECT_LT(dos, chip + 1.0) << name << ": " << c.dos_time << " against " << c.chip_time;
    }
    double boot = seconds_of(clocks_of(disk.file("BOOT.TXT")).dos_time);
    double later = seconds_of(clocks_of(disk.file("LATER.TXT")).dos_time);
    EXPECT_GT(boot, seconds_of("10:00:05"));
    EXPECT_LT(boot, seconds_of("10:00:08"));
    EXPECT_NEAR(later - boot, 40 / 18.2065, 0.12);

    // The set time read back at once: never before it, and both on the chip.
    Clocks set = clocks_of(disk.file("SET.TXT"));
    EXPECT_EQ(set.dos_date, "1999-12-31");
    EXPECT_GE(set.dos_time, "23:59:58.50");
    EXPECT_LT(set.dos_time, "23:59:58.60");
    EXPECT_EQ(set.chip_date, "1999-12-31");
    EXPECT_EQ(set.chip_time, "23:59:58");

    // Past midnight: the BIOS's flag moved the DOS's date on, as the chip did.
    Clocks after = clocks_of(disk.file("AFTER.TXT"));
    EXPECT_EQ(after.dos_date, "2000-01-01");
    EXPECT_GT(after.dos_time, "00:00:00.50");
    EXPECT_LT(after.dos_time, "00:00:01.00");
    EXPECT_EQ(after.chip_date, "2000-01-01");

    // 30 February refused, 29 February 2000 taken, the time of day kept.
    Clocks leap = clocks_of(disk.file("LEAP.TXT"));
    EXPECT_EQ(leap.dos_date, "2000-02-29");
    EXPECT_EQ(leap.chip_date, "2000-02-29");
    EXPECT_LT(leap.dos_time, "00:00:01.50");

    // The report's clock is the one the DOS last told: the date it keeps.
    nlohmann::json report = nlohmann::json::parse(r.out);
    EXPECT_THAT(report["clock"]["dos"].get<std::string>(), HasSubstr("2000-02-29 00:00:0"));
}

// ---- The FAT ---------------------------------------------------------------------

// A new file, an append across a cluster's end (inside a cluster, across a
// sector's too, on the 720 KB disk's two-sector clusters), a rename and a
// delete, on each format: the image holds each as written and fsck.fat
// finds nothing to mend.
TEST(FloppyDos, FileWritesLeaveTheImageAsWrittenAndClean) {
    const std::string block = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    for (int kb : {1440, 1200, 720}) {
        const std::size_t cluster = kb == 720 ? 1024 : 512;
        const std::string on = std::to_string(kb) + " KB";
        Disk disk(std::string("fat-") + std::to_string(kb), kb);
        disk.boot_file("@ECHO OFF\r\nDOSOPS NARD\r\nCLOCKS OVER.TXT\r\n");
        disk.put_program("DOSOPS.COM");
        disk.put_program("CLOCKS.COM");
        disk.put("OVER.TXT", std::string(3 * cluster, 'o'));  // created again over its three clusters
        std::string log;
        for (int i = 0; log.size() < cluster; ++i) log += std::string("line ") + std::to_string(i) + "\r\n";
        log.resize(cluster - 12);
        disk.put("LOG.TXT", log);
        disk.put("OLD.TXT", "the old name\r\n");
        disk.put("DEL.TXT", std::string(3 * cluster, 'd'));  // three clusters to give back
        ASSERT_TRUE(disk.fsck().messages.empty()) << on;
        Ran r = disk.run();
        EXPECT_EQ(r.status, 66) << on << ": " << r.err;
        EXPECT_THAT(disk.exits(), ElementsAre(0, 0)) << on;

        EXPECT_EQ(disk.file("NEW.LOG").bytes, "new line\r\n") << on;
        EXPECT_EQ(disk.file("LOG.TXT").bytes, log + block) << on;
        EXPECT_EQ(disk.file("REN.TXT").bytes, "the old name\r\n") << on;
        EXPECT_FALSE(disk.file("OLD.TXT").found) << on;
        EXPECT_FALSE(disk.file("DEL.TXT").found) << on;
        EXPECT_THAT(disk.file("OVER.TXT").bytes, ::testing::StartsWith("DOS  1999-11-20 10:00:")) << on;
        EXPECT_EQ(disk.file("OVER.TXT").bytes.size(), 55u) << on;
        // Dated by the DOS clock, not the host's.
        EXPECT_THAT(disk.listing("NEW.LOG"), HasSubstr("10 1999-11-20  10:00")) << on;
        EXPECT_THAT(disk.listing("LOG.TXT"), HasSubstr(std::to_string(cluster + 28) + " 1999-11-20  10:00")) << on;
        Fsck f = disk.fsck();
        EXPECT_EQ(f.status, 0) << on;
        EXPECT_THAT(f.messages, ElementsAre()) << on << ": fsck.fat on the image after the writes";

        // Again on the same disk with the old name back: the rename's target
        // is there now, so it fails, after the appends.
        disk.put("OLD.TXT", "the old name again\r\n");
        r = disk.run();
        EXPECT_THAT(disk.exits(), ElementsAre(3, 0)) << on;
        EXPECT_EQ(disk.file("NEW.LOG").bytes, "new line\r\nnew line\r\n") << on;
        EXPECT_EQ(disk.file("LOG.TXT").bytes, log + block + block) << on;
        EXPECT_EQ(disk.file("OLD.TXT").bytes, "the old name again\r\n") << on;
        EXPECT_EQ(disk.file("REN.TXT").bytes, "the old name\r\n") << on;
        EXPECT_THAT(disk.fsck().messages, ElementsAre()) << on;
    }
}

// A write-protected disk and programs with no handlers of their own: DOS's
// INT 24h asks, Retry tries again, Fail fails the call (83), Abort ends the
// program; Ctrl-C at a checked read ends it through DOS's own INT 23h,
// another key is read. CENTRIO.EXE's own handler fails its writes with no
// question asked, and it ends as a test that stopped (82).
TEST(FloppyDos, CriticalErrorsAndCtrlCMeetDosOwnHandlersOrTheProgramsOwn) {
    Disk disk("critical");
    disk.boot_file("@ECHO OFF\r\nCRIT W\r\nCRIT W\r\nCRIT C\r\nCRIT C\r\nCENTRIO\r\n");
    disk.put_program("CRIT.COM");
    const std::string before = disk.bytes();
    Ran r = disk.run("--fault write-protect", "r,f,a,ctrl-c,x,enter,enter,enter");
    EXPECT_EQ(r.status, 82) << r.err;
    const char* const asked[] = {"Write protect error writing drive A", "Abort, Retry, Fail?"};
    // The answer's echo is a line of its own: the DOS shows its screen to
    // the typist between the question and the key.
    EXPECT_THAT(disk.console(),
                ElementsAre("@@run A:\\CRIT.COM W", asked[0], asked[1], "R", asked[0], asked[1], "F", "@@exit 83",
                            "@@run A:\\CRIT.COM W", asked[0], asked[1], "A", "@@exit 0 abort", "@@run A:\\CRIT.COM C",
                            "^C", "@@exit 0 break", "@@run A:\\CRIT.COM C", "x", "@@exit 120", "@@run A:\\CENTRIO.EXE",
                            "@@exit 82", "A:\\>", "@@prompt"));
    EXPECT_TRUE(disk.bytes() == before);
}

// A power cut before and after each disk transfer around a file's creation
// and first write (the probe's new file; CENTRIO.EXE's log, begun by a
// refusal): the clusters and the FAT reach the disk before the entry, so a
// cut leaves at most lost clusters, never an entry on a cluster the FAT
// calls free (which the next append would write into and fsck cut to
// nothing). The PC boots again after the cut and the line is written again.
TEST(FloppyDos, APowerCutAroundAFilesFirstWriteLeavesLostClustersAtMost) {
    struct Case {
        const char* what;
        std::string boot;       // the run with the write
        std::string idle_boot;  // the same up to the write, without it
        const char* keys;
        const char* idle_keys;
        const char* start;
        const char* file;
        const char* line_end;  // how each of the file's lines ends
    };
    const Case cases[] = {
        {"probe", "@ECHO OFF\r\nDOSOPS N\r\n", "@ECHO OFF\r\nDOSOPS\r\n", "enter", "enter", kStart, "NEW.LOG",
         "new line\r\n"},
        // CENTRIO alone meets a date past 1999: Enter, and it refuses, logs it and waits
        // for a key; Esc logs nothing.
        {"log", e2e::kBlockAlone, e2e::kBlockAlone, "enter,enter,enter,enter", "esc", "2027-01-04 10:00:00",
         "CENTURIO.LOG", "refused: date past 1999\r\n"},
    };
    for (const Case& c : cases) {
        Disk disk(std::string("cut-") + c.what);
        disk.put_program("DOSOPS.COM");
        disk.boot_file(c.idle_boot);
        Ran idle = disk.run({}, c.idle_keys, c.start);
        disk.set_bytes(fresh_image());
        disk.put_program("DOSOPS.COM");
        disk.boot_file(c.boot);
        const std::string before = disk.bytes();
        Ran clean = disk.run({}, c.keys, c.start);
        const int idle_ops = nlohmann::json::parse(idle.out)["disk"]["operations"].get<int>();
        const int ops = nlohmann::json::parse(clean.out)["disk"]["operations"].get<int>();
        ASSERT_GT(ops, idle_ops + 4) << c.what;

        int lost_points = 0;
        for (const char* when : {"after-op=", "before-op="})
            for (int n = idle_ops - 8; n <= ops; ++n) {
                disk.set_bytes(before);
                const std::string cut = std::string(c.what) + " " + when + std::to_string(n);
                Ran r = disk.run(std::string("--power-off ") + std::string(when) + std::to_string(n), c.keys, c.start);
                EXPECT_EQ(nlohmann::json::parse(r.out)["power_cuts"].size(), 1u) << cut;
                std::string other;
                if (clean_and_lost(disk.fsck(), &other) > 0) ++lost_points;
                EXPECT_EQ(other, "") << cut;
                // Its line once, or twice when the first run's entry had reached the disk.
                std::string text = disk.file(c.file).bytes;
                std::size_t lines = 0, at = 0;
                for (std::size_t end; (end = text.find(c.line_end, at)) != std::string::npos;
                     at = end + std::string(c.line_end).size())
                    ++lines;
                EXPECT_EQ(at, text.size()) << cut << ": " << text;
                EXPECT_TRUE(lines == 1 || lines == 2) << cut << ": " << text;
            }
        // Some cuts did fall between the FAT's write and the entry's.
        EXPECT_GT(lost_points, 0) << c.what;
    }
}

}  // namespace
