// SPDX-License-Identifier: MIT
// The floppy's boot sector, its genuine bytes, run from the BIOS's jump to
// 0000:7C00 on an emulated processor whose PUSHF gives FLAGS bits 12-15 as
// an 8086 (always set), an 80286 in real mode (always clear) or a 386 (as
// written) gives them: the older two are told what the floppy needs and
// wait for a key, never reaching the disk; a 386 goes on to read it.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Processor { i8086, i80286, i80386 };

struct BootEnd {
    std::string shown;  // what INT 10h's teletype wrote
    bool waited_for_key = false;
    bool read_disk = false;
};

class BootSector {
public:
    explicit BootSector(Processor processor) : processor_(processor) {
        uc_engine* uc = nullptr;
        if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) throw std::runtime_error("no emulated processor");
        uc_.reset(uc);
        uc_mem_map(uc, 0, 1 << 20, UC_PROT_ALL);
        std::ifstream in(CENTURIO_BOOT_SECTOR, std::ios::binary);
        std::vector<char> sector{std::istreambuf_iterator<char>(in), {}};
        if (sector.size() != 512) throw std::runtime_error("no boot sector at " CENTURIO_BOOT_SECTOR);
        uc_mem_write(uc, 0x7C00, sector.data(), sector.size());
        uc_hook hook;
        uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&BootSector::on_code), this, 0x7C00, 0x7DFF);
        uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&BootSector::on_interrupt), this, 1, 0);
    }

    BootEnd run() {
        std::uint32_t zero = 0, drive = 0;
        uc_reg_write(uc_.get(), UC_X86_REG_CS, &zero);
        uc_reg_write(uc_.get(), UC_X86_REG_DX, &drive);
        uc_emu_start(uc_.get(), 0x7C00, 0, 0, 100000);
        return end_;
    }

private:
    struct Close {
        void operator()(uc_engine* uc) const { uc_close(uc); }
    };

    std::uint32_t reg(int r) {
        std::uint32_t v = 0;
        uc_reg_read(uc_.get(), r, &v);
        return v;
    }

    // The instruction after a PUSHF finds the FLAGS it pushed on the stack.
    static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t, void* data) {
        auto* self = static_cast<BootSector*>(data);
        if (self->pushed_) {
            std::uint32_t at = (self->reg(UC_X86_REG_SS) << 4) + self->reg(UC_X86_REG_SP);
            std::uint16_t flags = 0;
            uc_mem_read(uc, at, &flags, 2);
            if (self->processor_ == Processor::i8086) flags |= 0xF000;
            if (self->processor_ == Processor::i80286) flags &= 0x0FFF;
            uc_mem_write(uc, at, &flags, 2);
        }
        std::uint8_t opcode = 0;
        uc_mem_read(uc, address, &opcode, 1);
        self->pushed_ = opcode == 0x9C;
    }

    static void on_interrupt(uc_engine* uc, std::uint32_t, void* data) {
        auto* self = static_cast<BootSector*>(data);
        std::uint32_t ip = self->reg(UC_X86_REG_IP);
        std::uint8_t vector = 0;
        uc_mem_read(uc, (self->reg(UC_X86_REG_CS) << 4) + ip - 1, &vector, 1);
        std::uint32_t ax = self->reg(UC_X86_REG_AX);
        if (vector == 0x10 && (ax >> 8) == 0x0E) {
            self->end_.shown += static_cast<char>(ax & 0xFF);
            return;
        }
        if (vector == 0x16) self->end_.waited_for_key = true;
        if (vector == 0x13) self->end_.read_disk = true;
        uc_emu_stop(uc);
    }

    Processor processor_;
    std::unique_ptr<uc_engine, Close> uc_;
    bool pushed_ = false;
    BootEnd end_;
};

TEST(ProcessorCheck, OnlyA386GoesOnToTheDisk) {
    const std::string told = "\r\nThis floppy needs an 80386 or later processor.\r\n";
    for (auto [processor, name] : {std::pair{Processor::i8086, "8086"}, {Processor::i80286, "80286"}}) {
        BootEnd end = BootSector(processor).run();
        EXPECT_EQ(end.shown, told) << name;
        EXPECT_TRUE(end.waited_for_key) << name;
        EXPECT_FALSE(end.read_disk) << name;
    }
    BootEnd end = BootSector(Processor::i80386).run();
    EXPECT_EQ(end.shown, "");
    EXPECT_FALSE(end.waited_for_key);
    EXPECT_TRUE(end.read_disk);
}

}  // namespace
