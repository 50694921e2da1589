// SPDX-License-Identifier: MIT
// The emulated 386 (Unicorn) as the PC's CPU: it executes a program file's
// own bytes in real mode, with the machine's RAM, video memory and ROM as
// its memory; INT reaches the machine's interrupt services and IN/OUT its bus.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/program.h"

namespace machine::cpu {

// The stated speed: a 386 at 20 MHz taking 4 clocks an instruction on
// average, so 5 million instructions a second, each 200 ns of machine time.
inline constexpr std::int64_t kClockHz = 20'000'000;
inline constexpr std::int64_t kClocksPerInstruction = 4;
inline constexpr std::int64_t kInstructionNanoseconds = 1'000'000'000 * kClocksPerInstruction / kClockHz;
// Code that runs this long without a service call or a port access has hung.
inline constexpr std::int64_t kHangInstructions = 5 * kClockHz / kClocksPerInstruction;

class Execution;
class Engine;

class X86ProgramLoader final : public ProgramLoader, public HandlerCaller {
public:
    // `while_running` is called about every 10 ms while a program runs (the
    // emulation then has a thread of its own); an exception from it stops
    // the program and leaves the run.
    explicit X86ProgramLoader(std::function<void()> while_running = {});
    ~X86ProgramLoader() override;
    X86ProgramLoader(const X86ProgramLoader&) = delete;
    X86ProgramLoader& operator=(const X86ProgramLoader&) = delete;

    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override;
    // A program file started by a program that another CPU runs (the
    // linked-in one): its child in DOS's eyes, on this thread.
    ProgramRun run_child(DosMachine& m, const std::vector<std::string>& args);
    // A handler of the running program that DOS calls (INT 23h, 24h), on an
    // engine of its own while the program waits in its INT 21h.
    void call_handler(DosMachine& m, std::uint8_t vector, FarPointer at, Registers& r, std::uint16_t bp) override;

    // Why the last run that crashed stopped, on one line with its address.
    std::string crash_message() const override { return crash_; }

private:
    friend class Execution;
    ProgramRun execute(DosMachine& m, const std::vector<std::string>& args, bool outermost);
    void stop_everything(DosMachine& m);
    // The first engine no program is being emulated on, or a new one.
    Engine& idle_engine(DosMachine& m);

    std::function<void()> while_running_;
    std::string crash_;
    // The programs running, outermost first: a child started by EXEC runs on
    // its parent's engine, a handler DOS calls from within a service on an
    // engine of its own.
    std::vector<Execution*> running_;
    // Kept from run to run, with the code they translated: starting one costs
    // milliseconds, much of a whole test.
    std::vector<std::unique_ptr<Engine>> engines_;
    // Set from the caller's thread to stop the emulation at its next block.
    std::atomic<bool> stop_{false};
};

}  // namespace machine::cpu
