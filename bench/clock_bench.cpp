// SPDX-License-Identifier: MIT
// What the program's waits cost in host time on the virtual clock.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "platform/dos.h"

namespace {

void VirtualSleepThreeSeconds(benchmark::State& state) {
    auto pc = std::make_unique<machine::Machine>();
    machine::attach(pc.get());
    for (auto _ : state) {
        machine::dos_start(pc->dos_clock, {1999, 12, 31}, {23, 59, 59, 90}, machine::now(pc->clock));
        dos::sleep(3);
    }
    machine::attach(nullptr);
}
BENCHMARK(VirtualSleepThreeSeconds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
