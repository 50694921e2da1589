// SPDX-License-Identifier: MIT
// DOS's memory arena as programs see it: a program gets the largest block,
// a child only what its parent gave back, and a program's memory is free
// again once it ends; an MZ program gets the block its header asks for, and
// a .COM one fits a segment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos/process.h"
#include "dosapi/rules.h"
#include "support.h"

namespace {

using namespace machine;
using testing_support::TestMachine;

const std::string kRet = "\xC3";

LoadRequest request(std::uint16_t parent_psp) {
    LoadRequest r;
    r.file = std::span(reinterpret_cast<const std::uint8_t*>(kRet.data()), kRet.size());
    r.args = {"A:\\PROGRAM.COM", "one"};
    r.parent_psp = parent_psp;
    return r;
}

TEST(Arena, ChildGetsWhatItsParentGaveBackAndItsMemoryComesBack) {
    TestMachine tm;
    Hardware& m = tm.pc();
    Loaded parent = dos_load(m, request(0));
    ASSERT_EQ(parent.error, 0);
    // A .COM program takes all there is: its child finds nothing.
    EXPECT_EQ(parent.process.end, kMemoryTop);
    EXPECT_EQ(dos_load(m, request(parent.process.psp)).error, doserr::kInsufficientMemory);

    std::uint16_t largest = 0;
    ASSERT_EQ(arena_resize(m, parent.process.psp, 0x100, &largest), 0);
    Loaded child = dos_load(m, request(parent.process.psp));
    ASSERT_EQ(child.error, 0);
    EXPECT_GT(child.process.environment, parent.process.psp + 0x100);
    EXPECT_EQ(child.process.end, kMemoryTop);

    // The parent cannot grow into its child's memory, and is told how far it can.
    EXPECT_EQ(arena_resize(m, parent.process.psp, 0x101, &largest), doserr::kInsufficientMemory);
    EXPECT_EQ(largest, 0x100);
    EXPECT_EQ(arena_resize(m, parent.process.psp, 0x100, &largest), 0);

    // With the child ended, all up to the top is the parent's to take, no more.
    dos_end(m, child.process);
    const auto all = static_cast<std::uint16_t>(kMemoryTop - parent.process.psp);
    EXPECT_EQ(arena_resize(m, parent.process.psp, static_cast<std::uint16_t>(all + 1), &largest),
              doserr::kInsufficientMemory);
    EXPECT_EQ(largest, all);
    EXPECT_EQ(arena_resize(m, parent.process.psp, all, &largest), 0);
}

TEST(Arena, BlocksThatAreNoneAndATrashedChainAreRefused) {
    TestMachine tm;
    Hardware& m = tm.pc();
    Loaded program = dos_load(m, request(0));
    ASSERT_EQ(program.error, 0);
    std::uint16_t largest = 0;
    // Not the start of a block, and a block that is free.
    EXPECT_EQ(arena_resize(m, static_cast<std::uint16_t>(program.process.psp + 1), 0x10, &largest),
              doserr::kInvalidBlock);
    ASSERT_EQ(arena_resize(m, program.process.psp, 0x100, &largest), 0);
    EXPECT_EQ(arena_resize(m, static_cast<std::uint16_t>(program.process.psp + 0x101), 0x10, &largest),
              doserr::kInvalidBlock);

    // The program wrote over its own block's header.
    m.memory.ram[linear(static_cast<std::uint16_t>(program.process.psp - 1), 0)] = 0;
    EXPECT_EQ(arena_resize(m, program.process.psp, 0x80, &largest), doserr::kArenaTrashed);
    EXPECT_EQ(dos_load(m, request(program.process.psp)).error, doserr::kArenaTrashed);
    // A first program starts on a fresh arena.
    EXPECT_EQ(dos_load(m, request(0)).error, 0);
}

// A one-page MZ file of `last_page_bytes` (512: the whole page), its load
// module after a 32-byte header, asking for `min_alloc` and `max_alloc`
// paragraphs more; its code a RET.
std::vector<std::uint8_t> mz_file(std::uint16_t min_alloc, std::uint16_t max_alloc, std::uint16_t last_page_bytes) {
    std::vector<std::uint8_t> file(last_page_bytes, 0);
    dosapi::MzHeader h{};
    h.signature = 0x5A4D;
    h.last_page_bytes = last_page_bytes;
    h.pages = 1;
    h.header_paragraphs = 2;
    h.min_alloc = min_alloc;
    h.max_alloc = max_alloc;
    std::memcpy(file.data(), &h, sizeof h);
    file[32] = 0xC3;
    return file;
}

TEST(Load, AnMzProgramGetsTheBlockItsHeaderAsksForAndIsLoadedHighWhenItAsksForNothing) {
    struct Case {
        const char* what;
        std::uint16_t min_alloc, max_alloc, last_page_bytes;
        bool all;   // the whole arena, else only what it needs
        bool high;  // the image at the top of the block
        std::uint16_t image_paragraphs;
    };
    const Case cases[] = {
        {"all it can get", 0x10, 0xFFFF, 48, true, false, 1},
        {"only what it needs when it wants nothing more", 0x10, 0, 48, false, false, 1},
        {"all of it, the image at the top, when it asks for nothing", 0, 0, 48, true, true, 1},
        {"a last page of 512 is a whole one", 0x10, 0, 512, false, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine tm;
        std::vector<std::uint8_t> file = mz_file(c.min_alloc, c.max_alloc, c.last_page_bytes);
        LoadRequest r = request(0);
        r.file = file;
        Loaded loaded = dos_load(tm.pc(), r);
        ASSERT_EQ(loaded.error, 0);
        const Process& p = loaded.process;
        EXPECT_EQ(p.end, c.all ? kMemoryTop : p.psp + 0x10 + c.image_paragraphs + c.min_alloc);
        EXPECT_EQ(p.cs, c.high ? p.end - c.image_paragraphs : p.psp + 0x10);
        EXPECT_EQ(p.ss, p.cs);
        EXPECT_EQ(tm.pc().memory.ram[linear(p.cs, 0)], 0xC3);
    }
}

TEST(Load, AComProgramLeavesRoomInItsSegmentForThePspAndAStackWord) {
    for (std::size_t size : {std::size_t{0xFEFE}, std::size_t{0xFEFF}}) {
        SCOPED_TRACE(size);
        TestMachine tm;
        std::vector<std::uint8_t> file(size, 0x90);
        LoadRequest r = request(0);
        r.file = file;
        Loaded loaded = dos_load(tm.pc(), r);
        EXPECT_EQ(loaded.error, size == 0xFEFE ? 0 : doserr::kInsufficientMemory);
        if (loaded.error == 0) {
            EXPECT_EQ(loaded.process.sp, 0xFFFE);
        }
    }
}

}  // namespace
