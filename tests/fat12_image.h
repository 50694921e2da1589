// SPDX-License-Identifier: MIT
// FAT12 floppy images made byte by byte, as DOS formats them: a boot sector
// with its parameter block, two FATs, the root folder and the data area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Builds a floppy image in memory from a geometry: the constructor sizes a zeroed byte vector and
// fills in the boot sector and the two reserved FAT entries. Files are then added one at a time,
// each taking the next root folder entry, its data going into the clusters the caller picks, with
// the chain written to both FATs. Nothing checks for clusters used twice or a full root folder, so
// a test can lay out fragmented or odd disks.
struct FloppyFormat {
    std::uint32_t sectors;
    std::uint8_t per_cluster;
    std::uint16_t root_entries;
    std::uint8_t media;
    std::uint16_t fat_sectors;
};
inline constexpr FloppyFormat k144 = {2880, 1, 224, 0xF0, 9};
inline constexpr FloppyFormat k120 = {2400, 1, 224, 0xF9, 7};
inline constexpr FloppyFormat k720 = {1440, 2, 112, 0xF9, 3};

class FloppyImage {
public:
    explicit FloppyImage(const FloppyFormat& f = k144) : f_(f), bytes(std::size_t{f.sectors} * 512, 0) {
        bytes[0] = 0xEB, bytes[1] = 0x3C, bytes[2] = 0x90;
        put16(11, 512);
        bytes[13] = f.per_cluster;
        put16(14, 1);
        bytes[16] = 2;
        put16(17, f.root_entries);
        put16(19, static_cast<std::uint16_t>(f.sectors));
        bytes[21] = f.media;
        put16(22, f.fat_sectors);
        bytes[510] = 0x55, bytes[511] = 0xAA;
        // Entries 0 and 1 are reserved, so data clusters count from 2; with media F0h, entry 0
        // becomes FF0h.
        set_fat(0, 0xF00 | f.media);
        set_fat(1, 0xFFF);
    }

    // The 12-bit entry of `cluster`, in both FATs.
    void set_fat(std::uint32_t cluster, std::uint16_t value) {
        for (std::uint32_t copy = 0; copy < 2; ++copy) {
            // Two entries share three bytes, so an entry starts at one and a half times its
            // number: cluster 2 at byte 3, cluster 3 at byte 4.
            const std::size_t at = 512 + copy * f_.fat_sectors * 512 + cluster + cluster / 2;
            if (cluster & 1) {
                // An odd entry starts in the high half of its first byte; the low half belongs to
                // the even entry before it and is kept.
                bytes[at] = static_cast<std::uint8_t>((bytes[at] & 0x0F) | (value << 4));
                bytes[at + 1] = static_cast<std::uint8_t>(value >> 4);
            } else {
                bytes[at] = static_cast<std::uint8_t>(value);
                bytes[at + 1] = static_cast<std::uint8_t>((bytes[at + 1] & 0xF0) | (value >> 8 & 0x0F));
            }
        }
    }

    // A root folder entry `name11` (eleven characters, blank padded) for
    // `contents`, laid in `clusters` in that order; the entry's number.
    int add_file(const std::string& name11, const std::string& contents, const std::vector<std::uint16_t>& clusters,
                 std::uint8_t attributes = 0x20) {
        const int entry = entries_++;
        const std::size_t at = root_at() + entry * 32u;
        for (std::size_t i = 0; i < 11; ++i) bytes[at + i] = static_cast<std::uint8_t>(name11[i]);
        bytes[at + 11] = attributes;
        put16(at + 26, clusters.empty() ? 0 : clusters[0]);
        // The size is that of the whole contents, even when the clusters given hold less.
        put16(at + 28, static_cast<std::uint16_t>(contents.size()));
        put16(at + 30, static_cast<std::uint16_t>(contents.size() >> 16));
        const std::size_t cluster_bytes = 512u * f_.per_cluster;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const std::size_t from = i * cluster_bytes;
            // Bytes past the end of the contents in the last cluster stay as they were.
            for (std::size_t j = 0; j < cluster_bytes && from + j < contents.size(); ++j)
                bytes[data_at() + (clusters[i] - 2u) * cluster_bytes + j] =
                    static_cast<std::uint8_t>(contents[from + j]);
            // Clusters 2, 5, 3 give 2 -> 5, 5 -> 3 and 3 -> FFFh, the end of the chain.
            set_fat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
        }
        return entry;
    }

    std::size_t root_at() const { return 512u * (1 + 2u * f_.fat_sectors); }
    // For k720 the root folder is at 3584 and the data at 7168, so cluster 3 starts at 8192.
    std::size_t data_at() const { return root_at() + f_.root_entries * 32u; }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
    void put16(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

private:
    FloppyFormat f_;
    int entries_ = 0;

public:
    std::vector<std::uint8_t> bytes;
};

}  // namespace testing_support
