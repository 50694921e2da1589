#include "pc/test_disk.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "pc/dos_files.h"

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
    if (!std::filesystem::exists(dir, ec)) std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return "the floppy directory '" + dir.string() + "' cannot be used";
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return "the floppy directory '" + dir.string() + "' is not readable and writable";
    if (!std::filesystem::is_empty(dir, ec)) return std::nullopt;
    bool ok = write_file(dir / "AUTOEXEC.BAT", kFreshAutoexec) && write_file(dir / "CENTRIO.EXE", text_of(centrio_exe_file())) &&
              write_file(dir / "RESET.COM", text_of(reset_com_file()));
    if (!ok) return "cannot write the test disk in '" + dir.string() + "'";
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
