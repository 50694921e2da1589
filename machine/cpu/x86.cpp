// SPDX-License-Identifier: MIT
#include "cpu/x86.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "cpu/decode.h"
#include "cpu/unicorn_engine.h"
#include "dos/process.h"
#include "dos/guest.h"
#include "dos/interrupts.h"
#include "dos/break_and_critical_error.h"
#include "dosapi/dosapi.h"
#include "hw/bus.h"

namespace machine::cpu {
namespace {

using namespace std::chrono;

// The machine's BIOS is not code the CPU executes, so reaching the reset
// address or the self test's entry is the restart itself.
constexpr std::int64_t kPaceSliceNanoseconds = 2'000'000;
constexpr std::uint32_t kBlocksPerVideoTouch = 1u << 16;

const std::vector<std::string> kEnvironment{"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\"};

static_assert(offsetof(Video, further_pages) == sizeof(Screen) &&
                  sizeof(Screen) + sizeof(Video::further_pages) == kVideoMemorySize,
              "video memory is one run of bytes");

const char* exception_name(std::uint32_t vector) {
    switch (vector) {
    case 0x00:
        return "divide error";
    case 0x01:
        return "debug trap";
    case 0x05:
        return "BOUND range exceeded";
    case 0x06:
        return "invalid instruction";
    case 0x07:
        return "coprocessor instruction without a coprocessor";
    case 0x08:
        return "double fault";
    case 0x0C:
        return "stack access past the end of its segment";
    case 0x0D:
        return "memory access past the end of its segment";
    default:
        return "processor exception";
    }
}

// The registers a service works on, in the order of Registers, then the flags.
constexpr std::array<int, 9> kServiceRegisters{UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX,
                                               UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI,
                                               UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_EFLAGS};

// Read at a service call: those, then the stack the caller's handlers need.
constexpr auto kCallRegisters = [] {
    std::array<int, kServiceRegisters.size() + 3> ids{};
    std::copy(kServiceRegisters.begin(), kServiceRegisters.end(), ids.begin());
    ids[kServiceRegisters.size()] = UC_X86_REG_SS;
    ids[kServiceRegisters.size() + 1] = UC_X86_REG_SP;
    ids[kServiceRegisters.size() + 2] = UC_X86_REG_BP;
    return ids;
}();

const char* load_error_text(std::uint16_t error) {
    switch (error) {
    case doserr::kInsufficientMemory:
        return "not enough memory";
    case doserr::kInvalidFormat:
        return "not a program DOS can load";
    default:
        return "cannot be read";
    }
}

}  // namespace

// An emulated CPU with the machine's memory and the hooks of whichever
// program runs on it now. A program starts from the CPU's state at
// power-on; the code translated for earlier ones is kept where the memory
// under it has not changed since, so a program loaded again (the second
// part after the restart) is not translated again.
class Engine {
public:
    explicit Engine(DosMachine& m);
    ~Engine() {
        if (fresh_ != nullptr) uc_context_free(fresh_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    uc_engine* get() const { return uc_; }
    // Whether this engine's memory is that machine's as it is fitted now.
    bool fits(const DosMachine& m) const { return &m == machine_ && video_base(m.video) == video_at_; }
    // Whether a program is being emulated on it now (it may wait in a hook).
    bool busy() const { return busy_; }
    void begin(Execution* run) {
        check(uc_context_restore(uc_, fresh_), "power-on state");
        forget_changed_code();
        current = run;
    }
    // A program goes on where `saved` left it, after another ran here.
    void resume(Execution* run, uc_context* saved) {
        check(uc_context_restore(uc_, saved), "a program's state");
        forget_changed_code();
        current = run;
    }
    uc_err emulate(std::uint64_t from, std::uint64_t until) {
        busy_ = true;
        uc_err err = uc_emu_start(uc_, from, until, 0, 0);
        busy_ = false;
        return err;
    }
    int instructions_at(std::uint64_t address, std::uint32_t size);

    Execution* current = nullptr;
    DosMachine* machine() const { return machine_; }

private:
    static constexpr std::uint32_t kPage = 0x1000;
    static constexpr std::uint32_t kPages = (kWrapBase + kWrapSize) / kPage;

    void forget_changed_code();
    void note_code(std::uint64_t address, std::uint32_t size);
    const std::uint8_t* memory_at(std::uint32_t page) const;

    UnicornEngine unicorn_;
    uc_engine* uc_;
    uc_context* fresh_ = nullptr;
    DosMachine* machine_;
    std::uint32_t video_at_;
    bool busy_ = false;
    // The pages the CPU has run code from, and their bytes as it found them:
    // the machine writes a program's image and DOS's records behind the
    // engine's back, so what changed in between is found by comparing.
    std::bitset<kPages> has_code_;
    std::unique_ptr<std::uint8_t[]> known_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{kPages} * kPage);
    // Instructions per block, direct-mapped: asked on every block the CPU
    // enters, so a lookup must cost next to nothing; a clash just decodes again.
    struct BlockCount {
        std::uint64_t key = ~std::uint64_t{0};
        int instructions = 0;
    };
    std::vector<BlockCount> block_instructions_ = std::vector<BlockCount>(4096);
};

// One program run on an engine, with the machine as its memory,
// interrupt services and bus.
class Execution {
public:
    Execution(X86ProgramLoader& loader, DosMachine& m, const Process& p) : process(p), loader_(loader), m_(m) {}
    ~Execution() {
        if (saved_ != nullptr) uc_context_free(saved_);
    }
    Execution(const Execution&) = delete;
    Execution& operator=(const Execution&) = delete;

