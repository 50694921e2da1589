// SPDX-License-Identifier: MIT
#include "image/fat12.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace machine {
namespace {

// Finds files in the root directory of a FAT12 floppy image held in memory. Both public functions
// first have the boot sector's parameter block turned into byte offsets and a cluster count, and
// give up with its error when the numbers do not fit the image. Once it has passed, the FATs, root
// directory and data clusters are known to lie inside the image, so the directory walks index it
// without further tests. Reading a file then follows its cluster chain through the first FAT,
// checking each cluster number before use. No state is kept between calls.
constexpr std::size_t kEntrySize = 32;
// Above this a FAT12 table cannot number its clusters.
constexpr std::uint32_t kMaxClusters = 4084;

// Little-endian, with no bounds check: the caller must know that at + 1 lies inside the span.
// Bytes 40 0B give 0x0B40, which is 2880.
std::uint32_t word(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t dword(std::span<const std::uint8_t> b, std::size_t at) { return word(b, at) | word(b, at + 2) << 16; }

// The parameter block's numbers, each checked to lie inside the image.
struct Layout {
    // Offsets and sizes here are in bytes, while the boot sector counts in sectors.
    std::uint32_t sector = 0;
    std::uint32_t cluster_bytes = 0;
    std::uint32_t fat_at = 0;
    std::uint32_t fat_bytes = 0;
    std::uint32_t root_at = 0;
    std::uint32_t root_entries = 0;
    std::uint32_t data_at = 0;
    std::uint32_t clusters = 0;
};

// Clearing the lowest set bit leaves zero only for a power of two; zero itself is refused, so
// later divisions by these numbers are sound.
bool power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::optional<Layout> layout_of(std::span<const std::uint8_t> image, std::string* error) {
    // Covers every fixed offset read below, the furthest being the four bytes at 32.
    if (image.size() < 512) {
        *error = std::string("too small for a floppy image (") + std::to_string(image.size()) + " bytes)";
        return std::nullopt;
    }
    Layout l;
    l.sector = word(image, 11);
    const std::uint32_t per_cluster = image[13], reserved = word(image, 14), fats = image[16];
    l.root_entries = word(image, 17);
    std::uint32_t sectors = word(image, 19);
    // The 16-bit sector count is zero when the disk's count is kept in the 32-bit field instead.
    if (sectors == 0) sectors = dword(image, 32);
    const std::uint32_t fat_sectors = word(image, 22);
    if (l.sector < 128 || l.sector > 4096 || !power_of_two(l.sector) || !power_of_two(per_cluster) || reserved == 0 ||
        fats == 0 || fats > 2 || fat_sectors == 0 || l.root_entries == 0 || sectors == 0) {
        *error = "its boot sector holds no FAT12 parameter block";
        return std::nullopt;
    }
    // 64-bit sums: a parameter block's numbers can add up past 32 bits.
    const std::uint64_t total = std::uint64_t{sectors} * l.sector;
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, or 14 sectors of 512.
    // With 1 reserved sector and two FATs of 9, the data starts at sector 33.
    const std::uint64_t root_sectors = (std::uint64_t{l.root_entries} * kEntrySize + l.sector - 1) / l.sector;
    const std::uint64_t data_sector = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
    // Strict on the second test so that at least one data sector remains and the subtraction for
    // the cluster count cannot wrap.
    if (total > image.size() || data_sector >= sectors) {
        *error = std::string("its parameter block describes a disk larger than the image's ") +
                 std::to_string(image.size()) + " bytes";
        return std::nullopt;
    }
    l.cluster_bytes = per_cluster * l.sector;
    l.fat_at = reserved * l.sector;
    l.fat_bytes = fat_sectors * l.sector;
    l.root_at = static_cast<std::uint32_t>((reserved + std::uint64_t{fats} * fat_sectors) * l.sector);
    l.data_at = static_cast<std::uint32_t>(data_sector * l.sector);
    // Rounded down, so a partial cluster at the end of the disk is not counted and every counted
    // cluster lies wholly inside the image.
    l.clusters = static_cast<std::uint32_t>((sectors - data_sector) / per_cluster);
    if (l.clusters > kMaxClusters) {
        *error = "its parameter block describes a FAT16 or larger disk, not a floppy's FAT12";
        return std::nullopt;
    }
    return l;
}

// The FAT's entry for a cluster; 0xFFF (end) where the table is too short.
std::uint32_t next_cluster(std::span<const std::uint8_t> image, const Layout& l, std::uint32_t cluster) {
    // Entries are 12 bits, two to every three bytes. Cluster 4 starts at byte 6 and takes the low
    // 12 bits of the pair; cluster 5 starts at byte 7 and takes the high 12.
    const std::uint32_t at = cluster + cluster / 2;
    // 0xFFF is above any cluster number a layout can have, so the caller's range check stops there
    // if it still needs bytes.
    if (at + 1 >= l.fat_bytes) return 0xFFF;
    const std::uint32_t pair = word(image, l.fat_at + at);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

// "CENTURIO.LOG" as the directory holds it: eleven characters, blank padded.
std::optional<std::string> entry_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // A name without a dot has an empty extension and passes: "readme" becomes README and five
    // blanks.
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    std::string padded(11, ' ');
    for (std::size_t i = 0; i < base.size(); ++i)
        padded[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
    for (std::size_t i = 0; i < ext.size(); ++i)
        padded[8 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i])));
    return padded;
}

}  // namespace

