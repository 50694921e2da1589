// SPDX-License-Identifier: MIT
#include "hw/floppy_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace machine {

// Serves a floppy image file as numbered sectors. Opening accepts a regular file only when its
// byte count matches a known geometry, and hands the descriptor to the object, which closes it
// when destroyed or assigned over. Reads and writes then turn a sector number into a file offset
// and report failure as false.
std::optional<FloppyGeometry> geometry_of_size(std::uintmax_t bytes) {
    if (bytes == 1'474'560) return FloppyGeometry{80, 2, 18, 4};
    if (bytes == 1'228'800) return FloppyGeometry{80, 2, 15, 2};
    if (bytes == 737'280) return FloppyGeometry{80, 2, 9, 3};
    return std::nullopt;
}

std::optional<FloppyImage> FloppyImage::open(const std::filesystem::path& path, std::string& error) {
    bool read_only = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Only a refusal of write access is retried read-only; a missing file fails at once with its
    // own errno.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        read_only = true;
    }
    if (fd < 0) {
        error = path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path.string() + ": not a file";
        return std::nullopt;
    }
    auto g = geometry_of_size(static_cast<std::uintmax_t>(st.st_size));
    if (!g) {
        ::close(fd);
        error = path.string() + ": " + std::to_string(st.st_size) +
                " bytes is no floppy's size (1474560, 1228800 or 737280)";
        return std::nullopt;
    }
    return FloppyImage(fd, read_only, *g, path);
}

FloppyImage::~FloppyImage() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
FloppyImage::FloppyImage(FloppyImage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      read_only_(other.read_only_),
      geometry_(other.geometry_),
      path_(std::move(other.path_)) {}

FloppyImage& FloppyImage::operator=(FloppyImage&& other) noexcept {
    // Without this test, a self-move would close the descriptor it is about to keep.
    if (this == &other) return *this;
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    read_only_ = other.read_only_;
    geometry_ = other.geometry_;
    path_ = std::move(other.path_);
    return *this;
}

bool FloppyImage::read(std::uint32_t lba, std::span<std::uint8_t, kSectorBytes> to) const {
    if (lba >= sectors()) return false;
    // A short count is a failure too, as when the file has shrunk since it was opened.
    return ::pread(fd_, to.data(), kSectorBytes, static_cast<off_t>(lba) * kSectorBytes) ==
           static_cast<ssize_t>(kSectorBytes);
}

bool FloppyImage::write(std::uint32_t lba, std::span<const std::uint8_t, kSectorBytes> from) {
    if (read_only_ || lba >= sectors()) return false;
    return ::pwrite(fd_, from.data(), kSectorBytes, static_cast<off_t>(lba) * kSectorBytes) ==
           static_cast<ssize_t>(kSectorBytes);
}

}  // namespace machine
