// SPDX-License-Identifier: MIT
// Drive A: is a host directory. DOS names are case-insensitive 8.3 names in
// its root; nothing outside it can be reached (no subdirectories, no links,
// no other drives): only its regular files count, a file is written only
// through a directory entry of its own (a create makes a new one), and
// nothing else in the directory (a FIFO, a device) is ever opened. Faults
// can be injected to reach every failure path.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// `any` is no operation of its own: a fault on it hits the Nth operation of
// whatever kind.
enum class FileOp : std::uint8_t { open, create, read, write, close, remove, rename, count_, any };

struct FloppyFaults {
    bool write_protect = false;         // every create, write, remove and rename: a critical error
    std::int64_t disk_full_after = -1;  // bytes written before the disk is full; -1: no limit
    std::int64_t written = 0;
    std::optional<FileOp> fail_op{};
    int fail_nth = 0;  // the Nth operation of that kind (or of all) fails ("Input/output error")
    // The Nth operation of that kind (or of all) meets a hardware error that
    // DOS hands to INT 24h (general failure); done again, it goes through.
    std::optional<FileOp> critical_op{};
    int critical_nth = 0;
    std::array<int, static_cast<std::size_t>(FileOp::count_)> op_counts{};
    // Every operation counted, of all kinds, and the last one.
    int operations = 0;
    std::optional<FileOp> last_op{};
    // The power goes right after the Nth operation, or as the Nth is asked
    // for, before the disk does anything (0: never). The floppy only raises
    // power_off_now; DOS cuts the power.
    int power_off_after = 0;
    int power_off_before = 0;
    bool power_off_now = false;
    // How often each fault above changed an operation, so a run can tell
    // whether what it was given ever touched the program.
    // A floppy image's errors, as INT 13h reports them (only with --image):
    // a sector that cannot be read or written, a drive that never becomes
    // ready, the change line raised as the test starts.
    std::optional<std::uint32_t> bad_sector{};
    bool not_ready = false;
    bool disk_change = false;
    struct Fired {
        int disk = 0;  // INT 13h errors of the three above
        int write_protect = 0;
        int disk_full = 0;
        int fail = 0;
        int critical = 0;
    } fired{};
};

// A result at or below -kCriticalResult is a hardware error that DOS hands
// to INT 24h, its critical error code in the low byte; other negative
// results are DOS error codes.
inline constexpr int kCriticalResult = 0x100;
inline constexpr bool is_critical_result(long result) { return result <= -kCriticalResult; }
inline constexpr std::uint8_t critical_code_of(long result) { return static_cast<std::uint8_t>(-result & 0xFF); }
inline constexpr int kWriteProtectResult = -(kCriticalResult | 0x00);
inline constexpr int kGeneralFailureResult = -(kCriticalResult | 0x0C);

// The name of an operation as --fault and the report spell it.
const char* file_op_name(FileOp op);

using HostFiles = std::array<int, 16>;

// Zero is a real host descriptor (standard input), so free slots must be -1
// from the start.
constexpr HostFiles no_host_files() {
    HostFiles files{};
    files.fill(-1);
    return files;
}

struct Floppy {
    std::string root;                      // absolute host directory; empty: no disk
    HostFiles host_fds = no_host_files();  // -1 when free
    FloppyFaults faults{};
    // DOS's current drive. Only A: holds files: a name without a drive
    // letter names none while another drive is current.
    char current_drive = 'A';
};

// False, with no disk in the drive, when the directory's path does not fit.
bool floppy_attach(Floppy& f, const std::filesystem::path& root);
// Closes every handle: a program that ends leaves nothing open.
void floppy_close_all(Floppy& f);
std::filesystem::path floppy_root(const Floppy& f);

// The 8.3 name of a DOS path on drive A:, upper case; nullopt when the path
// cannot name a file of the floppy's root.
std::optional<std::string> dos_file_name(std::string_view dos_path);
// The same for a path as DOS resolves it now, on the current drive when it
// names none.
std::optional<std::string> floppy_file_name(const Floppy& f, std::string_view dos_path);
// The host file that holds a DOS name, when one does.
std::optional<std::filesystem::path> floppy_find(const Floppy& f, std::string_view dos_name);

enum class OpenMode : std::uint8_t { read, write, read_write };

// Negative results are DOS error codes (dosapi/dosapi.h), negated, or critical
// errors (kCriticalResult).
int floppy_open(Floppy& f, std::string_view dos_path, OpenMode mode = OpenMode::read);
int floppy_create(Floppy& f, std::string_view dos_path);
int floppy_read(Floppy& f, int handle, void* buffer, unsigned count);
int floppy_write(Floppy& f, int handle, const void* buffer, unsigned count);
// whence: 0 from the start, 1 from the position, 2 from the end; the new position.
long floppy_seek(Floppy& f, int handle, long offset, int whence);
int floppy_close(Floppy& f, int handle);
int floppy_remove(Floppy& f, std::string_view dos_path);
// As DOS renames: the new name must not be taken.
int floppy_rename(Floppy& f, std::string_view from_path, std::string_view to_path);
// Up to `count` bytes of a file from byte `position`, read past DOS (the
// command interpreter's own reading); nullopt when there is no such file.
std::optional<std::string> floppy_peek(const Floppy& f, std::string_view dos_name, std::size_t position,
                                       std::size_t count);
bool floppy_exists(const Floppy& f, std::string_view dos_path);

}  // namespace machine
