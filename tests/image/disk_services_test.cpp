// SPDX-License-Identifier: MIT
// INT 13h on a floppy image: CHS to the image's sectors, the transfer
// buffer in the machine's memory, the status codes a DOS acts on, and the
// writes going to the file in place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "bios/disk_services.h"
#include "text/floppy_fault.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using machine::FloppyDrive;
using machine::FloppyImage;
using machine::Registers;
namespace status = machine::disk_status;

// An image file whose every sector holds its own number in each byte pair.
class ImageFile {
public:
    // The default is 80 * 2 * 18 * 512 bytes. The name is made of the process id and the size, so
    // two images of one size alive at once in a test would share a file, and the first destroyed
    // would remove it from under the other.
    explicit ImageFile(std::uintmax_t bytes = 1'474'560)
        : path_(fs::temp_directory_path() /
                ("centurio-disk-" + std::to_string(::getpid()) + "-" + std::to_string(bytes) + ".img")) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        // Each step writes one 16-bit word, low byte first: offsets 1024 to 1535 belong to sector
        // 2 and hold 02 00 over and over. Sixteen bits are enough, as the largest disk here ends
        // at sector 2879.
        for (std::uintmax_t at = 0; at < bytes; at += 2) {
            auto sector = static_cast<std::uint16_t>(at / 512);
            out.put(static_cast<char>(sector)).put(static_cast<char>(sector >> 8));
        }
    }
    // The error_code form of remove reports by value, so a failed removal cannot throw out of the
    // destructor.
    ~ImageFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Opens the file anew on every call, so it sees what has reached the file itself and not the
    // image object's view of it. The buffer starts as zeros, so an offset past the end reads as 0.
    std::uint16_t word_at(std::uintmax_t offset) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        unsigned char b[2]{};
        in.read(reinterpret_cast<char*>(b), 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

private:
    fs::path path_;
};

// A drive A: with a 1.44 MB image in it and a machine to call from. The members are destroyed in
// reverse order, so the image goes before its file is removed. The drive points into this object's
// own image member, so a Disk has to stay where it was built.
struct Disk {
    ImageFile file;
    std::optional<FloppyImage> image;
    FloppyDrive drive;
    testing_support::TestMachine tm;
    Disk() {
        std::string error;
        image = FloppyImage::open(file.path(), error);
        if (!image) throw std::runtime_error(error);
        drive.image = &*image;
    }
    // AH is the function and AL the sector count; CH is the cylinder, CL the sector from 1, DH the
    // head and DL the drive. The default buffer 1000:0000 is linear address 10000h, where the
    // tests look for the data. The registers are fresh for each call, so only the machine and the
    // drive carry state from one call to the next.
    Registers call(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0, std::uint16_t es = 0x1000,
                   std::uint16_t bx = 0) {
        Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        r.es = es;
        r.bx = bx;
        machine::bios_int13(tm.pc(), drive, r);
        return r;
    }
    // Takes a linear address, not a segment and offset. The cast only lets a const method reach
    // pc(); nothing is written through it.
    std::uint16_t memory_word(std::uint32_t at) const {
        auto& ram = const_cast<testing_support::TestMachine&>(tm).pc().memory.ram;
        return static_cast<std::uint16_t>(ram[at] | ram[at + 1] << 8);
    }
};

