// SPDX-License-Identifier: MIT
// Keys by name: --keys reads them and the trace shows them from one table.
#include <gtest/gtest.h>

#include "text/key_names.h"

namespace {

TEST(KeyNames, ReadAndShownAlike) {
    for (const char* name : {"enter", "esc", "space", "tab", "ctrl-c", "ctrl-break", "f1", "f10", "f11", "f12", "up",
                             "down", "left", "right", "a", "Z", "~", "1"}) {
        auto key = machine::key_from_name(name);
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(machine::key_name(key->code, key->scan), name);
    }
    EXPECT_EQ(machine::key_from_name("f01"), machine::key_from_name("f1"));
    EXPECT_EQ(machine::key_from_name("f0010"), machine::key_from_name("f10"));
    // A single character from the blank to the tilde types itself.
    EXPECT_EQ(machine::key_from_name(" "), (machine::Key{32, 0}));
    for (const char* bad : {"f0", "f00", "f13", "f011", "f013", "f0x", "ctrl-x", "", "ab", "\x7f", "\x1f"})
        EXPECT_FALSE(machine::key_from_name(bad)) << bad;
}

// INT 16h gives an ordinary key with its scan code beside it: the name is the
// code's. Codes with no name are shown as numbers.
TEST(KeyNames, KnowsAKeyByItsCodeAndNamesTheRest) {
    EXPECT_EQ(machine::key_name(13, 0x1C), "enter");
    EXPECT_EQ(machine::key_name('a', 0x1E), "a");
    EXPECT_EQ(machine::key_name(0, 0x47), "extended key, scan code 0x47");
    EXPECT_EQ(machine::key_name(0x7F, 0), "code 0x7F");
    EXPECT_EQ(machine::key_name(1, 0), "code 0x01");
}

}  // namespace
