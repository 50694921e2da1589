// DOS's memory arena as programs see it: a program gets the largest block,
// a child only what its parent gave back, and a program's memory is free
// again once it ends.
#include <gtest/gtest.h>

#include "dos/process.h"
#include "dosapi/dosapi.h"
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
    EXPECT_EQ(arena_resize(m, static_cast<std::uint16_t>(program.process.psp + 1), 0x10, &largest), doserr::kInvalidBlock);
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

}  // namespace
