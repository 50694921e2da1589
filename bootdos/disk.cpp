// SPDX-License-Identifier: MIT
// Drive A: through INT 13h, one sector at a time (the kernel's buffers lie
// in the first 64 KiB, so no transfer crosses a DMA page), with retries
// and a disk reset between them, then the critical-error handler. FAT12,
// root directory only; the FAT is held whole and written to every copy.
#include "kernel.h"

namespace kdos {
namespace {

// Turns a position in a file into a cluster, a sector and BIOS calls, and keeps the root
// directory's entries. disk_boot must succeed first, since the rest relies on the layout it works
// out. Data and directory sectors share the one-sector buffer, written out when another sector is
// wanted or at disk_flush, while the FAT changes only in memory until disk_flush. A caller parses
// a path, finds a slot with dir_find, moves bytes with file_rw on its own copy of the entry, and
// puts that copy back with file_commit.
enum { SECTOR = 512, FAT_MAX_SECTORS = 12, TRIES = 3, DIR_PER_SECTOR = SECTOR / 32 };
enum : uint16_t { END_OF_CHAIN = 0xFFF, NO_SECTOR = 0xFFFF };

uint8_t drive;
uint16_t sectors_per_cluster, root_entries, fat_sectors, fat_copies, per_track, heads;
uint16_t fat_start, root_start, data_start, clusters;
uint32_t cluster_bytes;
uint8_t fat[FAT_MAX_SECTORS * SECTOR];
// Bit i stands for FAT sector i, so FAT_MAX_SECTORS must not exceed 16.
uint16_t fat_dirty;
uint8_t buffer[SECTOR];
// NO_SECTOR whenever the buffer's bytes cannot be relied on to be a sector's contents.
uint16_t buffer_lba = NO_SECTOR;
bool buffer_dirty;

// Returns 0 or a DOS error. With 18 sectors a track and 2 heads, sector 100 is on track 5, so
// cylinder 2, head 1, sector 11, as the BIOS counts sectors from 1.
uint16_t bios_disk(bool write, uint16_t lba, uint8_t* data) {
    uint16_t track = static_cast<uint16_t>(lba / per_track);
    uint16_t cylinder = static_cast<uint16_t>(track / heads);
    uint8_t head = static_cast<uint8_t>(track % heads);
    uint8_t sector = static_cast<uint8_t>(lba % per_track + 1);
    // Each pass is a fresh set of TRIES; a true answer from critical_error asks for another pass.
    for (;;) {
        uint8_t status = 0;
        for (int attempt = 0; attempt < TRIES; attempt++) {
            uint16_t ax = static_cast<uint16_t>((write ? 0x0300 : 0x0200) | 1);
            uint16_t bx = near(data);
            // CH takes the cylinder's low eight bits, and CL its bits 8 and 9 above the sector
            // number: cylinder 300 gives CH 2Ch and 40h in CL.
            uint16_t cx = static_cast<uint16_t>((cylinder & 0xFF) << 8 | ((cylinder >> 2) & 0xC0) | sector);
            uint16_t dx = static_cast<uint16_t>(head << 8 | drive);
            bool failed;
            asm volatile("int $0x13" : "=@ccc"(failed), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
            if (!failed) return 0;
            status = static_cast<uint8_t>(ax >> 8);
            uint16_t reset = 0;
            uint16_t rdx = drive;
            asm volatile("int $0x13" : "+a"(reset), "+d"(rdx) : : "memory", "cc");
        }
        uint16_t error = status == 0x03   ? doserr::kWriteProtected
                         : status == 0x80 ? doserr::kNotReady
                                          : doserr::kGeneralFailure;
        // Fail (and Ignore, which this DOS does not honour) fails the call as DOS does.
        if (!critical_error(write, error)) return doserr::kFailOnInt24;
    }
}

uint16_t flush_buffer() {
    if (!buffer_dirty) return 0;
    // A write failed for good (or abandoned by Abort, which does not come
    // back here) is dropped: kept, it would raise the same critical error
    // again at the next access of another sector.
    uint16_t lba = buffer_lba;
    buffer_lba = NO_SECTOR;
    buffer_dirty = false;
    uint16_t error = bios_disk(true, lba, buffer);
    // Only a write that succeeded leaves the buffer valid, so the sector can be used again without
    // a read.
    if (error == 0) buffer_lba = lba;
    return error;
}

// The sector in the buffer; a sector about to be overwritten whole is not read.
uint16_t get_sector(uint16_t lba, bool read) {
    // A hit must not read again: the buffer may hold changes the disk has not seen.
    if (buffer_lba == lba) return 0;
    uint16_t error = flush_buffer();
    if (error != 0) return error;
    // Forgotten before the read, as a failed read may leave the buffer partly overwritten. With
    // read false the caller must fill all 512 bytes, or the former sector's bytes go out under the
    // new number.
    buffer_lba = NO_SECTOR;
    if (read && (error = bios_disk(false, lba, buffer)) != 0) return error;
    buffer_lba = lba;
    return 0;
}

// Two 12-bit entries share three bytes. Cluster 4 is byte 6 and the low half of byte 7; cluster 5
// is the high half of byte 7 and byte 8.
uint16_t fat_get(uint16_t cluster) {
    uint16_t at = static_cast<uint16_t>(cluster + cluster / 2);
    uint16_t v = static_cast<uint16_t>(fat[at] | fat[at + 1] << 8);
    return cluster & 1 ? v >> 4 : v & 0xFFF;
}

// Keeps the neighbour's half of the shared byte. Nothing reaches the disk until disk_flush.
void fat_set(uint16_t cluster, uint16_t value) {
    uint16_t at = static_cast<uint16_t>(cluster + cluster / 2);
    if (cluster & 1) {
        fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value << 4));
        fat[at + 1] = static_cast<uint8_t>(value >> 4);
    } else {
        fat[at] = static_cast<uint8_t>(value);
        fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
    // An entry can straddle two sectors: cluster 341 lies in bytes 511 and 512, so bits 0 and 1
    // are both set.
    fat_dirty = static_cast<uint16_t>(fat_dirty | 1u << (at / SECTOR) | 1u << ((at + 1) / SECTOR));
}

// Cluster numbers start at 2. As disk_boot accepts at most 4084 clusters, the highest is FF5h, and
// the bad-cluster and end-of-chain marks are refused here along with 0.
bool valid_cluster(uint16_t c) { return c >= 2 && c < clusters + 2; }

uint16_t allocate_cluster() {
    for (uint16_t c = 2; c < clusters + 2; c++)
        if (fat_get(c) == 0) {
            // Marked as used at once, so the next search cannot hand out the same cluster before
            // it is linked.
            fat_set(c, END_OF_CHAIN);
            return c;
        }
    return 0;
}

// Cluster 2 is the first in the data area; the number must have passed valid_cluster or come from
// allocate_cluster.
uint16_t cluster_lba(uint16_t cluster) {
    return static_cast<uint16_t>(data_start + (cluster - 2) * sectors_per_cluster);
}

// The cluster holding the file's index-th cluster, growing the chain when
// asked; 0 past the end (or the disk full).
uint16_t cluster_at(FileState* f, uint16_t index, bool extend) {
    if (f->entry.cluster == 0) {
        if (!extend) return 0;
        uint16_t c = allocate_cluster();
        if (c == 0) return 0;
        f->entry.cluster = c;
        f->entry_dirty = true;
        f->cursor_cluster = 0;
    }
    uint16_t i = 0, c = f->entry.cluster;
    // The chain links forward only, so the cursor helps when it is at or before the index;
    // otherwise the walk starts at the first cluster. Sequential access thus takes at most one
    // step a call.
    if (f->cursor_cluster != 0 && f->cursor_index <= index) {
        i = f->cursor_index;
        c = f->cursor_cluster;
    }
    while (i < index) {
        uint16_t next = fat_get(c);
        if (!valid_cluster(next)) {
            // Only a proper end mark may be extended. A free, reserved or bad entry in mid-chain
            // gives 0 even when writing.
            if (!extend || next < 0xFF8) return 0;
            next = allocate_cluster();
            if (next == 0) return 0;
            fat_set(c, next);
        }
        c = next;
        i++;
    }
    f->cursor_index = index;
    f->cursor_cluster = c;
    return c;
}

}  // namespace

bool disk_boot(uint8_t boot_drive) {
    drive = boot_drive;
    // Provisional geometry: sector 0 maps to cylinder 0, head 0, sector 1 whatever the values, but
    // bios_disk divides by both, so they must not be 0.
    per_track = 18;
    heads = 2;
    if (bios_disk(false, 0, buffer) != 0) return false;
    auto word = [](int at) { return static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8); };
    // Sectors per cluster, sectors per track and heads are divisors later on, so a zero in them is
    // refused here.
    if (word(11) != SECTOR || buffer[13] == 0 || buffer[16] == 0 || word(24) == 0 || word(26) == 0) return false;
    sectors_per_cluster = buffer[13];
    fat_copies = buffer[16];
    root_entries = word(17);
    // The 16-bit total is 0 when the count is kept in the 32-bit field instead.
    uint32_t total = word(19) != 0 ? word(19) : static_cast<uint32_t>(word(32)) | static_cast<uint32_t>(word(34)) << 16;
    fat_sectors = word(22);
    per_track = word(24);
    heads = word(26);
    if (fat_sectors > FAT_MAX_SECTORS) return false;
    fat_start = word(14);
    // On a 1.44 MB floppy with its FAT at sector 1, two copies of 9 sectors put the root at 19;
    // 224 entries fill 14 sectors, so data starts at 33 and 2880 - 33 leaves 2847 clusters.
    root_start = static_cast<uint16_t>(fat_start + fat_copies * fat_sectors);
    data_start = static_cast<uint16_t>(root_start + (root_entries + DIR_PER_SECTOR - 1) / DIR_PER_SECTOR);
    clusters = static_cast<uint16_t>((total - data_start) / sectors_per_cluster);
    cluster_bytes = static_cast<uint32_t>(sectors_per_cluster) * SECTOR;
    // From 4085 clusters up a volume is FAT16, whose entries fat_get could not unpack.
    if (clusters >= 4085 || (clusters + 2) * 3 / 2 > fat_sectors * SECTOR) return false;
    for (uint16_t i = 0; i < fat_sectors; i++)
        if (bios_disk(false, static_cast<uint16_t>(fat_start + i), fat + i * SECTOR) != 0) return false;
    return true;
}