    void run();
    // Runs a handler DOS calls, from process.cs:ip on the stack at
    // process.ss:sp, until it returns to DOS (kHandlerReturn); the registers
    // in and out. False when it never came back.
    bool run_handler(Registers& r, std::uint16_t bp, std::uint16_t* flags_out, std::uint16_t* sp_out);
    void fail_from_handler(const std::string& why) {
        if (crash.empty()) crash = why;
        stop();
    }

    // The program at its last INT: where it returns to and its registers.
    struct Caller {
        std::uint16_t cs = 0, ip = 0, flags = 0, ss = 0, sp = 0, bp = 0;
        Registers registers{};
    };
    const Caller& caller() const { return caller_; }

    Process process;
    std::string crash;  // empty unless the run crashed

private:
    static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* data);
    static void on_interrupt(uc_engine* uc, std::uint32_t vector, void* data);
    static std::uint32_t on_in(uc_engine* uc, std::uint32_t port, int size, void* data);
    static void on_out(uc_engine* uc, std::uint32_t port, int size, std::uint32_t value, void* data);

    // A service call as the program made it: its registers, and the flags.
    struct Call {
        Registers registers{};
        std::array<std::uint64_t, kServiceRegisters.size()> values{};
    };

    void block(std::uint64_t address, std::uint32_t size);
    void interrupt(std::uint32_t vector);
    Call take_call(std::uint16_t segment, std::uint32_t offset);
    void answer(const Call& call);
    void run_deferred_exec();
    std::uint32_t port_in(std::uint16_t port, int size);
    void port_out(std::uint16_t port, int size, std::uint32_t value);

    friend class Engine;
    void attach(Engine& engine);
    // The program touched the machine: time catches up, the hang count restarts.
    void before_contact();
    void after_contact();
    void pace();
    bool ended() const {
        return m_.program_exited || m_.halt != Halt::none || loader_.stop_.load(std::memory_order_relaxed);
    }
    void stop() { uc_emu_stop(uc_); }
    void crash_at(const std::string& cause, std::uint16_t segment, std::uint32_t offset);
    void fail(std::exception_ptr error) {
        if (!error_) error_ = std::move(error);
        stop();
    }
    std::string cause_of(uc_err err);
    std::uint16_t cs() const { return static_cast<std::uint16_t>(read_register(uc_, UC_X86_REG_CS)); }
    std::uint32_t ip() const { return static_cast<std::uint32_t>(read_register(uc_, UC_X86_REG_EIP)); }

