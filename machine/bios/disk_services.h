// SPDX-License-Identifier: MIT
// INT 13h for drive A: on a floppy image, as a PC/AT BIOS serves it: a
// table of named functions over the register record, the transfer buffer
// reached through the machine's memory. The last status is kept at
// 0040:0041 as a BIOS keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bios/bios.h"
#include "hw/floppy_image.h"
#include "hw/registers.h"

namespace machine {

// Status codes in AH after a call.
namespace disk_status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kBadCommand = 0x01;
inline constexpr std::uint8_t kWriteProtected = 0x03;
inline constexpr std::uint8_t kSectorNotFound = 0x04;
inline constexpr std::uint8_t kChanged = 0x06;
inline constexpr std::uint8_t kDmaBoundary = 0x09;
inline constexpr std::uint8_t kBadCrc = 0x10;
inline constexpr std::uint8_t kNotReady = 0x80;
}  // namespace disk_status

// What goes wrong with the disk, set from outside (the user's --fault).
struct DiskFaults {
    bool write_protect = false;
    bool not_ready = false;
    std::optional<std::uint32_t> bad_sector{};  // by its number from 0
    // The change line raised once, as the test's program starts.
    bool change_when_test_starts = false;
};

// Drive A: with its disk in.
struct FloppyDrive {
    FloppyImage* image = nullptr;
    DiskFaults faults{};
    // The drive's change line: set by a disk put in, cleared by a reset or
    // a successful access.
    bool changed = false;
    std::uint8_t last_status = disk_status::kOk;
    int transfers = 0;  // reads, writes and verifies asked for, done or not
    std::uint32_t sectors_read = 0;
    std::uint32_t sectors_written = 0;
};

// Where the diskette parameter table lies (INT 1Eh's vector and 08h's ES:DI).
inline constexpr std::uint16_t kDisketteTableSegment = 0xF000;
inline constexpr std::uint16_t kDisketteTableOffset = 0xEFC7;
// Writes the table into the ROM for the drive's format.
void bios_install_diskette_table(BiosMachine& m, const FloppyGeometry& g);

struct DiskFunction {
    std::uint8_t ah;
    const char* name;
    void (*run)(BiosMachine& m, FloppyDrive& d, Registers& r);
};
std::span<const DiskFunction> disk_functions();

void bios_int13(BiosMachine& m, FloppyDrive& d, Registers& r);

}  // namespace machine