// The buffer goes out before the FAT. file_delete and file_create rely on this: the changed entry
// is on the disk before the clusters it gave up are marked free there. An error stops the loop,
// and later sectors keep their dirty bits for the next flush.
uint16_t disk_flush() {
    uint16_t error = flush_buffer();
    if (error != 0) return error;
    for (uint16_t i = 0; i < fat_sectors; i++) {
        if (!(fat_dirty & 1u << i)) continue;
        fat_dirty = static_cast<uint16_t>(fat_dirty & ~(1u << i));  // as the buffer: a failed write is dropped
        for (uint16_t copy = 0; copy < fat_copies; copy++)
            if ((error =
                     bios_disk(true, static_cast<uint16_t>(fat_start + copy * fat_sectors + i), fat + i * SECTOR)) != 0)
                return error;
    }
    return 0;
}

// Makes the blank-padded, upper-case form the directory holds: "a:\readme.text" becomes "README
// TEX". Returns 0 or a DOS error.
uint16_t parse_path(const char* path, char* name11) {
    for (int i = 0; i < NAME_SIZE; i++) name11[i] = ' ';
    if (path[0] != '\0' && path[1] == ':') {
        if (upper(path[0]) != 'A') return doserr::kPathNotFound;
        path += 2;
    }
    if (*path == '\\' || *path == '/') path++;
    int i = 0, limit = 8, at = 0;
    for (; *path != '\0'; path++) {
        char c = upper(*path);
        if (c == '\\' || c == '/') return doserr::kPathNotFound;
        if (c == '.') {
            // A second dot is refused; the first moved on to the extension's three places.
            if (at >= 8) return doserr::kFileNotFound;
            at = 8;
            i = 8;
            limit = 11;
            continue;
        }
        if (static_cast<uint8_t>(c) <= ' ' || c == '"' || c == '*' || c == '+' || c == ',' || c == ':' || c == ';' ||
            c == '<' || c == '=' || c == '>' || c == '?' || c == '[' || c == ']' || c == '|')
            return doserr::kFileNotFound;
        if (i < limit) name11[i++] = c;  // DOS cuts a long name or extension
    }
    // Catches an empty path and one such as ".txt", which has no name before the dot.
    return name11[0] == ' ' ? doserr::kFileNotFound : 0;
}

