// SPDX-License-Identifier: MIT
// What the BIOS of an image boot gives a DOS program besides the disk: the
// system services of INT 15h, the keyboard's interrupt and port, Ctrl-Break,
// told by ATBIOS.COM on port E9h from the image's boot file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::quote;
using e2e::Ran;
using ::testing::HasSubstr;

// A floppy image whose boot file runs ATBIOS.COM alone.
class ProbeImage {
public:
    explicit ProbeImage(const std::string& what) : dir_(e2e::work_dir("image-bios-" + what)) {
        fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        for (const char* f : {"CENTRIO.EXE", "RESET.COM", "YEARSHFT.EXE", "CENTDOS.SYS", "BOOTSECT.BIN", "ATBIOS.COM"})
            fs::copy_file(fs::path(CENTURIO_DOS_DIR) / f, bin / f);
        std::ofstream(bin / "AUTOEXEC.BAT", std::ios::binary) << "ATBIOS\r\n";
        Ran r =
            e2e::shell("MTOOLS_SKIP_CHECK=1 bash " + quote(std::string(CENTURIO_SOURCE_DIR) + "/scripts/floppy.sh") +
                       " --force --binaries " + quote(bin.string()) + " --add " + quote((bin / "ATBIOS.COM").string()) +
                       " --out " + quote(path().string()));
        if (r.status != 0) throw std::runtime_error("floppy.sh: " + r.err);
    }
    ~ProbeImage() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path() const { return dir_ / "probe.img"; }

    // ATBIOS's lines from one boot of the image, the text after "atbios ".
    std::map<std::string, std::string> run(const std::string& args) const {
        fs::path trace = dir_ / "trace.txt";
        e2e::run("--image " + quote(path().string()) + " --start '1999-06-15 10:20:30' --quiet --trace " +
                 quote(trace.string()) + " " + args);
        std::map<std::string, std::string> told;
        std::istringstream lines(e2e::slurp(trace));
        for (std::string line; std::getline(lines, line);) {
            std::size_t at = line.find("E9h: atbios ");
            if (at == std::string::npos) continue;
            std::string rest = line.substr(at + 12);
            while (!rest.empty() && rest.back() == ' ') rest.pop_back();
            told[rest.substr(0, rest.find(' '))] = rest.substr(rest.find(' ') + 1);
        }
        return told;
    }

private:
    fs::path dir_;
};

// The configuration table names the machine's model and whether a clock chip
// is fitted; no memory above 1 MiB; the hooks answer as their defaults; the
// wait lets its time pass on the tick count (half a second: 9 or 10 ticks,
// by where in a tick it began); an unknown function is refused.
TEST(ImageBios, SystemServicesAsAnAtBiosAnswersThem) {
    ProbeImage image("int15");
    struct Case {
        const char* machine;
        const char* table;
    };
    const Case cases[] = {
        {"y2k-ready", "0 00 08 00 fc 00 01 60 00 00 00 00"},
        {"ps2", "0 00 08 00 f8 00 01 60 00 00 00 00"},
        {"no-rtc", "0 00 08 00 fc 00 01 40 00 00 00 00"},
    };
    for (const Case& c : cases) {
        auto told = image.run(std::string("--machine ") + c.machine + " --keys enter");
        EXPECT_EQ(told["c0"], c.table) << c.machine;
        EXPECT_EQ(told["88"], "0 00 00") << c.machine;
        EXPECT_EQ(told["4f"], "1 1c") << c.machine;
        EXPECT_EQ(told["85"], "0 00") << c.machine;
        EXPECT_THAT(told["86"], ::testing::AnyOf("0 00 09", "0 00 0a")) << c.machine;
        EXPECT_EQ(told["24"], "1 86") << c.machine;
    }
}

// The emulated CPU counts its instructions as a 386's time: on the virtual
// clock that is the time, and at real speed it waits for the host's clock,
// so two million instructions take about 0.4 s either way (7 or 8 ticks),
// and the wait of INT 15h 86h sleeps its half second.
TEST(ImageBios, AtRealSpeedTheCpuRunsNoFasterThanA386) {
    ProbeImage image("pace");
    for (const char* speed : {"virtual", "real"}) {
        auto told = image.run(std::string("--set post-time=0 --keys enter --speed ") + speed);
        ASSERT_FALSE(told["spin"].empty()) << speed;
        const int ticks = std::stoi(told["spin"], nullptr, 16);
        EXPECT_GE(ticks, 7) << speed;
        EXPECT_LE(ticks, 30) << speed;
        EXPECT_THAT(told["86"], ::testing::AnyOf("0 00 09", "0 00 0a")) << speed;
    }
}

// Each key raises IRQ 1 for the program's own INT 09h handler, which finds
// the key's scan code on port 60h and chains to the BIOS's; that puts the key
// in the buffer INT 16h reads (after the one the program put there itself),
// and on Ctrl-Break calls the program's INT 1Bh and leaves 0000h to read.
TEST(ImageBios, EveryKeyComesByTheKeyboardInterrupt) {
    ProbeImage image("irq1");
    struct Case {
        const char* keys;
        const char* told;
    };
    const Case cases[] = {
        {"enter", "02 irq1 01 scan 1c break 00"},
        {"a,enter", "03 irq1 02 scan 1e break 00"},
        {"f1,esc,enter", "04 irq1 03 scan 3b break 00"},
        {"ctrl-break,enter", "03 irq1 02 scan 46 break 01"},
        {"a,ctrl-break,b,enter", "05 irq1 04 scan 1e break 01"},
    };
    for (const Case& c : cases) {
        auto told = image.run(std::string("--keys ") + c.keys);
        EXPECT_EQ(told["05"], "0 00") << c.keys;
        EXPECT_EQ(told["keys"], c.told) << c.keys;
    }
}

// The floppy's DOS takes no INT 1Bh of its own and passes over the 0000h a
// Ctrl-Break leaves, as CENTRIO's own handler ignores a break: a Ctrl-Break
// before each key changes nothing in the test.
TEST(ImageBios, CtrlBreakAtEveryKeyWaitChangesNothing) {
    const fs::path dir = e2e::work_dir("image-bios-break");
    const fs::path img = dir / "centurio.img";
    for (const char* keys : {"enter,enter,enter", "ctrl-break,enter,ctrl-break,enter,ctrl-break,enter"}) {
        Ran made =
            e2e::shell("MTOOLS_SKIP_CHECK=1 bash " + quote(std::string(CENTURIO_SOURCE_DIR) + "/scripts/floppy.sh") +
                       " --force --binaries " + quote(CENTURIO_DOS_DIR) + " --out " + quote(img.string()));
        ASSERT_EQ(made.status, 0) << made.err;
        fs::path trace = img.parent_path() / "trace.txt";
        Ran r =
            e2e::run("--image " + quote(img.string()) + " --machine at-no-fix --start '1999-06-15 10:20:30' --keys " +
                     keys + " --trace " + quote(trace.string()));
        EXPECT_EQ(r.status, 5) << keys << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr("PFPFPNP  status  5  re-instated")) << keys;
        if (std::string(keys).starts_with("ctrl-break")) {
            EXPECT_THAT(e2e::slurp(trace), HasSubstr("key delivered: ctrl-break"));
        }
    }
    fs::remove_all(dir);
}

}  // namespace
