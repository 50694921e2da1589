// SPDX-License-Identifier: MIT
// centurio-pc --image: the floppy's image booted as a PC boots it, its own
// DOS running the whole test on the emulated 386; the image written in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "image/fat12.h"
#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::quote;
using e2e::Ran;
using ::testing::HasSubstr;

// A fresh centurio.img written by floppy.sh from the build's DOS files.
class Image {
public:
    explicit Image(const std::string& what) : dir_(e2e::work_dir("image-" + what)) {
        Ran r =
            e2e::shell("MTOOLS_SKIP_CHECK=1 bash " + quote(std::string(CENTURIO_SOURCE_DIR) + "/scripts/floppy.sh") +
                       " --force --binaries " + quote(CENTURIO_DOS_DIR) + " --out " + quote(path().string()));
        if (r.status != 0) throw std::runtime_error("floppy.sh: " + r.err);
    }
    ~Image() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path() const { return dir_ / "centurio.img"; }
    fs::path dir() const { return dir_; }
    std::string bytes() const { return e2e::slurp(path()); }
    // A file of the image, read with the FAT12 reader, not through centurio-pc.
    std::string file(const std::string& name) const {
        std::string b = bytes();
        return machine::fat12_root_file(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), name)
            .bytes;
    }

private:
    fs::path dir_;
};

nlohmann::json report_of(const Ran& r) { return nlohmann::json::parse(r.out); }

std::string looks(const nlohmann::json& report) {
    std::string s;
    for (const auto& row : report["results"]["grid"]) s += row["look"].get<std::string>().substr(0, 1);
    return s;
}

struct Machine {
    const char* name;
    int status_from_image;
    int status_from_folder;
};

// The same machine from the image and from a folder: the same rows and
// status, but where the profile models the DOS (bios-no-leap's DOS refuses
// 29 February): the floppy's own DOS is a correct one, so its rows test the
// BIOS alone.
TEST(Image, WholeTestFromTheImageAgreesWithTheFolderRun) {
    const Machine machines[] = {{"y2k-ready", 0, 0}, {"at-no-fix", 5, 5}, {"bios-no-leap", 0, 8}};
    for (const Machine& m : machines) {
        Image image(m.name);
        const std::string common =
            std::string(" --machine ") + m.name + " --keys enter,enter,enter --start '1999-06-01 12:00:00' --report -";
        Ran from_image = e2e::run("--image " + quote(image.path().string()) + common);
        Ran from_folder = e2e::run(common);
        EXPECT_EQ(from_image.status, m.status_from_image) << m.name << ": " << from_image.err;
        EXPECT_EQ(from_folder.status, m.status_from_folder) << m.name;
        nlohmann::json a = report_of(from_image), b = report_of(from_folder);
        EXPECT_EQ(a["outcome"], "completed") << m.name;
        EXPECT_EQ(a["boots"], 2) << m.name;
        if (m.status_from_image == m.status_from_folder) {
            EXPECT_EQ(looks(a), looks(b)) << m.name;
            EXPECT_EQ(a["key_waits"], b["key_waits"]) << m.name;
        } else {
            EXPECT_NE(looks(a), looks(b)) << m.name;
        }
        // The log line the floppy's DOS wrote is on the image itself, and the report read it back.
        std::string log = image.file("CENTURIO.LOG");
        EXPECT_THAT(log, HasSubstr(std::string("status ") + (m.status_from_image < 10 ? " " : "") +
                                   std::to_string(m.status_from_image) + "  re-instated"))
            << m.name;
        EXPECT_EQ(a["log_line"].get<std::string>() + "\r\n", log) << m.name;
        EXPECT_GT(a["disk"]["bytes_written"].get<int>(), 0) << m.name;
        // The floppy DOS's clock as the host reads it at the end: its tick count and date, put back as the folder's DOS
        // puts them.
        EXPECT_NEAR(a["clock"]["error_seconds"].get<double>(), b["clock"]["error_seconds"].get<double>(), 0.5)
            << m.name;
    }
}