// Slot 35 is entry 3 of the root's third sector, at byte 96.
uint16_t dir_read(int slot, DirEntry* entry) {
    uint16_t error = get_sector(static_cast<uint16_t>(root_start + slot / DIR_PER_SECTOR), true);
    if (error != 0) return error;
    const uint8_t* from = buffer + (slot % DIR_PER_SECTOR) * 32;
    uint8_t* to = reinterpret_cast<uint8_t*>(entry);
    for (int i = 0; i < 32; i++) to[i] = from[i];
    return 0;
}

// The sector is read first because 15 other entries share it. The change stays in the buffer until
// a flush.
uint16_t dir_write(int slot, const DirEntry* entry) {
    uint16_t error = get_sector(static_cast<uint16_t>(root_start + slot / DIR_PER_SECTOR), true);
    if (error != 0) return error;
    uint8_t* to = buffer + (slot % DIR_PER_SECTOR) * 32;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(entry);
    for (int i = 0; i < 32; i++) to[i] = from[i];
    buffer_dirty = true;
    return 0;
}

// Finds the first file at or after slot; to go on, pass the returned slot plus 1. A read error
// gives -1 just as the end does.
int dir_next(int slot, DirEntry* entry) {
    for (; slot < root_entries; slot++) {
        if (dir_read(slot, entry) != 0) return -1;
        uint8_t first = static_cast<uint8_t>(entry->name[0]);
        // A first byte of 0 marks a slot never used, with none in use after it.
        if (first == 0) return -1;
        if (first == 0xE5 || (entry->attribute & (ATTR_VOLUME | ATTR_DIRECTORY))) continue;
        return slot;
    }
    return -1;
}

