// SPDX-License-Identifier: MIT
// Unicorn set up as a PC/AT's 386 in real mode, once for both of its uses
// (a program over the simulated DOS, a floppy image booted): the machine's
// RAM, the fitted adapter's video memory and the A20 wrap over the
// machine's own bytes, the ROM, empty space that floats high, and the
// callbacks for blocks, interrupts and ports.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>

#include "hw/hardware.h"

namespace machine::cpu {

// Where a restart begins: the processor's reset address FFFF:0000 and the
// self test at F000:E05B that its jump leads to.
inline constexpr std::uint32_t kResetAddress = 0xFFFF0;
inline constexpr std::uint32_t kPostEntry = 0xFE05B;
// With the A20 gate closed, FFFF:0010 and up wrap to the bottom of memory.
inline constexpr std::uint32_t kWrapBase = 0x100000;
inline constexpr std::uint32_t kWrapSize = 0x10000;
// Unreachable in real mode: the emulation ends only by a stop.
inline constexpr std::uint64_t kNoEnd = 0xFFFFFFFF;
inline constexpr std::uint32_t kCarryFlag = 0x0001;
inline constexpr std::uint32_t kZeroFlag = 0x0040;
inline constexpr std::uint32_t kTrapFlag = 0x0100;
inline constexpr std::uint32_t kInterruptFlag = 0x0200;

struct EngineCallbacks {
    void* data = nullptr;
    void (*block)(uc_engine*, std::uint64_t address, std::uint32_t size, void* data) = nullptr;
    void (*interrupt)(uc_engine*, std::uint32_t vector, void* data) = nullptr;
    std::uint32_t (*in)(uc_engine*, std::uint32_t port, int size, void* data) = nullptr;
    void (*out)(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* data) = nullptr;
};

// The ROM as code the CPU runs (a booted image's BIOS stubs), a write to it
// a fault; or as bytes it only reads, writes ignored (the program's PC,
// whose BIOS is the host's).
enum class RomAccess : std::uint8_t { code, data };

class UnicornEngine {
public:
    UnicornEngine(Hardware& m, RomAccess rom, const EngineCallbacks& callbacks);
    // The translations dropped first: the engine frees the write bitmaps of
    // pages whose code was written over only so, not on close.
    ~UnicornEngine();
    UnicornEngine(const UnicornEngine&) = delete;
    UnicornEngine& operator=(const UnicornEngine&) = delete;
    uc_engine* get() const { return uc_; }

private:
    uc_engine* uc_ = nullptr;
};

std::uint64_t read_register(uc_engine* uc, int id);
void write_register(uc_engine* uc, int id, std::uint64_t value);
// Throws with what failed and the engine's reason.
void check(uc_err e, const char* what);
std::string address_text(std::uint16_t segment, std::uint32_t offset);

}  // namespace machine::cpu