std::vector<std::string> fat12_root_names(std::span<const std::uint8_t> image, std::string* error) {
    std::vector<std::string> names;
    std::optional<Layout> l = layout_of(image, error);
    if (!l) return names;
    for (std::uint32_t i = 0; i < l->root_entries; ++i) {
        const std::size_t at = l->root_at + std::size_t{i} * kEntrySize;
        const std::uint8_t first = image[at], attributes = image[at + 11];
        // A zero first byte marks the end of the used entries; what follows is not looked at.
        if (first == 0x00) break;
        // Bit 0x08 is the volume label and 0x10 a folder. Long-name pieces carry attribute 0x0F,
        // so the 0x08 bit catches them too.
        if (first == 0xE5 || (attributes & 0x18) != 0) continue;
        std::string base(reinterpret_cast<const char*>(&image[at]), 8),
            ext(reinterpret_cast<const char*>(&image[at + 8]), 3);
        // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased.
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        if (base.empty()) continue;
        names.push_back(ext.empty() ? base : base + "." + ext);
    }
    return names;
}

ImageFile fat12_root_file(std::span<const std::uint8_t> image, std::string_view name) {
    ImageFile file;
    std::optional<Layout> l = layout_of(image, &file.error);
    if (!l) return file;
    const std::optional<std::string> wanted = entry_name(name);
    if (!wanted) {
        file.error = std::string("'").append(name) + "' is not a DOS file name";
        return file;
    }
    for (std::uint32_t i = 0; i < l->root_entries; ++i) {
        const std::size_t at = l->root_at + std::size_t{i} * kEntrySize;
        const std::uint8_t first = image[at], attributes = image[at + 11];
        if (first == 0x00) break;
        // Deleted entries, long-name pieces, the volume label and folders.
        if (first == 0xE5 || (attributes & 0x18) != 0) continue;
        std::string held(reinterpret_cast<const char*>(&image[at]), 11);
        for (char& c : held) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (held != *wanted) continue;
        // Set before the contents are checked, so found together with an error means the file is
        // listed but cannot be read.
        file.found = true;
        const std::uint32_t size = dword(image, at + 28);
        std::uint32_t cluster = word(image, at + 26);
        // Bounds the reserve below by the disk's capacity, whatever size the entry claims. The
        // product is taken in 64 bits.
        if (size > std::uint64_t{l->clusters} * l->cluster_bytes) {
            file.error = std::string(name) + " is larger (" + std::to_string(size) + " bytes) than the disk can hold";
            return file;
        }
        file.bytes.reserve(size);
        // A chain that comes back to a cluster is a loop, not a file.
        std::vector<bool> seen(l->clusters + 2);
        // The size, not the end-of-chain mark, ends the loop. An empty file never enters it, so
        // its start cluster is not checked.
        while (file.bytes.size() < size) {
            // The range tests must come first, since they keep the index into seen valid. Data
            // clusters are numbered from 2, hence the + 2 on the upper limit.
            if (cluster < 2 || cluster >= l->clusters + 2 || seen[cluster]) {
                file.error = std::string(name) + "'s cluster chain is broken after " +
                             std::to_string(file.bytes.size()) + " of its " + std::to_string(size) + " bytes";
                file.bytes.clear();
                return file;
            }
            seen[cluster] = true;
            const std::size_t from = l->data_at + std::size_t{cluster - 2} * l->cluster_bytes;
            // The last cluster is usually used in part: 1300 bytes in 512-byte clusters are taken
            // as 512, 512 and 276.
            const std::size_t take = std::min<std::size_t>(l->cluster_bytes, size - file.bytes.size());
            file.bytes.append(reinterpret_cast<const char*>(&image[from]), take);
            cluster = next_cluster(image, *l, cluster);
        }
        return file;
    }
    return file;
}

}  // namespace machine