int dir_find(const char* name11, DirEntry* entry) {
    for (int slot = dir_next(0, entry); slot >= 0; slot = dir_next(slot + 1, entry)) {
        int i = 0;
        while (i < NAME_SIZE && entry->name[i] == name11[i]) i++;
        if (i == NAME_SIZE) return slot;
    }
    return -1;
}

// A deleted slot serves as well as one never used. A full root and a read error both give -1.
int dir_free_slot() {
    DirEntry entry;
    for (int slot = 0; slot < root_entries; slot++) {
        if (dir_read(slot, &entry) != 0) return -1;
        uint8_t first = static_cast<uint8_t>(entry.name[0]);
        if (first == 0 || first == 0xE5) return slot;
    }
    return -1;
}

uint32_t free_bytes() {
    uint32_t n = 0;
    for (uint16_t c = 2; c < clusters + 2; c++)
        if (fat_get(c) == 0) n++;
    return n * cluster_bytes;
}

// Takes 0, an empty file's cluster, and does nothing. The link is read before it is cleared, and
// guard bounds the walk by the number of clusters.
uint16_t fat_free_chain(uint16_t cluster) {
    for (uint16_t guard = 0; valid_cluster(cluster) && guard < clusters; guard++) {
        uint16_t next = fat_get(cluster);
        fat_set(cluster, 0);
        cluster = next;
    }
    return 0;
}

