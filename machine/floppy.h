// Drive A: is a host directory. DOS names are case-insensitive 8.3 names in
// its root; nothing outside it can be reached (no subdirectories, no links,
// no other drives). Faults can be injected to reach every failure path.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

enum class FileOp : std::uint8_t { open, create, read, write, close, remove, count_ };

struct FloppyFaults {
    bool write_protect = false;
    std::int64_t disk_full_after = -1;  // bytes the disk still takes; -1: no limit
    std::int64_t written = 0;
    std::optional<FileOp> fail_op{};
    int fail_nth = 0;  // the Nth operation of that kind fails
    std::array<int, static_cast<std::size_t>(FileOp::count_)> op_counts{};
};

struct Floppy {
    std::array<char, 4096> root{};  // host directory, terminated
    std::array<int, 16> host_fds{};  // -1 when free
    FloppyFaults faults{};
};

// Negative results are DOS error codes (see the platform's ERR_*), negated.
void floppy_attach(Floppy& f, const std::filesystem::path& root);
// Closes every handle: a program that ends leaves nothing open.
void floppy_close_all(Floppy& f);
std::filesystem::path floppy_root(const Floppy& f);

// The 8.3 name of a DOS path on drive A:, upper case; nullopt when the path
// cannot name a file of the floppy's root.
std::optional<std::string> dos_file_name(std::string_view dos_path);
// The host file that holds a DOS name, when one does.
std::optional<std::filesystem::path> floppy_find(const Floppy& f, std::string_view dos_name);

int floppy_open(Floppy& f, std::string_view dos_path);
int floppy_create(Floppy& f, std::string_view dos_path);
int floppy_read(Floppy& f, int handle, void* buffer, unsigned count);
int floppy_write(Floppy& f, int handle, const void* buffer, unsigned count);
int floppy_at_end(Floppy& f, int handle);
int floppy_close(Floppy& f, int handle);
int floppy_remove(Floppy& f, std::string_view dos_path);
bool floppy_exists(const Floppy& f, std::string_view dos_path);

}  // namespace machine
