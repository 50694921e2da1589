// SPDX-License-Identifier: MIT
// Programs as DOS keeps them: the memory arena they live in; starting a
// program file before the CPU runs it (an environment block that ends in the
// program's own path, a PSP with the command tail, and the image itself, an
// MZ executable placed and relocated by its header or a .COM file at
// PSP:0100h); and what DOS does when the program ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/floppy.h"
#include "hw/hardware.h"

namespace machine {

// Programs live from above DOS itself up to the video area.
inline constexpr std::uint16_t kFirstProgramSegment = 0x0800;
inline constexpr std::uint16_t kMemoryTop = 0xA000;

// The arena: a chain of blocks in the PC's memory, each headed by a
// paragraph of its own as DOS's memory control blocks are ('M', or 'Z' for
// the last; the owner's PSP, 0 when free; the size in paragraphs), the first
// header just below kFirstProgramSegment. The programs can write over the
// headers: a chain that no longer holds together is DOS error 7.
void arena_reset(Hardware& hw);
// The block of `segment` made `paragraphs` long (INT 21h 4Ah); 0, or the DOS
// error, with the most it could have in `*largest` when memory is short.
std::uint16_t arena_resize(Hardware& hw, std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t* largest);
// Every block `owner` holds, free again.
void arena_free(Hardware& hw, std::uint16_t owner);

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

// The time DOS takes to start the program file at `dos_path` (DosConfig's
// load_time and load_time_per_kib); nothing for a file it cannot find.
MachineTime load_time_of(const Floppy& f, std::string_view dos_path, MachineTime fixed, MachineTime per_kib);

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
    // None: the first program, in an arena of its own.
    std::uint16_t parent_psp = 0;
};

// A program file's bytes as DOS reads them to load it (no more than memory
// could take); nullopt when the floppy has no such file or it cannot be read.
std::optional<std::vector<std::uint8_t>> read_program_file(const Floppy& f, std::string_view dos_path);
// DOS's error code when it would refuse the file as damaged, else 0.
std::uint16_t program_file_error(std::span<const std::uint8_t> file);
// Why DOS would refuse the file as damaged (an MZ file cut shorter than its
// header says, or a header that leaves no program), for a person; empty when
// it would not.
std::string program_file_damage(std::span<const std::uint8_t> file);

// The program's blocks come from the arena.
Loaded dos_load(Hardware& hw, const LoadRequest& request);
// As DOS ends a program: the vectors it found put back from its PSP, its
// memory freed.
void dos_end(Hardware& hw, const Process& p);

// The command tail as COMMAND.COM passes it: the words after a space each.
std::string command_tail(const std::vector<std::string>& args);
// The words of a command tail, as a program's arguments.
std::vector<std::string> command_words(std::string_view tail);

}  // namespace machine
