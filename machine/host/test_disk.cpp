#include "host/test_disk.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <system_error>

namespace machine {
namespace {

// RESET.COM: a far jump to FFFF:0000, where every PC starts after a reset.
constexpr std::array<unsigned char, 5> kResetCom{0xEA, 0x00, 0x00, 0xFF, 0xFF};

// CENTRIO.EXE stand-in until the real-mode build exists: a small DOS program
// that says the test runs on the simulated PC, then ends.
std::string centrio_exe() {
    const std::string message = "CENTRIO: this copy runs on the simulated PC only.\r\n$";
    std::string code = {
        '\x0E',                          // push cs
        '\x1F',                          // pop ds
        '\xBA', '\x0E', '\x00',          // mov dx, message (offset 14)
        '\xB4', '\x09',                  // mov ah, 9
        '\xCD', '\x21',                  // int 21h
        '\xB8', '\x00', '\x4C',          // mov ax, 4C00h
        '\xCD', '\x21',                  // int 21h
    };
    code += message;
    std::size_t size = 32 + code.size();
    std::string header(32, '\0');
    auto word = [&](std::size_t at, unsigned value) {
        header[at] = static_cast<char>(value & 0xFF);
        header[at + 1] = static_cast<char>(value >> 8);
    };
    word(0, 0x5A4D);                                  // "MZ"
    word(2, static_cast<unsigned>(size % 512));       // bytes in the last page
    word(4, static_cast<unsigned>((size + 511) / 512));
    word(8, 2);                                       // header paragraphs
    word(10, 0x10);                                   // minimum extra paragraphs
    word(12, 0xFFFF);
    word(14, 0);                                      // SS
    word(16, 0x100);                                  // SP
    word(24, 0x1C);                                   // relocation table offset
    return header + code;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

const char kFreshAutoexec[] =
    "REM ----- Start of Centurio -----\r\n"
    "@ECHO OFF\r\n"
    "ECHO Starting Centurio...  \r\n"
    "CENTRIO  \r\n"
    "REM ----- End of Centurio -----\r\n";

std::optional<std::string> prepare_test_disk(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return "the floppy directory " + dir.string() + " cannot be used";
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return "the floppy directory " + dir.string() + " is not readable and writable";
    if (!std::filesystem::is_empty(dir, ec)) return std::nullopt;
    bool ok = write_file(dir / "AUTOEXEC.BAT", kFreshAutoexec) && write_file(dir / "CENTRIO.EXE", centrio_exe()) &&
              write_file(dir / "RESET.COM", std::string(kResetCom.begin(), kResetCom.end()));
    if (!ok) return "cannot write the test disk in " + dir.string();
    return std::nullopt;
}

}  // namespace machine
