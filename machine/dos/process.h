// Starting a program file as DOS does before the CPU runs it: an environment
// block that ends in the program's own path, a PSP with the command tail,
// and the image itself, an MZ executable placed and relocated by its header
// or a .COM file at PSP:0100h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hw/hardware.h"

namespace machine {

// Programs live from above DOS itself up to the video area.
inline constexpr std::uint16_t kFirstProgramSegment = 0x0800;
inline constexpr std::uint16_t kMemoryTop = 0xA000;

// Where the loaded program starts and what memory it owns.
struct Process {
    std::uint16_t environment = 0;
    std::uint16_t psp = 0;
    std::uint16_t end = 0;  // the first paragraph past its memory block
    std::uint16_t cs = 0;
    std::uint16_t ip = 0;
    std::uint16_t ss = 0;
    std::uint16_t sp = 0;
};

struct Loaded {
    Process process{};
    std::uint16_t error = 0;  // a DOS error code when nothing was loaded
};

struct LoadRequest {
    std::span<const std::uint8_t> file;
    // args[0] is the program's full DOS path, the rest its command-line words.
    std::vector<std::string> args;
    // The parent's environment strings, copied for the child.
    std::vector<std::string> environment;
    std::uint16_t parent_psp = 0;
    std::uint16_t first_free = kFirstProgramSegment;  // memory from here to kMemoryTop is free
};

Loaded dos_load(Hardware& hw, const LoadRequest& request);

// The command tail as COMMAND.COM passes it: the words after a space each;
// at most this long, as the PSP holds it (its length byte and CR take the
// rest of 80h..FFh).
inline constexpr std::size_t kTailLimit = 126;
std::string command_tail(const std::vector<std::string>& args);
// The words of a command tail, as a program's arguments.
std::vector<std::string> command_words(std::string_view tail);

}  // namespace machine