    X86ProgramLoader& loader_;
    DosMachine& m_;
    Engine* engine_ = nullptr;
    uc_engine* uc_ = nullptr;
    // A program's EXEC (INT 21h 4Bh) waits until the engine has stopped, so
    // that its child can run on the same engine rather than start another.
    bool defers_exec_ = false;
    std::optional<Call> exec_;
    uc_context* saved_ = nullptr;
    std::int64_t pending_nanoseconds_ = 0;
    std::int64_t since_contact_ = 0;
    std::int64_t paced_nanoseconds_ = 0;
    steady_clock::time_point paced_from_ = steady_clock::now();
    std::uint32_t blocks_ = 0;
    std::exception_ptr error_;
    Caller caller_{};
};

Engine::Engine(DosMachine& m)
    : unicorn_(m, RomAccess::data,
               {this, &Execution::on_block, &Execution::on_interrupt, &Execution::on_in, &Execution::on_out}),
      uc_(unicorn_.get()),
      machine_(&m),
      video_at_(video_base(m.video)) {
    check(uc_context_alloc(uc_, &fresh_), "power-on state");
    check(uc_context_save(uc_, fresh_), "power-on state");
}

// The bytes behind a page of the CPU's addresses, where memory holds any.
const std::uint8_t* Engine::memory_at(std::uint32_t page) const {
    std::uint32_t address = page * kPage;
    if (address < kRamSize) return machine_->memory.ram.data() + address;
    if (address >= video_at_ && address < video_at_ + kVideoMemorySize)
        return reinterpret_cast<const std::uint8_t*>(machine_->video.cells.data()) + (address - video_at_);
    if (address >= kWrapBase) return machine_->memory.ram.data() + (address - kWrapBase);
    return nullptr;
}

void Engine::note_code(std::uint64_t address, std::uint32_t size) {
    for (std::uint64_t page = address / kPage; page <= (address + size - 1) / kPage && page < kPages; ++page) {
        if (has_code_[page]) continue;
        const std::uint8_t* bytes = memory_at(static_cast<std::uint32_t>(page));
        if (bytes == nullptr) continue;
        std::memcpy(known_.get() + page * kPage, bytes, kPage);
        has_code_[page] = true;
    }
}

void Engine::forget_changed_code() {
    bool changed = false;
    for (std::uint32_t page = 0; page < kPages; ++page) {
        if (!has_code_[page]) continue;
        if (std::memcmp(memory_at(page), known_.get() + std::size_t{page} * kPage, kPage) == 0) continue;
        check(uc_ctl_remove_cache(uc_, page * kPage, (page + 1) * kPage), "translated code");
        has_code_[page] = false;
        changed = true;
    }
    if (changed) std::fill(block_instructions_.begin(), block_instructions_.end(), BlockCount{});
}

void Execution::attach(Engine& engine) {
    engine.begin(this);
    engine_ = &engine;
    uc_ = engine.get();
}

void Execution::run() {
    attach(loader_.idle_engine(m_));
    defers_exec_ = true;
    // CS first: the start address is linear, and the engine takes IP from it.
    write_register(uc_, UC_X86_REG_CS, process.cs);
    for (int id : {UC_X86_REG_DS, UC_X86_REG_ES}) write_register(uc_, id, process.psp);
    write_register(uc_, UC_X86_REG_SS, process.ss);
    write_register(uc_, UC_X86_REG_ESP, process.sp);
    write_register(uc_, UC_X86_REG_EFLAGS, kInterruptFlag | 0x0002);

    std::uint32_t from = linear(process.cs, process.ip);
    uc_err err = UC_ERR_OK;
    for (;;) {
        err = ended() ? UC_ERR_OK : engine_->emulate(from, kNoEnd);
        before_contact();
        video_touched(m_.video);
        if (error_) std::rethrow_exception(error_);
        if (!crash.empty() || ended()) return;
        if (!exec_) break;
        run_deferred_exec();
        if (!crash.empty() || ended()) return;
        from = linear(cs(), static_cast<std::uint16_t>(ip()));
    }
    std::uint32_t at = linear(cs(), static_cast<std::uint16_t>(ip()));
    if (err == UC_ERR_FETCH_PROT && (at == kResetAddress || at == kPostEntry))
        m_.halt = Halt::restart;
    else
        crash = cause_of(err);
}

// Between two stretches of emulation, so the child may take this engine;
// this program then goes on from its state at the INT.
void Execution::run_deferred_exec() {
    Call call = *exec_;
    exec_.reset();
    if (saved_ == nullptr) check(uc_context_alloc(uc_, &saved_), "a program's state");
    check(uc_context_save(uc_, saved_), "a program's state");
    machine::interrupt(m_, 0x21, call.registers);
    engine_->resume(this, saved_);
    answer(call);
}

bool Execution::run_handler(Registers& r, std::uint16_t bp, std::uint16_t* flags_out, std::uint16_t* sp_out) {
    attach(loader_.idle_engine(m_));
    write_register(uc_, UC_X86_REG_CS, process.cs);
    const std::uint16_t* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es};
    for (std::size_t i = 0; i < std::size(fields); ++i) write_register(uc_, kServiceRegisters[i], *fields[i]);
    write_register(uc_, UC_X86_REG_BP, bp);
    write_register(uc_, UC_X86_REG_SS, process.ss);
    write_register(uc_, UC_X86_REG_ESP, process.sp);
    // As INT leaves them: interrupts off.
    write_register(uc_, UC_X86_REG_EFLAGS, 0x0002);
    std::uint32_t back = linear(kDosCodeSegment, kHandlerReturn);
    uc_err err = engine_->emulate(linear(process.cs, process.ip), back);
    before_contact();
    video_touched(m_.video);
    if (error_) std::rethrow_exception(error_);
    if (!crash.empty() || ended()) return false;
    if (linear(cs(), static_cast<std::uint16_t>(ip())) != back) {
        crash = cause_of(err);
        return false;
    }
    std::uint16_t* out[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es};
    for (std::size_t i = 0; i < std::size(out); ++i)
        *out[i] = static_cast<std::uint16_t>(read_register(uc_, kServiceRegisters[i]));
    *flags_out = static_cast<std::uint16_t>(read_register(uc_, UC_X86_REG_EFLAGS));
    *sp_out = static_cast<std::uint16_t>(read_register(uc_, UC_X86_REG_SP));
    r.carry = (*flags_out & kCarryFlag) != 0;
    r.zero = (*flags_out & kZeroFlag) != 0;
    return true;
}

std::string Execution::cause_of(uc_err err) {
    std::uint16_t segment = cs();
    std::uint32_t offset = ip();
    std::string at = address_text(segment, offset);
    switch (err) {
    case UC_ERR_OK:
        if (memory_read(m_, linear(segment, static_cast<std::uint16_t>(offset - 1))) == 0xF4)
            return "halted with nothing to wake it (HLT) at " + address_text(segment, offset - 1);
        return "stopped for no reason at " + at;
    case UC_ERR_INSN_INVALID:
        return "invalid instruction at " + at;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
        return "jump into memory that holds no code at " + at;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
        return "access to memory that does not exist near " + at;
    default:
        return std::string(uc_strerror(err)) + " at " + at;
    }
}

void Execution::crash_at(const std::string& cause, std::uint16_t segment, std::uint32_t offset) {
    if (crash.empty()) crash = cause + " at " + address_text(segment, offset);
    stop();
}

int Engine::instructions_at(std::uint64_t address, std::uint32_t size) {
    if (size == 0) return 1;
    std::uint64_t key = address << 16 | size;
    BlockCount& slot = block_instructions_[(address ^ address >> 12 ^ size << 4) & (block_instructions_.size() - 1)];
    if (slot.key == key) return slot.instructions;
    note_code(address, size);
    int n = 0;
    if (address + size <= kRamSize) {
        n = count_instructions(std::span(machine_->memory.ram).subspan(address, size));
    } else {
        std::vector<std::uint8_t> code(size);
        for (std::uint32_t i = 0; i < size; ++i)
            code[i] = memory_read(*machine_, static_cast<std::uint32_t>(address + i));
        n = count_instructions(code);
    }
    slot = {key, n};
    return n;
}

void Execution::before_contact() {
    advance(m_.clock, MachineTime(pending_nanoseconds_ / 1000));
    pending_nanoseconds_ %= 1000;
}

void Execution::after_contact() {
    since_contact_ = 0;
    if (m_.clock.speed == Speed::real) {
        paced_from_ = steady_clock::now();
        paced_nanoseconds_ = 0;
    }
    if (ended()) stop();
}

// At real speed the CPU runs no faster than the 386 it stands for.
void Execution::pace() {
    auto due =
        paced_from_ + nanoseconds(static_cast<std::int64_t>(static_cast<double>(paced_nanoseconds_) / m_.clock.rate));
    auto now = steady_clock::now();
    if (due > now) std::this_thread::sleep_until(due);
    paced_from_ = std::max(due, now);
    paced_nanoseconds_ = 0;
}

void Execution::block(std::uint64_t address, std::uint32_t size) {
    if (ended()) return stop();
    std::int64_t n = engine_->instructions_at(address, size);
    since_contact_ += n;
    if (since_contact_ > kHangInstructions) {
        std::uint16_t segment = cs();
        return crash_at("hung: no service call or port access in 5 s of instructions", segment,
                        static_cast<std::uint32_t>(address - (std::uint32_t{segment} << 4)));
    }
    const std::int64_t spent = n * m_.board.instruction_time.count();
    pending_nanoseconds_ += spent;
    if (m_.clock.speed == Speed::real) {
        paced_nanoseconds_ += spent;
        if (paced_nanoseconds_ >= kPaceSliceNanoseconds) pace();
    }
    // A program may draw straight into video memory without a service call.
    if (++blocks_ % kBlocksPerVideoTouch == 0) video_touched(m_.video);
}

void Execution::interrupt(std::uint32_t vector) {
    before_contact();
    std::uint16_t segment = cs();
    std::uint32_t offset = ip();
    auto byte_before = [&](unsigned back) {
        return memory_read(m_, linear(segment, static_cast<std::uint16_t>(offset - back)));
    };
    // The engine reports a fault of the CPU like an INT; only an INT leaves its own bytes behind IP.
    bool software = (byte_before(2) == 0xCD && byte_before(1) == vector) || (vector == 3 && byte_before(1) == 0xCC) ||
                    (vector == 4 && byte_before(1) == 0xCE);
    if (!software) return crash_at(exception_name(vector), segment, offset);

    Call call = take_call(segment, offset);
    auto service = static_cast<std::uint8_t>(vector);
    if (service == 0x20) {  // INT 20h ends the program as 4C00h does
        service = 0x21;
        call.registers.ax = 0x4C00;
    }
    if (service == 0x21 && call.registers.ax >> 8 == 0x4B && defers_exec_) {
        exec_ = call;
        return stop();
    }
    machine::interrupt(m_, service, call.registers);
    answer(call);
}

// One engine call for the registers: a service call is the program's most
// frequent contact with the machine.
Execution::Call Execution::take_call(std::uint16_t segment, std::uint32_t offset) {
    std::array<std::uint64_t, kCallRegisters.size()> values{};
    std::array<void*, kCallRegisters.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = &values[i];
    std::array<int, kCallRegisters.size()> ids = kCallRegisters;  // the engine asks for them unconst
    check(uc_reg_read_batch(uc_, ids.data(), out.data(), static_cast<int>(ids.size())), "registers");

    Call call;
    std::copy_n(values.begin(), call.values.size(), call.values.begin());
    Registers& r = call.registers;
    std::uint16_t* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = static_cast<std::uint16_t>(values[i]);
    std::uint64_t flags = call.values.back();
    r.carry = (flags & kCarryFlag) != 0;
    r.zero = (flags & kZeroFlag) != 0;
    const std::uint64_t* stack = values.data() + kServiceRegisters.size();
    caller_ = {segment,
               static_cast<std::uint16_t>(offset),
               static_cast<std::uint16_t>(flags),
               static_cast<std::uint16_t>(stack[0]),
               static_cast<std::uint16_t>(stack[1]),
               static_cast<std::uint16_t>(stack[2]),
               r};
    return call;
}

void Execution::answer(const Call& call) {
    const Registers& r = call.registers;
    const std::uint16_t* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (*fields[i] != static_cast<std::uint16_t>(call.values[i]))
            write_register(uc_, kServiceRegisters[i], *fields[i]);
    std::uint64_t flags = call.values.back();
    std::uint64_t answered =
        (flags & ~std::uint64_t{kCarryFlag | kZeroFlag}) | (r.carry ? kCarryFlag : 0) | (r.zero ? kZeroFlag : 0);
    if (answered != flags) write_register(uc_, UC_X86_REG_EFLAGS, answered);
    video_touched(m_.video);
    after_contact();
}

std::uint32_t Execution::port_in(std::uint16_t port, int size) {
    before_contact();
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t{io_in(m_, static_cast<std::uint16_t>(port + i))} << (8 * i);
    after_contact();
    return value;
}

void Execution::port_out(std::uint16_t port, int size, std::uint32_t value) {
    before_contact();
    for (int i = 0; i < size; ++i)
        io_out(m_, static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
    after_contact();
}

// The engine's callbacks: nothing may be thrown through it.
void Execution::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* data) {
    auto& x = *static_cast<Engine*>(data)->current;
    try {
        x.block(address, size);
    } catch (...) {
        x.fail(std::current_exception());
    }
}

void Execution::on_interrupt(uc_engine*, std::uint32_t vector, void* data) {
    auto& x = *static_cast<Engine*>(data)->current;
    try {
        x.interrupt(vector);
    } catch (...) {
        x.fail(std::current_exception());
    }
}

std::uint32_t Execution::on_in(uc_engine*, std::uint32_t port, int size, void* data) {
    auto& x = *static_cast<Engine*>(data)->current;
    try {
        return x.port_in(static_cast<std::uint16_t>(port), size);
    } catch (...) {
        x.fail(std::current_exception());
        return 0xFFFFFFFF;
    }
}

void Execution::on_out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* data) {
    auto& x = *static_cast<Engine*>(data)->current;
    try {
        x.port_out(static_cast<std::uint16_t>(port), size, value);
    } catch (...) {
        x.fail(std::current_exception());
    }
}

