// SPDX-License-Identifier: MIT
// With the machine clock on the host's (--speed real), the emulated CPU of
// an image boot runs no faster than the 386 it stands for: the instructions
// it counted ahead of the clock, it waits out. A host slower than that 386
// is not made up for; the CPU starts counting again from the clock.
#pragma once

#include <algorithm>
#include <thread>

#include "hw/clock.h"

namespace machine {

class CpuPace {
public:
    void ran(const Clock& clock, MachineTime instructions) {
        if (clock.speed != Speed::real) return;
        MachineTime t = now(clock);
        cpu_at_ = std::max(cpu_at_, t) + instructions;
        if (cpu_at_ - t > kSlack) std::this_thread::sleep_for(cpu_at_ - t);
    }

private:
    static constexpr MachineTime kSlack{1000};
    MachineTime cpu_at_{0};
};

}  // namespace machine
