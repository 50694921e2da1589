// SPDX-License-Identifier: MIT
// The parts of DOS's interface that both DOSes of this project build: the
// simulated PC's (machine/dos) and the boot floppy's own (bootdos). Error
// codes, the PSP, the MZ header and the EXEC parameter block, each as it
// stands in a program's memory or file. Freestanding: the floppy's kernel
// compiles this for real mode with no library.
#pragma once

#include <cstddef>
#include <cstdint>

// Error codes as INT 21h gives them in AX with the carry flag set.
namespace doserr {

inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kArenaTrashed = 7;
inline constexpr std::uint16_t kInsufficientMemory = 8;
inline constexpr std::uint16_t kInvalidBlock = 9;
inline constexpr std::uint16_t kInvalidEnvironment = 10;
inline constexpr std::uint16_t kInvalidFormat = 11;
inline constexpr std::uint16_t kInvalidAccess = 12;
inline constexpr std::uint16_t kInvalidData = 13;
inline constexpr std::uint16_t kWriteProtected = 19;
inline constexpr std::uint16_t kNotReady = 21;
inline constexpr std::uint16_t kGeneralFailure = 31;
// A call whose critical error the INT 24h handler answered with Fail.
inline constexpr std::uint16_t kFailOnInt24 = 0x53;

}  // namespace doserr

namespace dosapi {

// A real-mode address as DOS stores one: offset, then segment.
struct FarPtr {
    std::uint16_t offset;
    std::uint16_t segment;
};

// The program segment prefix: the 256 bytes in front of every program.
inline constexpr std::uint16_t kPspParagraphs = 0x10;
inline constexpr std::uint8_t kPspHandles = 20;
inline constexpr std::uint8_t kClosedHandle = 0xFF;
// The command tail's text at most: its length byte and the closing CR take
// the rest of 80h..FFh.
inline constexpr std::uint8_t kTailLimit = 126;

struct Psp {
    std::uint8_t int20[2];     // CD 20: a near return to offset 0 ends the program
    std::uint16_t memory_end;  // the first paragraph past the program's block
    std::uint8_t reserved_04[6];
    FarPtr terminate_vector;  // INT 22h, 23h and 24h as they were: put back at the end
    FarPtr break_vector;
    FarPtr critical_vector;
    std::uint16_t parent;
    std::uint8_t handles[kPspHandles];  // the job file table: open-file numbers, FFh closed
    std::uint16_t environment;
    FarPtr caller_stack;  // SS:SP at the program's last INT 21h call
    std::uint16_t handle_count;
    FarPtr handle_table;
    std::uint8_t reserved_38[0x18];
    std::uint8_t dos_call[3];  // CD 21 CB: INT 21h, RETF
    std::uint8_t reserved_53[9];
    std::uint8_t fcb1[16];
    std::uint8_t fcb2[20];
    std::uint8_t tail_length;
    char tail[0x7F];  // the text, then CR
};
static_assert(sizeof(Psp) == 0x100);
static_assert(offsetof(Psp, terminate_vector) == 0x0A && offsetof(Psp, parent) == 0x16);
static_assert(offsetof(Psp, handles) == 0x18 && offsetof(Psp, environment) == 0x2C);
static_assert(offsetof(Psp, caller_stack) == 0x2E && offsetof(Psp, handle_count) == 0x32);
static_assert(offsetof(Psp, handle_table) == 0x34 && offsetof(Psp, dos_call) == 0x50);
static_assert(offsetof(Psp, fcb1) == 0x5C && offsetof(Psp, fcb2) == 0x6C && offsetof(Psp, tail_length) == 0x80);

// The header at the start of an MZ program file.
struct MzHeader {
    std::uint16_t signature;        // "MZ" (or "ZM")
    std::uint16_t last_page_bytes;  // bytes in the last 512-byte page; 0 for a whole page
    std::uint16_t pages;
    std::uint16_t relocations;
    std::uint16_t header_paragraphs;
    std::uint16_t min_alloc;  // paragraphs beyond the image: needed, wanted
    std::uint16_t max_alloc;
    std::uint16_t ss;
    std::uint16_t sp;
    std::uint16_t checksum;
    std::uint16_t ip;
    std::uint16_t cs;
    std::uint16_t relocation_table;  // file offset of (offset, segment) pairs
    std::uint16_t overlay;
};
static_assert(sizeof(MzHeader) == 0x1C);

inline constexpr bool is_mz(const MzHeader& h) { return h.signature == 0x5A4D || h.signature == 0x4D5A; }

// INT 21h 4B00h's parameter block at ES:BX.
struct ExecBlock {
    std::uint16_t environment;  // 0: a copy of the parent's
    FarPtr tail;                // length byte, text, CR
    FarPtr fcb1;
    FarPtr fcb2;
};
static_assert(sizeof(ExecBlock) == 14);

}  // namespace dosapi
