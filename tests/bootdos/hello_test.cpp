// SPDX-License-Identifier: MIT
// The floppy's DOS finds a harness's hello among the bytes COM1 brings:
// after others (a byte left in the receiver, a repetition broken off), led
// by any run of '@', and not when part of it is missing.
#include "../../bootdos/hello.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool heard(const std::string& bytes) {
    uint8_t matched = 0;
    for (char c : bytes)
        if (kdos::hello_whole(matched = kdos::hello_step(matched, c))) return true;
    return false;
}

TEST(HarnessHello, FoundWhereverItIsWhole) {
    const struct {
        const char* bytes;
        bool found;
    } cases[] = {
        {"@@harness\n", true},
        {"\xFF@@harness\n", true},                // a byte left in the receiver
        {"@@@@@@@@@@@@@@@@@@@@harness\n", true},  // led by a run of '@'
        {"@@@harness\n", true},
        {"@@har@@harness\n", true},  // a repetition broken off
        {"@@harnes@harness\n@@harness\n", true},
        {"@harness\n", false},  // its first '@' emptied away
        {"@@harness", false},
        {"@@harnesx\n", false},
        {"@@h@rness\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(heard(c.bytes), c.found) << c.bytes;
}

}  // namespace