// Moves up to count bytes a sector at a time. From position 700, 1000 bytes go as 324, 512 and
// 164. On an error, done still tells how many bytes were moved before it.
uint16_t file_rw(bool write, FileState* f, uint32_t position, uint16_t seg, uint16_t off, uint16_t count,
                 uint16_t* done) {
    *done = 0;
    if (!write) {
        if (position >= f->entry.size) return 0;
        // Cannot wrap, as the position is below the size here: 500 bytes asked at 900 of 1000
        // become 100.
        if (f->entry.size - position < count) count = static_cast<uint16_t>(f->entry.size - position);
    }
    // Moves all but the low four bits of the offset into the segment, so adding a sector's length
    // cannot wrap it: 1234:FFF8 becomes 2233:0008.
    seg = static_cast<uint16_t>(seg + (off >> 4));
    off &= 0x0F;
    while (*done < count) {
        uint16_t cluster = cluster_at(f, static_cast<uint16_t>(position / cluster_bytes), write);
        if (cluster == 0) break;  // the disk is full: a short write, as DOS gives
        uint32_t in_cluster = position % cluster_bytes;
        uint16_t lba = static_cast<uint16_t>(cluster_lba(cluster) + in_cluster / SECTOR);
        uint16_t at = static_cast<uint16_t>(in_cluster % SECTOR);
        uint16_t n = static_cast<uint16_t>(SECTOR - at);
        if (n > count - *done) n = static_cast<uint16_t>(count - *done);
        // Only a write that covers the sector may skip reading it; any other must keep the bytes
        // around it.
        bool whole = write && at == 0 && n == SECTOR;
        uint16_t error = get_sector(lba, !whole);
        if (error != 0) return error;
        if (write) {
            far_copy(kernel_segment, static_cast<uint16_t>(near(buffer) + at), seg, off, n);
            buffer_dirty = true;
        } else {
            far_copy(seg, off, kernel_segment, static_cast<uint16_t>(near(buffer) + at), n);
        }
        position += n;
        *done = static_cast<uint16_t>(*done + n);
        off = static_cast<uint16_t>(off + n);
        seg = static_cast<uint16_t>(seg + (off >> 4));
        off &= 0x0F;
        if (write && position > f->entry.size) {
            f->entry.size = position;
            f->entry_dirty = true;
        }
    }
    // Set even when the file did not grow, so that file_commit renews the date, time and archive
    // bit.
    if (write) f->entry_dirty = true;
    return 0;
}

uint16_t file_truncate(FileState* f, uint32_t size) {
    f->entry_dirty = true;
    // The cursor may point into the clusters about to be freed.
    f->cursor_cluster = 0;
    if (size > f->entry.size) {
        if (cluster_at(f, static_cast<uint16_t>((size - 1) / cluster_bytes), true) == 0) return doserr::kGeneralFailure;
        f->entry.size = size;
        return 0;
    }
    // Rounds up: with 512-byte clusters, 1025 bytes keep 3.
    uint16_t keep = static_cast<uint16_t>((size + cluster_bytes - 1) / cluster_bytes);
    if (keep == 0) {
        fat_free_chain(f->entry.cluster);
        f->entry.cluster = 0;
    } else {
        uint16_t last = cluster_at(f, static_cast<uint16_t>(keep - 1), false);
        if (last != 0) {
            // The tail is freed before the end mark is set, since that mark overwrites the only
            // link to it.
            fat_free_chain(fat_get(last));
            fat_set(last, END_OF_CHAIN);
        }
    }
    f->entry.size = size;
    f->cursor_cluster = 0;
    return 0;
}

uint16_t file_commit(FileState* f) {
    if (f->entry_dirty) {
        // The clusters and the FAT reach the disk before the entry that
        // points at them: a cut between the two leaves lost clusters, never
        // an entry on clusters the FAT calls free.
        uint16_t flushed = disk_flush();
        // The entry stays dirty, so a later commit tries again.
        if (flushed != 0) return flushed;
        f->entry.date = fat_date();
        f->entry.time = fat_time();
        f->entry.attribute |= ATTR_ARCHIVE;
        uint16_t error = dir_write(f->slot, &f->entry);
        if (error != 0) return error;
        f->entry_dirty = false;
    }
    return disk_flush();
}

uint16_t file_delete(const char* name11) {
    DirEntry entry;
    int slot = dir_find(name11, &entry);
    if (slot < 0) return doserr::kFileNotFound;
    if (entry.attribute & (ATTR_READ_ONLY | ATTR_SYSTEM | ATTR_HIDDEN)) return doserr::kAccessDenied;
    fat_free_chain(entry.cluster);
    entry.name[0] = static_cast<char>(0xE5);
    uint16_t error = dir_write(slot, &entry);
    return error != 0 ? error : disk_flush();
}

uint16_t file_rename(const char* from11, const char* to11) {
    DirEntry entry;
    // Also refuses a file's own name as the new one. This search must come first, since the one
    // for the old name fills entry with what is then written back.
    if (dir_find(to11, &entry) >= 0) return doserr::kAccessDenied;
    int slot = dir_find(from11, &entry);
    if (slot < 0) return doserr::kFileNotFound;
    for (int i = 0; i < NAME_SIZE; i++) entry.name[i] = to11[i];
    uint16_t error = dir_write(slot, &entry);
    return error != 0 ? error : disk_flush();
}

}  // namespace kdos