X86ProgramLoader::X86ProgramLoader(std::function<void()> while_running) : while_running_(std::move(while_running)) {}

// On the program's stack below its INT 21h, as DOS's own stack would hold
// them: for INT 24h the program's return and registers at the call, then the
// return to DOS that every handler DOS calls takes.
void X86ProgramLoader::call_handler(DosMachine& m, std::uint8_t vector, FarPointer at, Registers& r, std::uint16_t bp) {
    if (running_.empty()) return;
    Execution& outer = *running_.back();
    const Execution::Caller& c = outer.caller();
    std::uint16_t sp = c.sp;
    auto push = [&](std::uint16_t word) {
        sp = static_cast<std::uint16_t>(sp - 2);
        std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
        guest_write(m, c.ss, sp, bytes, 2);
    };
    if (vector == 0x24) {
        const Registers& u = c.registers;
        for (std::uint16_t word : {c.flags, c.cs, c.ip, u.es, u.ds, c.bp, u.di, u.si, u.dx, u.cx, u.bx, u.ax})
            push(word);
    }
    std::uint16_t before_return = sp;
    for (std::uint16_t word : {c.flags, kDosCodeSegment, kHandlerReturn}) push(word);
    Process p = outer.process;
    p.cs = at.segment;
    p.ip = at.offset;
    p.ss = c.ss;
    p.sp = sp;
    Execution handler(*this, m, p);
    running_.push_back(&handler);
    std::uint16_t flags = 0;
    std::uint16_t sp_after = 0;
    bool returned = false;
    try {
        returned = handler.run_handler(r, bp, &flags, &sp_after);
    } catch (...) {
        running_.pop_back();
        throw;
    }
    running_.pop_back();
    if (!handler.crash.empty()) outer.fail_from_handler(handler.crash);
    if (!returned) return;
    // INT 23h: IRET goes on; a far return that leaves the flags behind asks,
    // with the carry, to end the program.
    if (vector == 0x23) r.carry = sp_after != before_return && (flags & kCarryFlag) != 0;
}