// Port E9h into the trace; the clock chip's reset keeps the image.
TEST(Image, TheFloppyDosTellsTheTraceWhatItDoes) {
    Image image("trace");
    fs::path trace = image.dir() / "trace.txt";
    Ran r = e2e::run("--image " + quote(image.path().string()) +
                     " --keys enter,enter,enter --start '1999-06-01 12:00:00' --trace " + quote(trace.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = e2e::slurp(trace);
    std::size_t boots = 0;
    for (std::size_t at = text.find("E9h: @@boot 639 KiB"); at != std::string::npos;
         at = text.find("E9h: @@boot 639 KiB", at + 1))
        ++boots;
    EXPECT_EQ(boots, 2u);
    EXPECT_THAT(text, HasSubstr("E9h: @@run A:\\CENTRIO.EXE @"));
    EXPECT_THAT(text, HasSubstr("E9h: @@exit 0"));
}

// The image's PC shows the same POST as a folder's before its boot sector
// runs: the machine's banner and, at the restart, what it did to the date.
TEST(Image, ThePostScreenComesBeforeTheBootSector) {
    Image image("post");
    Ran r = e2e::run("--image " + quote(image.path().string()) +
                     " --machine at-bios-fix --keys enter,enter,enter,enter --start '1999-06-01 12:00:00' --report -");
    ASSERT_EQ(r.status, 1) << r.err;
    const nlohmann::json screens = report_of(r)["post_screens"];
    ASSERT_EQ(screens.size(), 2u) << screens;
    EXPECT_EQ(screens[0][0], "Larkspur Modular BIOS 4.03");
    EXPECT_EQ(screens[1][3], "CMOS date 01/01/1900 not valid: set to 01/01/2000");
    EXPECT_EQ(screens[1][4], "Starting from floppy...");
}

// A write-protected disk: the same stop as on a folder, and not a byte of the image changed.
TEST(Image, WriteProtectionRefusesEveryWrite) {
    Image image("protect");
    const std::string before = image.bytes();
    Ran r = e2e::run(
        "--image " + quote(image.path().string()) +
        " --keys enter,enter,enter,enter,enter --start '1999-06-01 12:00:00' --fault write-protect --report -");
    Ran folder = e2e::run("--keys enter,enter,enter,enter,enter --start '1999-06-01 12:00:00' --fault write-protect");
    EXPECT_EQ(r.status, folder.status);
    EXPECT_EQ(r.status, 82);
    EXPECT_TRUE(image.bytes() == before);
    nlohmann::json report = report_of(r);
    EXPECT_GT(report["interventions"][0]["fired"].get<int>(), 0);
}

// The image's faults as INT 13h errors: the boot sector unreadable, a
// drive never ready, the change line raised as the test starts (the DOS
// reads again and goes on).
TEST(Image, DiskFaultsAreIntThirteenErrors) {
    struct Case {
        const char* fault;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"bad-sector=0", 66, "the image did not boot: the BIOS could not read the boot sector"},
        {"not-ready", 66, "the image did not boot"},
        {"disk-change", 0, "--fault disk-change fired once, before the results were shown"},
    };
    for (const Case& c : cases) {
        Image image(c.fault);
        Ran r = e2e::run("--image " + quote(image.path().string()) +
                         " --keys enter,enter,enter --start '1999-06-01 12:00:00' --fault " + c.fault);
        EXPECT_EQ(r.status, c.status) << c.fault << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.said)) << c.fault;
    }
    // Without an image there are no sectors to fail.
    Ran folder = e2e::run("--keys enter --fault not-ready");
    EXPECT_EQ(folder.status, 64);
    EXPECT_THAT(folder.err, HasSubstr("only with --image"));
}

// A cut at a machine time, or at the Nth of the BIOS's disk transfers
// (after it went to the image, or as it is asked for): the power comes
// back once, the PC boots the image again and the test goes on.
TEST(Image, APowerCutAndTheTestGoesOn) {
    for (const char* when : {"at=10", "after-op=40", "before-op=60"}) {
        Image image(std::string("power-") + when);
        Ran r = e2e::run("--image " + quote(image.path().string()) +
                         " --keys enter,enter,enter --start '1999-06-01 12:00:00' --report - --power-off " + when);
        EXPECT_EQ(r.status, 0) << when << ": " << r.err;
        nlohmann::json report = report_of(r);
        EXPECT_EQ(report["power_cuts"].size(), 1u) << when;
        EXPECT_THAT(image.file("CENTURIO.LOG"), HasSubstr("status  0  re-instated")) << when;
    }
}

