// The floppy's image booted on the simulated PC: POST, the boot sector, the
// floppy's own DOS and the test it runs, on the emulated 386.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "image/fat12.h"
#include "pc/boot.h"
#include "pc/image_boot.h"
#include "support.h"
#include "text/key_names.h"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// The date gives midnight and the rest is added to it, with no time zone applied: at(1999, 6, 1,
// 12, 0, 0) is noon on 1 June 1999.
machine::TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return machine::TrueTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

// A fresh centurio.img from the build's DOS files, in a folder of the test's own.
class ImageDisk {
public:
    ImageDisk() : dir_(fs::temp_directory_path() / ("centurio-image-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        // MTOOLS_SKIP_CHECK stops mtools from refusing a disk whose geometry it finds odd. The
        // paths stand in single quotes for the shell, so they may hold spaces but not a single
        // quote; the script's error output still shows.
        std::string command = std::string("MTOOLS_SKIP_CHECK=1 bash '") + CENTURIO_SOURCE_DIR + "/scripts/floppy.sh' --force --binaries '" +
                              CENTURIO_DOS_DIR + "' --out '" + path().string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("floppy.sh failed");
    }
    ~ImageDisk() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path() const { return dir_ / "centurio.img"; }
    // Reads the whole image from the host file at each call and looks the name up in its FAT12
    // root directory, so after a run it gives what the emulated DOS left on the disk.
    std::string file(const std::string& name) const {
        std::ifstream in(path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto f = machine::fat12_root_file(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), name);
        return f.bytes;
    }

private:
    fs::path dir_;
};

TEST(ImageBoot, WholeTestOnY2kReady) {
    ImageDisk disk;
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    machine::power_on(m, *machine::find_profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    std::string bad;
    // One Enter for each key the test will be asked for; m.keyboard.scripted marks the keys as
    // coming from this script.
    ASSERT_TRUE(machine::typist_load(m.keyboard.typist, "enter,enter,enter", &bad)) << bad;
    m.keyboard.scripted = true;
    std::string error;
    auto image = machine::FloppyImage::open(disk.path(), error);
    ASSERT_TRUE(image) << error;
    // The drive holds a pointer into the optional, so image has to outlive the boot.
    machine::FloppyDrive drive{&*image};
    machine::Session session;
    machine::ImageBoots boots = machine::boot_image_until_done(m, drive, session);
    // The debug lines and the final 25-row screen are printed before the checks, so a failed run
    // shows where it stopped.
    for (const std::string& line : boots.debug_lines) std::cerr << line << "\n";
    for (int row = 1; row <= 25; ++row) std::cerr << tm.row(row) << "\n";
    EXPECT_EQ(boots.crash, "");
    // The first boot and one restart, which the test on the floppy brings about itself.
    EXPECT_EQ(session.boots, 2);
    for (auto& r : session.runs) std::cerr << r.command_line << " -> " << r.exit_status << " " << int(r.end) << "\n";
    std::cerr << disk.file("CENTURIO.LOG");
}

}  // namespace
