#include "pc/test_disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "pc/dos_files.h"
#include "text/output_path.h"

namespace machine {
namespace {

bool write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::string> prepare_test_disk(const std::filesystem::path& dir) {
    std::error_code ec;
    const std::string said = "the floppy directory '" + dir.string() + "'";
    if (!std::filesystem::exists(dir, ec)) {
        if (auto why = missing_parent(dir)) return said + " cannot be made: " + *why;
        std::filesystem::create_directory(dir, ec);
        if (ec) return said + " cannot be made: " + ec.message();
    }
    if (!std::filesystem::is_directory(dir, ec)) return said + " is not a directory";
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return said + " is not readable and writable";
    // Refused here, once, rather than as a boot file missing after the run.
    if (auto why = cannot_make_files_in(dir)) return said + " cannot hold the test: " + *why;
    if (!std::filesystem::is_empty(dir, ec)) return std::nullopt;
    bool ok = write_file(dir / "AUTOEXEC.BAT", kFreshAutoexec) && write_file(dir / "CENTRIO.EXE", text_of(centrio_exe_file())) &&
              write_file(dir / "RESET.COM", text_of(reset_com_file())) &&
              write_file(dir / "YEARSHFT.EXE", text_of(yearshft_exe_file()));
    if (!ok) return "cannot write the test disk in '" + dir.string() + "': " + std::strerror(errno);
    return std::nullopt;
}

std::filesystem::path temporary_disk_root() {
    std::error_code ec;
    const char* tmpdir = std::getenv("TMPDIR");
    if ((tmpdir == nullptr || *tmpdir == '\0') && std::filesystem::is_directory("/dev/shm", ec) &&
        access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace machine