// The machine classes that fail in other ways, from the image and over the
// simulated DOS: the same rows, character and status, but where the machine
// models its own DOS, which the floppy's does not inherit; those give what
// the BIOS and the chip alone give.
TEST(Image, EveryKindOfFailureAgreesWithTheSimulatedDosButWhereThatDosIsModelled) {
    struct Case {
        const char* machine;
        const char* image_rows;  // empty: as over the simulated DOS
        int image_status;
        const char* folder_rows;
        int folder_status;
    };
    const Case cases[] = {
        {"ps2", "", 1, "pfpppnp", 1},            // the century at 0x37, mended at boot
        {"bios-range-94", "", 5, "pfpfpnp", 5},  // POST makes every date 1994
        {"bios-set-no-2000", "", 16, "pppnpnf", 16},
        {"qemu-seabios", "", 0, "pppnpnp",
         0},  // INT 1Ah 04h gives the century the BIOS copied at boot   // the BIOS will not set 2000
        {"at-boot-fix", "pfpfpnp", 5, "pfpppnp", 1},   // the fix is the PC's DOS's, not the floppy's
        {"bios-no-2000", "pppnpnp", 0, "fppnpnp", 2},  // a DOS that stays in 1999
        {"no-leap", "pppnpnf", 16, "pppnfff", 24},     // a DOS without 29 February; the chip's own fault stays
        {"dosbox", "pfpfpnf", 21, "ffpffpf", 31},      // a DOS that sets no time and never rolls
    };
    Image image("classes");
    const std::string fresh = image.bytes();
    for (const Case& c : cases) {
        std::ofstream(image.path(), std::ios::binary | std::ios::trunc) << fresh;
        const std::string common = std::string(" --machine ") + c.machine +
                                   " --keys enter,enter,enter --start '1999-06-01 12:00:00' --report -";
        Ran from_image = e2e::run("--image " + quote(image.path().string()) + common);
        Ran from_folder = e2e::run(common);
        nlohmann::json a = report_of(from_image), b = report_of(from_folder);
        EXPECT_EQ(from_folder.status, c.folder_status) << c.machine;
        EXPECT_EQ(looks(b), c.folder_rows) << c.machine;
        EXPECT_EQ(from_image.status, c.image_status) << c.machine << ": " << from_image.err;
        if (*c.image_rows == '\0') {
            EXPECT_EQ(looks(a), looks(b)) << c.machine;
            EXPECT_EQ(a["results"]["character"], b["results"]["character"]) << c.machine;
        } else {
            EXPECT_EQ(looks(a), c.image_rows) << c.machine;
        }
    }
    // With no chip both refuse before any row; each DOS keeps its own default date, and the refusal's line says it.
    std::ofstream(image.path(), std::ios::binary | std::ios::trunc) << fresh;
    Ran refused = e2e::run("--image " + quote(image.path().string()) +
                           " --machine no-rtc --keys enter,enter,enter --start '1999-06-01 12:00:00' --report -");
    Ran folder = e2e::run("--machine no-rtc --keys enter,enter,enter --start '1999-06-01 12:00:00' --report -");
    EXPECT_EQ(refused.status, 80) << refused.err;
    EXPECT_EQ(folder.status, 80);
    EXPECT_THAT(report_of(refused)["log_line"].get<std::string>(), ::testing::StartsWith("1980-01-01 "));
    EXPECT_THAT(report_of(folder)["log_line"].get<std::string>(), ::testing::StartsWith("1980-01-04 "));
}