X86ProgramLoader::~X86ProgramLoader() = default;

Engine& X86ProgramLoader::idle_engine(DosMachine& m) {
    for (std::unique_ptr<Engine>& engine : engines_) {
        if (engine->busy()) continue;
        if (!engine->fits(m)) engine = std::make_unique<Engine>(m);
        return *engine;
    }
    return *engines_.emplace_back(std::make_unique<Engine>(m));
}

ProgramRun X86ProgramLoader::run(DosMachine& m, const std::vector<std::string>& args) {
    if (!running_.empty()) return execute(m, args, false);
    stop_ = false;
    crash_.clear();
    if (!while_running_) return execute(m, args, true);
    ProgramRun result;
    run_program_beside([&] { result = execute(m, args, true); }, while_running_, [&] { stop_everything(m); });
    return result;
}

ProgramRun X86ProgramLoader::run_child(DosMachine& m, const std::vector<std::string>& args) {
    if (running_.empty()) {
        stop_ = false;
        crash_.clear();
    }
    return execute(m, args, false);
}

// From the caller's thread: every running program stops at its next block,
// and a service waiting for a key or the clock returns at its next look.
void X86ProgramLoader::stop_everything(DosMachine& m) {
    stop_.store(true);
    std::atomic_ref<Halt>(m.halt).store(Halt::power_off);
}

