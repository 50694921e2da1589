// SPDX-License-Identifier: MIT
#include "cpu/decode.h"

#include <algorithm>

namespace machine::cpu {
namespace {

// What follows an opcode: a ModR/M byte, and an immediate of a fixed size,
// of the operand size (word or, after 66h, doubleword) or of the address size.
enum Operand : std::uint8_t {
    none = 0,
    modrm = 1,
    imm8 = 2,
    imm16 = 4,
    immv = 8,      // operand size
    moffs = 16,    // address size
    far_ptr = 32,  // a segment word after an operand-size offset
    group3 = 64,   // F6/F7: an immediate only for TEST (/0, /1)
};

constexpr std::uint8_t kOneByte[256] = {
    // 00-0F: arithmetic on r/m, AL/AX immediates, segment pushes and pops
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    immv,
    none,
    none,
    // 40-5F: INC, DEC, PUSH, POP of a register
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    // 60-6F: PUSHA, POPA, BOUND, ARPL, prefixes, PUSH imm, IMUL, string I/O
    none,
    none,
    modrm,
    modrm,
    none,
    none,
    none,
    none,
    immv,
    modrm | immv,
    imm8,
    modrm | imm8,
    none,
    none,
    none,
    none,
    // 70-7F: short conditional jumps
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    // 80-8F: immediate groups, TEST, XCHG, MOV, LEA, POP r/m
    modrm | imm8,
    modrm | immv,
    modrm | imm8,
    modrm | imm8,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    // 90-9F: XCHG with AX, CBW, CWD, far CALL, flags
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    far_ptr,
    none,
    none,
    none,
    none,
    none,
    // A0-AF: MOV with a memory offset, string instructions, TEST AL/AX
    moffs,
    moffs,
    moffs,
    moffs,
    none,
    none,
    none,
    none,
    imm8,
    immv,
    none,
    none,
    none,
    none,
    none,
    none,
    // B0-BF: MOV register, immediate
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    immv,
    immv,
    immv,
    immv,
    immv,
    immv,
    immv,
    immv,
    // C0-CF: shifts by immediate, RET, LES, LDS, MOV r/m immediate, ENTER, LEAVE, INT, IRET
    modrm | imm8,
    modrm | imm8,
    imm16,
    none,
    modrm,
    modrm,
    modrm | imm8,
    modrm | immv,
    imm16 | imm8,
    none,
    imm16,
    none,
    none,
    imm8,
    none,
    none,
    // D0-DF: shifts, AAM, AAD, SALC, XLAT, coprocessor escapes
    modrm,
    modrm,
    modrm,
    modrm,
    imm8,
    imm8,
    none,
    none,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    modrm,
    // E0-EF: LOOP, JCXZ, IN and OUT immediate, CALL, JMP
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    imm8,
    immv,
    immv,
    far_ptr,
    imm8,
    none,
    none,
    none,
    none,
    // F0-FF: prefixes, HLT, CMC, group 3, flag instructions, groups 4 and 5
    none,
    none,
    none,
    none,
    none,
    none,
    modrm | group3,
    modrm | group3,
    none,
    none,
    none,
    none,
    none,
    none,
    modrm,
    modrm,
};

// After 0Fh: most of the 386's two-byte opcodes take a ModR/M byte.
std::uint8_t two_byte(std::uint8_t op) {
    if (op >= 0x80 && op <= 0x8F) return immv;  // near conditional jumps
    if (op >= 0xC8 && op <= 0xCF) return none;  // BSWAP
    switch (op) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0B:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA8:
    case 0xA9:
    case 0xAA:
        return none;
    case 0xA4:
    case 0xAC:
    case 0xBA:
        return modrm | imm8;
    default:
        return modrm;
    }
}

bool is_prefix(std::uint8_t b) {
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3:
        return true;
    default:
        return false;
    }
}

// The bytes of a ModR/M operand after the ModR/M byte: SIB and displacement.
std::size_t modrm_tail(std::uint8_t m, std::uint8_t sib, bool address32) {
    unsigned mod = m >> 6;
    unsigned rm = m & 7;
    if (mod == 3) return 0;
    if (!address32) {
        if (mod == 0) return rm == 6 ? 2 : 0;
        return mod == 1 ? 1 : 2;
    }
    std::size_t n = rm == 4 ? 1 : 0;
    if (mod == 0) {
        if (rm == 5 || (rm == 4 && (sib & 7) == 5)) n += 4;
    } else {
        n += mod == 1 ? 1 : 4;
    }
    return n;
}

}  // namespace

std::size_t instruction_length(std::span<const std::uint8_t> code) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < code.size() ? code[i] : 0; };
    std::size_t i = 0;
    bool operand32 = false;
    bool address32 = false;
    // A 386 takes at most 15 bytes; more prefixes than that is a fault anyway.
    while (i < 14 && is_prefix(at(i))) {
        if (at(i) == 0x66) operand32 = true;
        if (at(i) == 0x67) address32 = true;
        ++i;
    }
    std::uint8_t op = at(i++);
    std::uint8_t kind = kOneByte[op];
    if (op == 0x0F) kind = two_byte(at(i++));
    std::size_t operand = operand32 ? 4 : 2;
    if (kind & modrm) {
        std::uint8_t m = at(i++);
        if ((kind & group3) && ((m >> 3) & 7) < 2) kind |= op == 0xF6 ? imm8 : immv;
        i += modrm_tail(m, at(i), address32);
    }
    if (kind & imm8) i += 1;
    if (kind & imm16) i += 2;
    if (kind & immv) i += operand;
    if (kind & moffs) i += address32 ? 4 : 2;
    if (kind & far_ptr) i += operand + 2;
    return std::max<std::size_t>(i, 1);
}

int count_instructions(std::span<const std::uint8_t> code) {
    int count = 0;
    for (std::size_t at = 0; at < code.size(); ++count) at += instruction_length(code.subspan(at));
    return count;
}

}  // namespace machine::cpu