// The profile's times pass while the floppy's own DOS runs as they do under
// the simulated DOS: each instruction, each video call, each sector the
// drive moves and the POST after the restart. The test's whole run ends that
// much later on the machine's true clock.
TEST(Image, TheProfilesTimesPassWhileTheFloppysDosRuns) {
    struct Case {
        const char* setting;
        double least, most;  // seconds later than the base run
    };
    // The whole test runs some hundreds of thousands of instructions, over a
    // thousand video calls and some hundreds of sectors; a POST of 21 s
    // instead of 1 s, 20 s later but for the chip's second the test waits on.
    const Case cases[] = {{"instruction-ns=20000", 2, 60},
                          {"video-call-us=5000", 2, 60},
                          {"sector-us=20000", 2, 60},
                          {"restart-post-time=21", 19, 21},
                          {"sector-us=0", 0, 0}};
    Image image("times");
    const std::string fresh = image.bytes();
    const std::string base_settings[] = {"instruction-ns=200", "video-call-us=0", "sector-us=0", "post-time=1",
                                         "restart-post-time=same"};
    auto true_end = [&](const std::string& setting) {
        std::ofstream(image.path(), std::ios::binary | std::ios::trunc) << fresh;
        std::string sets = " --set " + setting;
        for (const std::string& b : base_settings)
            if (b.substr(0, b.find('=')) != setting.substr(0, setting.find('='))) sets += " --set " + b;
        Ran r = e2e::run("--image " + quote(image.path().string()) + " --machine y2k-ready" + sets +
                         " --keys enter,enter,enter --start '1999-06-01 12:00:00' --report -");
        EXPECT_EQ(r.status, 0) << setting << ": " << r.err;
        const std::string t = report_of(r)["clock"]["true"];  // 1999-06-01 12:00:34.56
        EXPECT_EQ(t.substr(0, 14), "1999-06-01 12:") << setting;
        return std::stod(t.substr(14, 2)) * 60 + std::stod(t.substr(17));
    };
    const double base = true_end("sector-us=0");
    for (const Case& c : cases) {
        const double later = true_end(c.setting) - base;
        EXPECT_GE(later, c.least - 0.005) << c.setting;
        EXPECT_LE(later, c.most + 0.005) << c.setting;
    }
}

// A row per machine from the image: each boots a copy of it, so the image
// given stays as it was; the rows agree with the folder's table where the
// DOS plays no part.
TEST(Image, TheMachineTableFromAnImage) {
    Image image("matrix");
    const std::string before = image.bytes();
    const std::string common = " --matrix --set chip --start '1999-06-01 12:00:00' --report -";
    Ran from_image = e2e::run("--image " + quote(image.path().string()) + common);
    Ran from_folder = e2e::run(common);
    ASSERT_EQ(from_image.status, 0) << from_image.err;
    nlohmann::json a = report_of(from_image), b = report_of(from_folder);
    EXPECT_EQ(a["cpu"], "x86");
    ASSERT_EQ(a["machines"].size(), 4u);
    ASSERT_EQ(b["machines"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a["machines"][i]["machine"], b["machines"][i]["machine"]);
        EXPECT_EQ(a["machines"][i]["exit_status"], b["machines"][i]["exit_status"]) << a["machines"][i]["machine"];
    }
    EXPECT_TRUE(image.bytes() == before);
    // The rows run side by side; each is still the run of its machine alone.
    for (std::size_t i : {1u, 2u}) {
        const nlohmann::json& row = a["machines"][i];
        const std::string chip = row["settings"]["chip"];
        Image alone("matrix-" + chip);
        Ran single = e2e::run("--image " + quote(alone.path().string()) + " --set chip=" + chip + " --keys " +
                              a["keys"].get<std::string>() + " --start '1999-06-01 12:00:00' --report -");
        nlohmann::json r = report_of(single);
        EXPECT_EQ(row["exit_status"], single.status) << chip;
        EXPECT_EQ(row["grid"], r["results"]["grid"]) << chip;
        EXPECT_EQ(row["restore_error_seconds"], r["clock"]["error_seconds"]) << chip;
    }
}

TEST(Image, WhatCannotGoWithAnImageIsRefusedByName) {
    Image image("refused");
    const std::string img = " --image " + quote(image.path().string()) + " --keys enter";
    struct Case {
        std::string args;
        const char* names;
    };
    const Case cases[] = {
        {"--cpu host", "--cpu host"},
        {"--floppy somewhere", "--floppy"},
        {"--fault disk-full=10", "--fault disk-full=10"},
        {"--read-log " + quote(image.path().string()), "--read-log with --image"},
        {"--list-machines", "--list-machines with --image"},
    };
    for (const Case& c : cases) {
        Ran r = e2e::run(c.args + img);
        EXPECT_EQ(r.status, 64) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.names)) << c.args;
    }
    // No image, or no floppy's size: the machine does not start.
    Ran missing = e2e::run("--image " + quote((image.dir() / "none.img").string()) + " --keys enter");
    EXPECT_EQ(missing.status, 66);
    EXPECT_THAT(missing.err, HasSubstr("--image"));
    std::ofstream(image.dir() / "short.img") << "too short";
    Ran short_one = e2e::run("--image " + quote((image.dir() / "short.img").string()) + " --keys enter");
    EXPECT_EQ(short_one.status, 66);
    EXPECT_THAT(short_one.err, HasSubstr("no floppy's size"));
}

}  // namespace
