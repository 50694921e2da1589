// SPDX-License-Identifier: MIT
// The keyboard of an image boot as the BIOS keeps it: the controller holding
// one key for IRQ 1, and the ring of words at 0040:001E that INT 09h fills
// and INT 16h empties.
#include <gtest/gtest.h>

#include "pc/image_keyboard.h"
#include "support.h"

namespace {

using machine::ImageKeyboard;
using machine::Key;

std::uint16_t word_at(const machine::Machine& m, std::uint32_t at) {
    return static_cast<std::uint16_t>(m.memory.ram[at] | m.memory.ram[at + 1] << 8);
}

TEST(ImageKeyboard, ScanCodesOfTheUsLayout) {
    struct Case {
        Key key;
        std::uint8_t scan;
    };
    const Case cases[] = {
        {{'a', 0}, 0x1E},  {{'A', 0}, 0x1E}, {{3, 0}, 0x2E},    {{'1', 0}, 0x02},
        {{'!', 0}, 0x02},  {{'0', 0}, 0x0B}, {{'/', 0}, 0x35},  {{'\r', 0}, 0x1C},
        {{0x1B, 0}, 0x01}, {{' ', 0}, 0x39}, {{0, 0x3B}, 0x3B}, {machine::kCtrlBreak, 0x46},
        {{0x7F, 0}, 0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(machine::scan_code_of(c.key), c.scan) << int(c.key.code);
}

// Sixteen words hold fifteen keys; the sixteenth is dropped, and the ring
// wraps from its end to its start.
TEST(ImageKeyboard, TheBufferHoldsFifteenKeysAndWraps) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    ImageKeyboard keys;
    keys.post(m);
    EXPECT_EQ(word_at(m, 0x480), 0x1E);
    EXPECT_EQ(word_at(m, 0x482), 0x3E);
    for (std::uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(keys.store(m, 0x1E00 + i)) << i;
    EXPECT_FALSE(keys.store(m, 0x1E0F));
    for (std::uint16_t i = 0; i < 10; ++i) EXPECT_EQ(keys.take(m), 0x1E00 + i);
    for (std::uint16_t i = 0; i < 10; ++i) EXPECT_TRUE(keys.store(m, 0x3000 + i)) << i;
    EXPECT_FALSE(keys.store(m, 0x300A));
    for (std::uint16_t i = 10; i < 15; ++i) EXPECT_EQ(keys.take(m), 0x1E00 + i);
    for (std::uint16_t i = 0; i < 10; ++i) EXPECT_EQ(keys.take(m), 0x3000 + i);
    EXPECT_FALSE(keys.take(m).has_value());
    EXPECT_TRUE(keys.buffer_empty(m));
}

// A key waits in the controller until IRQ 1 is raised for it and the BIOS
// takes it; Ctrl-Break empties the buffer for 0000h and sets the BIOS's break flag.
TEST(ImageKeyboard, TheControllerHoldsOneKeyAndCtrlBreakEmptiesTheBuffer) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    ImageKeyboard keys;
    keys.post(m);
    machine::key_push(m.keyboard, {'a', 0});
    machine::key_push(m.keyboard, machine::kCtrlBreak);
    ASSERT_TRUE(keys.irq_wanted(m.keyboard));
    EXPECT_TRUE(keys.output_full());
    keys.irq_raised();
    EXPECT_FALSE(keys.irq_wanted(m.keyboard));  // not again for the same key
    EXPECT_EQ(keys.data_port(), 0x1E);
    EXPECT_FALSE(keys.output_full());
    EXPECT_FALSE(keys.bios_int09(m));
    EXPECT_EQ(keys.peek(m), 0x1E61);
    EXPECT_TRUE(keys.store(m, 0x2C7A));
    ASSERT_TRUE(keys.irq_wanted(m.keyboard));
    keys.irq_raised();
    EXPECT_TRUE(keys.bios_int09(m));
    EXPECT_EQ(m.memory.ram[0x471], 0x80);
    EXPECT_EQ(keys.take(m), 0x0000);
    EXPECT_FALSE(keys.take(m).has_value());
    EXPECT_FALSE(m.keyboard.break_pressed.load());
    EXPECT_TRUE(keys.nothing_typed(m));
}

}  // namespace
