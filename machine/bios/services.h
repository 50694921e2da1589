// SPDX-License-Identifier: MIT
// The BIOS interrupt services the program and DOS use, each over the
// register record as the CPU would leave it at the INT instruction:
//   INT 10h  video: mode set, cursor shape, cursor position set and get,
//            character and attribute read and write, teletype output, mode get
//   INT 16h  keyboard: read key (waits), key ready
//   INT 1Ah  clock chip: read and set its time and date, in BCD
// Unknown functions leave the registers alone, as a BIOS does.
#pragma once

#include <cstdint>
#include <string_view>

#include "bios/bios.h"
#include "hw/registers.h"

namespace machine {

void bios_int10(BiosMachine& m, Registers& r);
void bios_int16(BiosMachine& m, Registers& r);
void bios_int1a(BiosMachine& m, Registers& r);

// The functions above by name, a table for each vector: the BIOS runs a call
// from its table, and whoever describes a call (the trace) knows it from there.
enum class BiosFn : std::uint8_t {
    set_mode,
    set_cursor_shape,
    set_cursor,
    get_cursor,
    read_cell,
    write_cells,
    write_characters,
    teletype,
    get_mode,
    read_key,
    key_ready,
    read_time,
    set_time,
    read_date,
    set_date,
};

struct BiosFunction {
    std::uint8_t ah;
    BiosFn fn;
    const char* name;
    bool writes_chip;  // the call may change the clock chip's registers
    void (*run)(BiosMachine& m, Registers& r);
};

// nullptr for a vector or a function this BIOS does not answer.
const BiosFunction* bios_function(std::uint8_t vector, std::uint8_t ah);

// Cursor shapes as INT 10h 01h takes them (start line in CH, end line in CL).
inline constexpr std::uint16_t kCursorHiddenLines = 0x2000;
inline constexpr std::uint16_t kCursorSolidLines = 0x0007;
inline constexpr std::uint16_t kCursorNormalLines = 0x0607;
inline constexpr std::uint16_t kCursorMonoLines = 0x0B0C;  // the normal cursor of a monochrome adapter

// Teletype output of a whole text, a character at a time through INT 10h 0Eh.
void bios_teletype(BiosMachine& m, std::string_view text);

}  // namespace machine
