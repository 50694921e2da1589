// SPDX-License-Identifier: MIT
// The machine clock at a multiple of real speed: host time scaled, and time
// passed over (a POST, a power cut) exact in machine time.
#include <gtest/gtest.h>

#include <thread>

#include "hw/clock.h"

namespace {

using namespace std::chrono;
using namespace machine;

TEST(Clock, AMultipleOfRealSpeedScalesHostTimeAndPassesTimeExactly) {
    for (double rate : {1.0, 4.0, 0.5}) {
        SCOPED_TRACE(rate);
        Clock clock = make_clock(Speed::real);
        clock.rate = rate;
        const auto host_start = steady_clock::now();
        const MachineTime start = now(clock);
        std::this_thread::sleep_for(milliseconds(40));
        const MachineTime later = now(clock);
        const auto host = duration_cast<MachineTime>(steady_clock::now() - host_start);
        // At least the scaled sleep, at most the scaled host time that passed.
        EXPECT_GE(later - start, duration_cast<MachineTime>(milliseconds(40) * rate));
        EXPECT_LE(later - start, duration_cast<MachineTime>(host * rate) + microseconds(10));
        const MachineTime before = now(clock);
        pass_time(clock, seconds(6));
        const MachineTime jumped = now(clock) - before;
        EXPECT_GE(jumped, seconds(6));
        EXPECT_LT(jumped, seconds(6) + milliseconds(20));
    }
}

}  // namespace
