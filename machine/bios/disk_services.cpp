// SPDX-License-Identifier: MIT
#include "bios/disk_services.h"

#include <array>

#include "hw/costs.h"

namespace machine {
namespace {

using namespace disk_status;

// Serves floppy calls for one drive by matching AH against a table of handlers, each of which
// reads its arguments from the register record and answers in it. The handlers end through one
// helper that records the status, so a later status call can report it. Reads, writes and verifies
// share one routine that checks the request, then moves sectors one at a time between the image
// and machine memory. The change flag is shared state: the first transfer to see it fails and
// clears it, so a retry can go through.
constexpr std::uint32_t kLastStatus = 0x441;
constexpr std::uint32_t kDmaPage = 0x10000;

// Puts the status in the drive, in the BIOS data area and in AH, and sets carry for anything but
// kOk. It overwrites AH, so a handler that returns something else there must do so after this
// call.
void finish(BiosMachine& m, FloppyDrive& d, Registers& r, std::uint8_t status) {
    d.last_status = status;
    m.memory.ram[kLastStatus] = status;
    r.set_ah(status);
    r.carry = status != kOk;
}

// The drive the call names, with a disk in it: the status when not.
std::uint8_t drive_check(const FloppyDrive& d, const Registers& r) {
    // The null test comes first because callers use d.image as soon as they get kOk.
    if (r.dl() != 0 || d.image == nullptr) return kNotReady;
    if (d.faults.not_ready) return kNotReady;
    return kOk;
}

struct Chs {
    std::uint16_t cylinder;
    std::uint8_t head;
    std::uint8_t sector;
};

Chs chs_of(const Registers& r) {
    // CL's top two bits are bits 8 and 9 of the cylinder. CH=2Ch with CL=41h gives cylinder 12Ch
    // (300) and sector 1.
    return {static_cast<std::uint16_t>(r.ch() | (r.cl() & 0xC0) << 2), r.dh(),
            static_cast<std::uint8_t>(r.cl() & 0x3F)};
}

// Read, write and verify: AL sectors from CH/CL/DH, to or from ES:BX. A
// transfer stops at the end of the track, as the controller does; AL
// gives the sectors done.
void transfer(BiosMachine& m, FloppyDrive& d, Registers& r, bool write, bool to_memory) {
    // Counted before any check, so refused requests count too.
    ++d.transfers;
    if (std::uint8_t s = drive_check(d, r)) {
        r.set_al(0);
        return finish(m, d, r, s);
    }
    if (d.changed) {
        d.changed = false;
        r.set_al(0);
        return finish(m, d, r, kChanged);
    }
    const FloppyGeometry& g = d.image->geometry();
    Chs at = chs_of(r);
    std::uint8_t count = r.al();
    // Sectors count from 1, cylinders and heads from 0. Refusing a zero count here also keeps the
    // last-byte sum below from falling before the buffer.
    if (count == 0 || at.sector == 0 || at.sector > g.sectors_per_track || at.head >= g.heads ||
        at.cylinder >= g.cylinders) {
        r.set_al(0);
        return finish(m, d, r, count == 0 ? kBadCommand : kSectorNotFound);
    }
    std::uint32_t buffer = linear(r.es, r.bx);
    // First and last byte must share a 64 KiB page. With 512-byte sectors, one sector at 1FE00h
    // ends at 1FFFFh and passes; at 1FF00h it ends at 200FFh and is refused. Verify moves no data,
    // so it skips the test.
    if ((to_memory || write) && buffer / kDmaPage != (buffer + std::uint32_t{count} * kSectorBytes - 1) / kDmaPage) {
        r.set_al(0);
        return finish(m, d, r, kDmaBoundary);
    }
    if (write && (d.faults.write_protect || d.image->read_only())) {
        r.set_al(0);
        return finish(m, d, r, kWriteProtected);
    }
    // With 2 heads and 18 sectors a track, cylinder 1, head 0, sector 1 gives (1*2+0)*18+1-1 = 36.
    std::uint32_t lba = (std::uint32_t{at.cylinder} * g.heads + at.head) * g.sectors_per_track + at.sector - 1;
    std::array<std::uint8_t, kSectorBytes> bytes{};
    std::uint8_t done = 0;
    std::uint8_t status = kOk;
    for (; done < count; ++done) {
        // From sector 17 of 18 with a count of 4, sectors 17 and 18 are done, then the loop stops
        // with AL=2 and kSectorNotFound.
        if (at.sector + done > g.sectors_per_track) {
            status = kSectorNotFound;
            break;
        }
        std::uint32_t sector = lba + done;
        // An empty bad_sector equals no number, so without that fault this never matches.
        if (d.faults.bad_sector == sector) {
            status = write ? kSectorNotFound : kBadCrc;
            break;
        }
        advance(m.clock, kServiceCallCost);
        std::uint32_t address = buffer + std::uint32_t{done} * kSectorBytes;
        if (write) {
            for (std::uint32_t i = 0; i < kSectorBytes; ++i) bytes[i] = memory_read(m, address + i);
            if (!d.image->write(sector, bytes)) {
                status = kSectorNotFound;
                break;
            }
            ++d.sectors_written;
        } else {
            if (!d.image->read(sector, bytes)) {
                status = kBadCrc;
                break;
            }
            if (to_memory)
                for (std::uint32_t i = 0; i < kSectorBytes; ++i) memory_write(m, address + i, bytes[i]);
            ++d.sectors_read;
        }
    }
    // On a failure partway, done counts the sectors finished before the failing one.
    r.set_al(done);
    finish(m, d, r, status);
}

void reset(BiosMachine& m, FloppyDrive& d, Registers& r) {
    std::uint8_t s = r.dl() == 0 && d.image != nullptr && !d.faults.not_ready ? kOk : kNotReady;
    finish(m, d, r, s);
}

// The last status, in AH; the call itself succeeds.
void status(BiosMachine& m, FloppyDrive& d, Registers& r) {
    // Saved first, because finish resets the stored status to kOk; a second status call in a row
    // therefore reports kOk.
    std::uint8_t last = d.last_status;
    finish(m, d, r, kOk);
    r.set_ah(last);
    r.carry = last != kOk;
}

void read(BiosMachine& m, FloppyDrive& d, Registers& r) { transfer(m, d, r, false, true); }
void write(BiosMachine& m, FloppyDrive& d, Registers& r) { transfer(m, d, r, true, false); }
void verify(BiosMachine& m, FloppyDrive& d, Registers& r) { transfer(m, d, r, false, false); }

void parameters(BiosMachine& m, FloppyDrive& d, Registers& r) {
    if (r.dl() != 0 || d.image == nullptr) {
        r.bx = r.cx = r.dx = 0;
        return finish(m, d, r, kBadCommand);
    }
    const FloppyGeometry& g = d.image->geometry();
    std::uint16_t last_cylinder = static_cast<std::uint16_t>(g.cylinders - 1);
    r.ax = 0;
    r.bx = g.drive_type;
    // The reverse of chs_of: last cylinder 300 (12Ch) puts 2Ch in CH and 40h in CL above the
    // sector count.
    r.cx = pair(static_cast<std::uint8_t>(last_cylinder),
                static_cast<std::uint8_t>(g.sectors_per_track | (last_cylinder >> 2 & 0xC0)));
    r.dx = pair(static_cast<std::uint8_t>(g.heads - 1), 1);
    r.es = kDisketteTableSegment;
    r.di = kDisketteTableOffset;
    finish(m, d, r, kOk);
}

// 15h: a drive with a change line (AH 02h), or none (00h) for another drive.
void drive_type(BiosMachine& m, FloppyDrive& d, Registers& r) {
    // AH=02h here is a drive type, not an error, so it is set after finish has cleared carry and
    // stored kOk.
    finish(m, d, r, kOk);
    r.set_ah(r.dl() == 0 ? 0x02 : 0x00);
}

void disk_changed(BiosMachine& m, FloppyDrive& d, Registers& r) {
    if (std::uint8_t s = drive_check(d, r)) return finish(m, d, r, s);
    bool changed = d.changed;
    // Asking clears the flag, so the next transfer will not fail with kChanged.
    d.changed = false;
    finish(m, d, r, changed ? kChanged : kOk);
}

constexpr std::array<DiskFunction, 8> kFunctions{{
    {0x00, "reset", reset},
    {0x01, "status", status},
    {0x02, "read", read},
    {0x03, "write", write},
    {0x04, "verify", verify},
    {0x08, "parameters", parameters},
    {0x15, "drive type", drive_type},
    {0x16, "disk change", disk_changed},
}};

}  // namespace

std::span<const DiskFunction> disk_functions() { return kFunctions; }

void bios_install_diskette_table(BiosMachine& m, const FloppyGeometry& g) {
    // Step rate and head unload, head load and DMA, motor-off delay, 512-byte
    // sectors, the last sector, gap, data length, format gap, fill byte,
    // head settle, motor start.
    const std::array<std::uint8_t, 11> table{0xDF, 0x02, 0x25, 0x02, g.sectors_per_track, 0x1B, 0xFF,
                                             0x54, 0xF6, 0x0F, 0x08};
    // The ROM array is indexed from kRomBase, not from address 0.
    std::uint32_t at = linear(kDisketteTableSegment, kDisketteTableOffset) - kRomBase;
    for (std::size_t i = 0; i < table.size(); ++i) m.memory.rom[at + i] = table[i];
}

void bios_int13(BiosMachine& m, FloppyDrive& d, Registers& r) {
    advance(m.clock, kServiceCallCost);
    for (const DiskFunction& f : kFunctions)
        if (f.ah == r.ah()) return f.run(m, d, r);
    // Reached when no row has this AH; the failure is recorded like any other.
    finish(m, d, r, kBadCommand);
}

}  // namespace machine
