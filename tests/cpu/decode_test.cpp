// SPDX-License-Identifier: MIT
// Instruction lengths as a 386 decodes real-mode code: what the emulated
// CPU's timing counts per block.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/decode.h"

namespace {

using machine::cpu::count_instructions;
using machine::cpu::instruction_length;

// One row of the table: an encoding, the length the decoder must report for it, and its assembly
// text.
struct Case {
    // Holds exactly one whole instruction with nothing after it, so in each row the expected
    // length equals the number of bytes.
    std::vector<std::uint8_t> bytes;
    std::size_t length;
    // Printed only when the row fails, to tell which encoding was misread.
    const char* text;
};

// The length comes from prefixes, opcode, ModRM, SIB, displacement and immediate together. 66h
// widens a word immediate to four bytes, so B8 grows from 3 to 6 with its prefix; 67h switches to
// 32-bit addressing, where a SIB byte can follow. For F6 and F7 the ModRM reg field decides
// whether an immediate exists: test ah, 2 takes 3 bytes, neg al only 2.
TEST(Decode, LengthsOfRealModeInstructions) {
    const Case cases[] = {
        {{0x90}, 1, "nop"},
        {{0xB4, 0x09}, 2, "mov ah, 9"},
        {{0xB8, 0x00, 0x4C}, 3, "mov ax, 4C00h"},
        {{0x66, 0xB8, 1, 2, 3, 4}, 6, "mov eax, imm32"},
        {{0xCD, 0x21}, 2, "int 21h"},
        {{0x8B, 0x46, 0xFE}, 3, "mov ax, [bp-2]"},
        {{0x8B, 0x86, 0x00, 0x10}, 4, "mov ax, [bp+1000h]"},
        {{0x8B, 0x06, 0x34, 0x12}, 4, "mov ax, [1234h]"},
        {{0x89, 0xC3}, 2, "mov bx, ax"},
        {{0x26, 0xC7, 0x06, 0x00, 0x00, 0x41, 0x1E}, 7, "mov word es:[0], 1E41h"},
        {{0x67, 0x8B, 0x04, 0x24}, 4, "mov ax, [esp]"},
        {{0x67, 0x66, 0x8B, 0x44, 0x24, 0x08}, 6, "mov eax, [esp+8]"},
        {{0x67, 0x8B, 0x05, 1, 2, 3, 4}, 7, "mov ax, [disp32]"},
        {{0x67, 0x8B, 0x04, 0x25, 1, 2, 3, 4}, 8, "mov ax, [disp32] through SIB"},
        {{0x67, 0x8B, 0x80, 1, 2, 3, 4}, 7, "mov ax, [eax+disp32]"},
        {{0x80, 0x3E, 0x80, 0x00, 0x00}, 5, "cmp byte [80h], 0"},
        {{0x83, 0xC7, 0x03}, 3, "add di, 3"},
        {{0x81, 0xC7, 0x00, 0x01}, 4, "add di, 100h"},
        {{0x66, 0x81, 0xC7, 1, 2, 3, 4}, 7, "add edi, imm32"},
        {{0xF6, 0xC4, 0x02}, 3, "test ah, 2"},
        {{0xF7, 0xC1, 0x00, 0x80}, 4, "test cx, 8000h"},
        {{0xF7, 0xF1}, 2, "div cx"},
        {{0xF6, 0xD8}, 2, "neg al"},
        {{0xA0, 0x80, 0x00}, 3, "mov al, [80h]"},
        {{0x67, 0xA1, 1, 2, 3, 4}, 6, "mov ax, [disp32] by offset"},
        {{0xEA, 0x00, 0x00, 0xFF, 0xFF}, 5, "jmp FFFF:0000"},
        {{0x66, 0x9A, 1, 2, 3, 4, 5, 6}, 8, "call far ptr16:32"},
        {{0xE8, 0x10, 0x00}, 3, "call near"},
        {{0x66, 0xE8, 1, 2, 3, 4}, 6, "calll"},
        {{0x0F, 0x84, 0x10, 0x00}, 4, "je near"},
        {{0x0F, 0xB6, 0xC0}, 3, "movzx ax, al"},
        {{0x66, 0x0F, 0xBF, 0x46, 0x04}, 5, "movsx eax, word [bp+4]"},
        {{0x0F, 0xA4, 0xC2, 0x04}, 4, "shld dx, ax, 4"},
        {{0x0F, 0xA0}, 2, "push fs"},
        {{0xC8, 0x10, 0x00, 0x00}, 4, "enter 10h, 0"},
        {{0xC2, 0x04, 0x00}, 3, "ret 4"},
        {{0xF3, 0xA4}, 2, "rep movsb"},
        {{0xF2, 0xAE}, 2, "repne scasb"},
        {{0x69, 0xC0, 0x10, 0x00}, 4, "imul ax, ax, 10h"},
        {{0x6B, 0xC0, 0x10}, 3, "imul ax, ax, 10h (byte)"},
        {{0xE4, 0x71}, 2, "in al, 71h"},
        {{0xEC}, 1, "in al, dx"},
        {{0xD8, 0x06, 0x00, 0x10}, 4, "fadd dword [1000h]"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(instruction_length(c.bytes), c.length) << c.text;
}

// The count follows the bytes in order and not the jumps, so the loop body counts once however
// often it would run. With the 386's limit of 15 bytes an instruction, the 20 prefixes split into
// 15 and 5, hence 2.
TEST(Decode, BlocksCountEveryInstructionAndCutOnesOnce) {
    // mov cx, 1000; nop; loop -3; mov ax, 4C00h; int 21h
    const std::vector<std::uint8_t> code{0xB9, 0xE8, 0x03, 0x90, 0xE2, 0xFD, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
    // The lengths are 3 + 1 + 2 + 3 + 2 = 11 bytes.
    EXPECT_EQ(count_instructions(code), 5);
    // The block ends inside the last instruction's immediate.
    EXPECT_EQ(count_instructions(std::span(code).first(8)), 4);
    // A run of prefixes is cut where a 386 gives up on it.
    EXPECT_EQ(count_instructions(std::vector<std::uint8_t>(20, 0x66)), 2);
}

}  // namespace
