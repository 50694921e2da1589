// SPDX-License-Identifier: MIT
#include "cpu/unicorn_engine.h"

#include <cstdio>
#include <stdexcept>

namespace machine::cpu {
namespace {

// Builds a Unicorn CPU whose address space lies over the machine's own memory, with small helpers
// for registers, errors and addresses. RAM and video memory are mapped by pointer, so the CPU and
// the simulation see the same bytes without copying; the gaps, and a ROM opened as data, go
// through the read and write functions here. The constructor maps memory first and adds the hooks
// after, and a step that fails throws through check.
std::uint64_t rom_read(uc_engine*, std::uint64_t offset, unsigned size, void* data) {
    const auto& rom = static_cast<const Hardware*>(data)->memory.rom;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size && offset + i < rom.size(); ++i) value |= std::uint64_t{rom[offset + i]} << (8 * i);
    return value;
}

// All ones in the width of the access: size 2 gives 0xFFFF. Eight bytes are handled apart because
// shifting a 64-bit value by 64 is undefined.
std::uint64_t hole_read(uc_engine*, std::uint64_t, unsigned size, void*) {
    return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
}

void ignore_write(uc_engine*, std::uint64_t, unsigned, std::uint64_t, void*) {}

}  // namespace

UnicornEngine::UnicornEngine(Hardware& m, RomAccess rom, const EngineCallbacks& callbacks) {
    if (uc_err e = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_); e != UC_ERR_OK)
        throw std::runtime_error(std::string("cannot start the emulated CPU: ") + uc_strerror(e));
    // The destructor does not run for a constructor that throws, so the catch below has to close
    // the engine itself.
    try {
        const std::uint32_t video = video_base(m.video);
        check(uc_mem_map_ptr(uc_, 0, kRamSize, UC_PROT_ALL, m.memory.ram.data()), "RAM");
        // Only the fitted adapter's memory answers: a monochrome one leaves B8000 empty.
        check(uc_mem_map_ptr(uc_, video, kVideoMemorySize, UC_PROT_ALL, m.video.cells.data()), "video memory");
        // The same host bytes as at address 0, so a store to 100010 shows up at 00010.
        check(uc_mem_map_ptr(uc_, kWrapBase, kWrapSize, UC_PROT_ALL, m.memory.ram.data()), "address wrap");
        if (rom == RomAccess::code)
            check(uc_mem_map_ptr(uc_, kRomBase, kRomSize, UC_PROT_READ | UC_PROT_EXEC, m.memory.rom.data()), "ROM");
        else
            check(uc_mmio_map(uc_, kRomBase, kRomSize, rom_read, &m, ignore_write, nullptr), "ROM");
        check(uc_mmio_map(uc_, kRamSize, video - kRamSize, hole_read, nullptr, ignore_write, nullptr), "empty space");
        const std::uint32_t after_video = video + kVideoMemorySize;
        check(uc_mmio_map(uc_, after_video, kRomBase - after_video, hole_read, nullptr, ignore_write, nullptr),
              "empty space");
        uc_hook hook;
        void* data = callbacks.data;
        // A begin of 1 above an end of 0 makes Unicorn call the hook at every address.
        check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(callbacks.block), data, 1, 0),
              "block hook");
        check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(callbacks.interrupt), data, 1, 0),
              "interrupt hook");
        check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(callbacks.in), data, 1, 0, UC_X86_INS_IN),
              "IN hook");
        check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(callbacks.out), data, 1, 0, UC_X86_INS_OUT),
              "OUT hook");
    } catch (...) {
        uc_close(uc_);
        throw;
    }
}

UnicornEngine::~UnicornEngine() {
    uc_ctl_remove_cache(uc_, 0, kWrapBase + kWrapSize);
    uc_close(uc_);
}

std::uint64_t read_register(uc_engine* uc, int id) {
    // Zeroed first, since Unicorn fills in just the register's own width.
    std::uint64_t value = 0;
    uc_reg_read(uc, id, &value);
    return value;
}

void write_register(uc_engine* uc, int id, std::uint64_t value) { uc_reg_write(uc, id, &value); }

void check(uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("emulated CPU: ") + what + ": " + uc_strerror(e));
}

std::string address_text(std::uint16_t segment, std::uint32_t offset) {
    // The mask keeps the offset to four digits: one below zero, FFFFFFFF, prints as FFFF.
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset & 0xFFFF);
    return text;
}

}  // namespace machine::cpu