TEST(DiskServices, GeometryFromTheImagesSize) {
    // The first three fields multiply out to the size, as in 80 * 2 * 15 * 512 = 1,228,800; the
    // fourth is the drive type that function 08h gives in BL.
    EXPECT_EQ(machine::geometry_of_size(1'474'560), (machine::FloppyGeometry{80, 2, 18, 4}));
    EXPECT_EQ(machine::geometry_of_size(1'228'800), (machine::FloppyGeometry{80, 2, 15, 2}));
    EXPECT_EQ(machine::geometry_of_size(737'280), (machine::FloppyGeometry{80, 2, 9, 3}));
    // The size has to match exactly: one byte either side of 1.44 MB is refused, and so is
    // 368,640, a whole number of sectors.
    for (std::uintmax_t bytes : {0ull, 1'474'559ull, 1'474'561ull, 368'640ull})
        EXPECT_FALSE(machine::geometry_of_size(bytes)) << bytes;
    ImageFile odd(1'474'560 - 512);
    std::string error;
    EXPECT_FALSE(FloppyImage::open(odd.path(), error));
    EXPECT_NE(error.find("no floppy's size"), std::string::npos) << error;
}

// Cylinder 1, head 1, sector 18 of a 1.44 MB disk is sector (1*2+1)*18+17 = 71.
TEST(DiskServices, ReadsTheSectorsChsNamesIntoEsBx) {
    Disk d;
    // CX 0111h is cylinder 1, sector 17, and DX 0100h is head 1, drive A:. The first sector is
    // (1*2+1)*18+16 = 70, and the second is the last of its track.
    Registers r = d.call(0x0202, 0x0111, 0x0100);  // two sectors from C1 H1 S17
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0x0002);
    EXPECT_EQ(d.memory_word(0x10000), 70);
    EXPECT_EQ(d.memory_word(0x10000 + 512), 71);
    // 441h is 0040:0041, where the BIOS keeps the status of the last diskette operation.
    EXPECT_EQ(d.tm.pc().memory.ram[0x441], status::kOk);
    // Cylinder 79 through CL's top bits: the last sector of the disk, 2879.
    r = d.call(0x0201, 0x4F12, 0x0100);
    EXPECT_FALSE(r.carry);
    // CH 4Fh is cylinder 79 and CL 12h is sector 18, so the sector is (79*2+1)*18+17 = 2879.
    EXPECT_EQ(d.memory_word(0x10000), 2879);
}

TEST(DiskServices, WritesGoToTheFileInPlaceAndVerifyLeavesMemoryAlone) {
    Disk d;
    auto& ram = d.tm.pc().memory.ram;
    // A5A5h is no sector's number on this disk, so finding it in the file proves that the write
    // came from this buffer.
    for (int i = 0; i < 512; ++i) ram[0x10000 + static_cast<std::size_t>(i)] = 0xA5;
    Registers r = d.call(0x0301, 0x0005, 0x0000);  // C0 H0 S5: sector 4
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(d.file.word_at(4 * 512), 0xA5A5);
    EXPECT_EQ(d.file.word_at(5 * 512), 5);  // the next sector untouched
    // Sector 5 begins with the byte 5, so a verify that stored what it read would change this
    // zero.
    ram[0x10000] = 0;
    r = d.call(0x0401, 0x0006, 0x0000);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(ram[0x10000], 0);
}

struct Refused {
    const char* what;
    std::uint16_t ax, cx, dx;
    std::uint8_t status;
    // The count expected in AL. Three sectors from sector 17 move 17 and 18 before 19 is refused,
    // hence 2; the unknown function gives back the 1 it was called with.
    std::uint8_t transferred;
};

TEST(DiskServices, BadRequestsAreRefusedWithTheirStatus) {
    const Refused cases[] = {
        {"sector 0", 0x0201, 0x0000, 0x0000, status::kSectorNotFound, 0},
        {"sector 19 of 18", 0x0201, 0x0013, 0x0000, status::kSectorNotFound, 0},
        {"head 2", 0x0201, 0x0001, 0x0200, status::kSectorNotFound, 0},
        {"cylinder 80", 0x0201, 0x5001, 0x0000, status::kSectorNotFound, 0},
        {"no sectors", 0x0200, 0x0001, 0x0000, status::kBadCommand, 0},
        {"past the track's end", 0x0203, 0x0011, 0x0000, status::kSectorNotFound, 2},
        {"drive B:", 0x0201, 0x0001, 0x0001, status::kNotReady, 0},
        {"an unknown function", 0x0501, 0x0001, 0x0000, status::kBadCommand, 1},
    };
    for (const Refused& c : cases) {
        // A new disk for each case, so the status read back by 01h can only come from this case's
        // call.
        Disk d;
        Registers r = d.call(c.ax, c.cx, c.dx);
        EXPECT_TRUE(r.carry) << c.what;
        EXPECT_EQ(r.ah(), c.status) << c.what;
        EXPECT_EQ(r.al(), c.transferred) << c.what;
        // 01h gives the last status back, and the carry with it.
        Registers last = d.call(0x0100);
        EXPECT_EQ(last.ah(), c.status) << c.what;
        EXPECT_TRUE(last.carry) << c.what;
    }
    // A buffer that crosses a 64 KiB page cannot be one DMA transfer.
    Disk d;
    // 1000:FE00 is 1FE00h, and 1024 bytes from there run past 20000h. From FC00h they end exactly
    // at that boundary, which is allowed.
    Registers r = d.call(0x0202, 0x0001, 0x0000, 0x1000, 0xFE00);
    EXPECT_EQ(r.ah(), status::kDmaBoundary);
    EXPECT_EQ(d.call(0x0202, 0x0001, 0x0000, 0x1000, 0xFC00).ah(), status::kOk);
}

TEST(DiskServices, FaultsAndTheChangeLine) {
    {
        Disk d;
        d.drive.faults.write_protect = true;
        Registers r = d.call(0x0301, 0x0001);
        EXPECT_EQ(r.ah(), status::kWriteProtected);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(d.file.word_at(0), 0);
        EXPECT_FALSE(d.call(0x0201, 0x0001).carry);  // reads still work
    }
    {
        Disk d;
        // The fault counts sectors from 0 across the whole disk, so 3 is cylinder 0, head 0,
        // sector 4. A read that reaches it gives a CRC error and AL counts the sectors before it,
        // while a write to it gives sector not found.
        d.drive.faults.bad_sector = 3;
        EXPECT_EQ(d.call(0x0201, 0x0003).ah(), status::kOk);  // sector 2
        Registers r = d.call(0x0202, 0x0003);                 // 2 and then 3
        EXPECT_EQ(r.ah(), status::kBadCrc);
        EXPECT_EQ(r.al(), 1);
        EXPECT_EQ(d.call(0x0301, 0x0004).ah(), status::kSectorNotFound);
    }
    {
        Disk d;
        d.drive.faults.not_ready = true;
        EXPECT_EQ(d.call(0x0201, 0x0001).ah(), status::kNotReady);
        // Reset and the change-line query fail as well, not just transfers.
        EXPECT_EQ(d.call(0x0000).ah(), status::kNotReady);
        EXPECT_EQ(d.call(0x1600).ah(), status::kNotReady);
    }
    {
        Disk d;
        d.drive.changed = true;
        EXPECT_EQ(d.call(0x1600).ah(), status::kChanged);
        EXPECT_EQ(d.call(0x1600).ah(), status::kOk);  // read once, the line is clear
        // The transfer that reports the change moves on no further, but it clears the line, so the
        // same call made again succeeds.
        d.drive.changed = true;
        EXPECT_EQ(d.call(0x0201, 0x0001).ah(), status::kChanged);  // a transfer reports it first
        EXPECT_EQ(d.call(0x0201, 0x0001).ah(), status::kOk);
    }
}

TEST(DiskServices, ParametersAndDriveTypeByFormat) {
    struct Format {
        std::uintmax_t bytes;
        std::uint8_t type, sectors;
    };
    for (Format f : {Format{1'474'560, 4, 18}, Format{1'228'800, 2, 15}, Format{737'280, 3, 9}}) {
        ImageFile file(f.bytes);
        std::string error;
        auto image = FloppyImage::open(file.path(), error);
        ASSERT_TRUE(image) << error;
        FloppyDrive drive{&*image};
        testing_support::TestMachine tm;
        Registers r;
        r.ax = 0x0800;
        machine::bios_int13(tm.pc(), drive, r);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.bl(), f.type);
        // The highest cylinder number, not the number of cylinders.
        EXPECT_EQ(r.ch(), 79);
        EXPECT_EQ(r.cl(), f.sectors);
        EXPECT_EQ(r.dx, 0x0101);  // last head 1, one drive
        EXPECT_EQ(r.es, machine::kDisketteTableSegment);
        EXPECT_EQ(r.di, machine::kDisketteTableOffset);
        r.ax = 0x1500;
        // The registers are reused, and 08h left 0101h in DX, which would ask about drive B: here.
        r.dx = 0x0000;
        machine::bios_int13(tm.pc(), drive, r);
        EXPECT_EQ(r.ah(), 0x02);  // a drive with a change line
        r.ax = 0x1500;
        r.dx = 0x0001;
        machine::bios_int13(tm.pc(), drive, r);
        EXPECT_EQ(r.ah(), 0x00);  // no drive B:
    }
}

TEST(DiskServices, AFileThatCannotBeWrittenIsAWriteProtectedDisk) {
    // Root is not held back by permission bits, so the image would open for writing and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    ImageFile file;
    fs::permissions(file.path(), fs::perms::owner_read);
    std::string error;
    auto image = FloppyImage::open(file.path(), error);
    ASSERT_TRUE(image) << error;
    // Opening falls back to reading only instead of failing, and the write below is refused with
    // no fault set on the drive.
    EXPECT_TRUE(image->read_only());
    FloppyDrive drive{&*image};
    testing_support::TestMachine tm;
    Registers r;
    r.ax = 0x0301;
    r.cx = 0x0001;
    machine::bios_int13(tm.pc(), drive, r);
    EXPECT_EQ(r.ah(), status::kWriteProtected);
}

}  // namespace

namespace {

TEST(DiskServices, TheImagesFaultsAsTheFaultOptionReadsThem) {
    std::string error;
    auto last = machine::parse_floppy_fault("bad-sector=2879", &error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(last->bad_sector, 2879u);
    EXPECT_FALSE(machine::parse_floppy_fault("bad-sector=2880", &error));  // past a 1.44 MB disk
    EXPECT_NE(error.find("0 to 2879"), std::string::npos) << error;
    // An empty, negative or non-numeric sector is refused, and so is a value given to a fault that
    // takes none.
    for (const char* bad : {"bad-sector=", "bad-sector=-1", "bad-sector=x", "not-ready=1"})
        EXPECT_FALSE(machine::parse_floppy_fault(bad, &error)) << bad;
    EXPECT_TRUE(machine::parse_floppy_fault("not-ready", &error)->not_ready);
    EXPECT_TRUE(machine::parse_floppy_fault("disk-change", &error)->disk_change);
}

}  // namespace