ProgramRun X86ProgramLoader::execute(DosMachine& m, const std::vector<std::string>& args, bool outermost) {
    ProgramRun run;
    const StreamMarks from = begin_program(m, run, args, outermost);
    if (outermost) install_dos_vectors(m);
    HandlerCaller* caller_before = m.handler_caller;
    m.handler_caller = this;

    auto file = read_program_file(m.floppy, args.at(0));
    LoadRequest request;
    if (file) request.file = *file;
    request.args = args;
    request.environment = kEnvironment;
    if (!running_.empty()) request.parent_psp = running_.back()->process.psp;
    Loaded loaded = file ? dos_load(m, request) : Loaded{{}, doserr::kFileNotFound};
    if (loaded.error != 0) {
        crash_ = args[0] + " did not start: " + load_error_text(loaded.error);
        run.end = RunEnd::crashed;
        run.load_error = loaded.error;
        return run;
    }

    Execution x(*this, m, loaded.process);
    running_.push_back(&x);
    try {
        x.run();
    } catch (...) {
        running_.pop_back();
        m.handler_caller = caller_before;
        throw;
    }
    running_.pop_back();
    m.handler_caller = caller_before;
    dos_end(m, loaded.process);

    // A CPU that faulted or hung stops the PC: its parent does not run on.
    if (!x.crash.empty()) {
        crash_ = x.crash;
        if (!outermost && m.halt == Halt::none) m.halt = Halt::crashed;
    }
    end_program(m, run, from, !x.crash.empty());
    if (outermost) floppy_close_all(m.floppy);
    return run;
}

}  // namespace machine::cpu
