// SPDX-License-Identifier: MIT
// A floppy disk as an image file: its geometry from its size, its sectors
// read and written in place, as a drive does on a disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace machine {

inline constexpr std::uint32_t kSectorBytes = 512;

struct FloppyGeometry {
    std::uint16_t cylinders = 80;
    std::uint8_t heads = 2;
    std::uint8_t sectors_per_track = 18;
    std::uint8_t drive_type = 4;  // as INT 13h 08h reports it: 2 is 1.2 MB, 3 is 720 KB, 4 is 1.44 MB
    friend bool operator==(const FloppyGeometry&, const FloppyGeometry&) = default;
};

// The formats a PC/AT's drive A: takes, by the image's size; none for another size.
std::optional<FloppyGeometry> geometry_of_size(std::uintmax_t bytes);

// Owns the open file. A file that cannot be opened for writing is the
// disk's write-protect tab.
class FloppyImage {
public:
    // Empty, with `error` set, when the file cannot be opened or is no floppy's size.
    static std::optional<FloppyImage> open(const std::filesystem::path& path, std::string& error);
    ~FloppyImage();
    FloppyImage(FloppyImage&& other) noexcept;
    FloppyImage& operator=(FloppyImage&& other) noexcept;
    FloppyImage(const FloppyImage&) = delete;
    FloppyImage& operator=(const FloppyImage&) = delete;

    const FloppyGeometry& geometry() const { return geometry_; }
    std::uint32_t sectors() const {
        return std::uint32_t{geometry_.cylinders} * geometry_.heads * geometry_.sectors_per_track;
    }
    bool read_only() const { return read_only_; }
    const std::filesystem::path& path() const { return path_; }
    // One sector by its number from 0; false when the file gives no whole sector.
    bool read(std::uint32_t lba, std::span<std::uint8_t, kSectorBytes> to) const;
    bool write(std::uint32_t lba, std::span<const std::uint8_t, kSectorBytes> from);

private:
    FloppyImage(int fd, bool read_only, FloppyGeometry g, std::filesystem::path path)
        : fd_(fd), read_only_(read_only), geometry_(g), path_(std::move(path)) {}
    int fd_ = -1;
    bool read_only_ = false;
    FloppyGeometry geometry_{};
    std::filesystem::path path_;
};

}  // namespace machine
