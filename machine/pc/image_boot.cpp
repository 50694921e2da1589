// SPDX-License-Identifier: MIT
#include "pc/image_boot.h"

#include <unicorn/unicorn.h>

#include <array>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "bios/post.h"
#include "bios/services.h"
#include "bios/system_services.h"
#include "cpu/block_counts.h"
#include "cpu/unicorn_engine.h"
#include "cpu/x86.h"
#include "dos/interrupts.h"
#include "hw/bus.h"
#include "pc/image_keyboard.h"
#include "pc/image_pace.h"
#include "pc/image_session.h"

namespace machine {
namespace {

using namespace std::chrono;
using cpu::address_text;
using cpu::check;
using cpu::kCarryFlag;
using cpu::kInterruptFlag;
using cpu::kNoEnd;
using cpu::kPostEntry;
using cpu::kResetAddress;
using cpu::kTrapFlag;
using cpu::kZeroFlag;

// The stubs' block in the ROM: eight bytes a vector, from F000:E000.
constexpr std::uint16_t kRomSegment = 0xF000;
constexpr std::uint16_t kStubs = 0xE000;
constexpr std::uint16_t kStubBytes = 8;
// The vector a stub's INT traps to the simulated BIOS with; whose service
// it is, the stub's place says.
constexpr std::uint8_t kTrap = 0xF1;
constexpr std::uint8_t kIret = 0xCF;

constexpr std::uint32_t kBootSector = 0x7C00;

constexpr std::uint32_t kMemoryKilobytes = 0x413;
constexpr std::uint32_t kTickCount = 0x46C;
constexpr std::uint32_t kMidnightFlag = 0x470;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
// The timer's input clock over its 65536 count: 18.2 interrupts a second.
constexpr std::int64_t kTimerHz = 1'193'182;
constexpr std::int64_t kTimerDivisor = 65536;

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint16_t kKeyboardData = 0x60;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kDebugPort = 0xE9;

// The vectors the BIOS serves; the rest point at an IRET.
constexpr std::array<std::uint8_t, 11> kServed{0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x15, 0x16, 0x18, 0x19, 0x1A};

std::uint64_t reg(uc_engine* uc, int id) { return cpu::read_register(uc, id); }
void set_reg(uc_engine* uc, int id, std::uint64_t v) { cpu::write_register(uc, id, v); }

std::uint16_t word_at(const Hardware& m, std::uint32_t at) {
    return static_cast<std::uint16_t>(memory_read(m, at) | memory_read(m, (at + 1) & 0xFFFFF) << 8);
}
void put_word(Hardware& m, std::uint32_t at, std::uint16_t v) {
    memory_write(m, at, static_cast<std::uint8_t>(v));
    memory_write(m, (at + 1) & 0xFFFFF, static_cast<std::uint8_t>(v >> 8));
}

std::int64_t ticks_at(MachineTime t) { return t.count() * kTimerHz / (kTimerDivisor * 1'000'000); }
MachineTime time_of_tick(std::int64_t tick) {
    return MachineTime((tick * kTimerDivisor * 1'000'000 + kTimerHz - 1) / kTimerHz);
}

}  // namespace

// One boot's CPU: the machine's memory, the ROM with its stubs executable,
// and the chip, timer and keyboard on its ports.
class ImageCpu {
public:
    ImageCpu(Machine& m, FloppyDrive& drive, ImageBoots& out, ImageSession& session);
    ImageCpu(const ImageCpu&) = delete;
    ImageCpu& operator=(const ImageCpu&) = delete;
    void boot();

private:
    enum class Stop : std::uint8_t { none, irq, ended };

    static void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void on_interrupt(uc_engine*, std::uint32_t vector, void* self);
    static std::uint32_t on_in(uc_engine*, std::uint32_t port, int size, void* self);
    static void on_out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* self);

    void post();
    void block(std::uint64_t address, std::uint32_t size);
    void interrupt(std::uint32_t vector);
    void serve(std::uint8_t vector);
    void timer_tick(Registers& r);
    void keyboard(Registers& r);
    void disk(Registers& r);
    void mirror_dos_clock(std::optional<DosDate> date = std::nullopt);
    void bootstrap(Registers& r);
    std::uint32_t port_in(std::uint16_t port);
    void port_out(std::uint16_t port, std::uint8_t value);
    // INT n as the CPU does it: flags, CS and IP pushed, IF and TF cleared.
    void dispatch(std::uint8_t vector, std::uint16_t cs, std::uint16_t ip);
    void stop(Stop why) {
        if (stop_ == Stop::none || why == Stop::ended) stop_ = why;
        uc_emu_stop(uc_);
    }
    void crash_at(const std::string& why, std::uint16_t segment, std::uint32_t offset) {
        if (out_.crash.empty()) out_.crash = why + " at " + address_text(segment, offset);
        stop(Stop::ended);
    }
    bool ended() const { return m_.halt != Halt::none || !out_.crash.empty() || boot_file_over_; }
    bool irq0_due() const { return now(m_.clock) >= next_tick_at_ && !in_service_ && (pic_mask_ & 1) == 0; }
    bool irq1_due() { return !irq1_in_service_ && (pic_mask_ & 2) == 0 && keys_.irq_wanted(m_.keyboard); }
    void catch_up() {
        const MachineTime ran(pending_ns_ / 1000);
        pending_ns_ %= 1000;
        advance(m_.clock, ran);
        pace_.ran(m_.clock, ran);
    }

    Machine& m_;
    FloppyDrive& drive_;
    ImageBoots& out_;
    ImageSession& session_;
    cpu::UnicornEngine engine_;
    uc_engine* uc_;
    Stop stop_ = Stop::none;
    std::exception_ptr error_;
    std::int64_t pending_ns_ = 0;
    std::int64_t since_contact_ = 0;
    std::int64_t ticks_counted_ = 0;
    MachineTime next_tick_at_{0};
    std::uint8_t pic_mask_ = 0xB8;  // as an AT BIOS leaves it: timer, keyboard, cascade and disk open
    bool in_service_ = false;
    bool irq1_in_service_ = false;
    ImageKeyboard keys_;
    CpuPace pace_;
    bool reading_key_ = false;  // an INT 16h read waiting in its stub
    bool key_wait_told_ = false;
    bool boot_file_over_ = false;
    cpu::BlockCounts counts_;
    std::string debug_line_;
};

ImageCpu::ImageCpu(Machine& m, FloppyDrive& drive, ImageBoots& out, ImageSession& session)
    : m_(m),
      drive_(drive),
      out_(out),
      session_(session),
      engine_(m, cpu::RomAccess::code, {this, &on_block, &on_interrupt, &on_in, &on_out}),
      uc_(engine_.get()) {}

void ImageCpu::post() {
    trace(m_, {TraceKind::post_begin});
    bios_post(m_);
    trace(m_, {TraceKind::post_end});
    // One diskette drive, the video the board's switches say (POST set them).
    m_.memory.ram[bda::kEquipment] = static_cast<std::uint8_t>((m_.memory.ram[bda::kEquipment] & 0x30) | 0x01);
    m_.memory.ram[bda::kEquipment + 1] = 0;
    put_word(m_, kMemoryKilobytes, kRamSize / 1024 - 1);
    for (std::uint32_t port = 0x400; port < 0x410; ++port) m_.memory.ram[port] = 0;  // no serial or parallel ports
    for (int v = 0; v < 256; ++v) {
        std::uint32_t stub = kRomBase + kStubs + static_cast<std::uint32_t>(v) * kStubBytes - kRomBase;
        m_.memory.rom[stub] = kIret;
        put_word(m_, static_cast<std::uint32_t>(v) * 4, static_cast<std::uint16_t>(kStubs + v * kStubBytes));
        put_word(m_, static_cast<std::uint32_t>(v) * 4 + 2, kRomSegment);
    }
    for (std::uint8_t v : kServed) {
        std::uint32_t at = kStubs + std::uint32_t{v} * kStubBytes;
        std::vector<std::uint8_t> code{0xCD, kTrap};
        if (v == 0x08) code.insert(code.end(), {0xCD, 0x1C});              // the user's tick after the BIOS's
        if (v == 0x09) code.insert(code.end(), {0x73, 0x02, 0xCD, 0x1B});  // Ctrl-Break (the carry): INT 1Bh
        // A read with no key waits with interrupts on and asks again (the carry), so IRQ 1 brings it.
        if (v == 0x16) code.insert(code.end(), {0x73, 0x03, 0xFB, 0xEB, 0xF9});
        if (v == 0x19)
            code.insert(code.end(), {0xEA, 0x00, 0x7C, 0x00, 0x00});  // into the boot sector
        else
            code.push_back(kIret);
        for (std::size_t i = 0; i < code.size(); ++i) m_.memory.rom[at + i] = code[i];
    }
    if (drive_.image) bios_install_diskette_table(m_, drive_.image->geometry());
    bios_install_configuration_table(m_);
    put_word(m_, 0x1E * 4, kDisketteTableOffset);
    put_word(m_, 0x1E * 4 + 2, kDisketteTableSegment);
    // The tick count from the chip's time of day, as POST sets it.
    std::uint32_t count = 0;
    Registers t;
    t.ax = 0x0200;
    bios_int1a(m_, t);
    auto bcd = [](std::uint8_t b) { return (b >> 4) * 10u + (b & 0x0Fu); };
    if (!t.carry) {
        std::uint32_t seconds = (bcd(t.ch()) * 60 + bcd(t.cl())) * 60 + bcd(t.dh());
        count = static_cast<std::uint32_t>(std::uint64_t{seconds} * kTimerHz / kTimerDivisor) % kTicksPerDay;
    }
    put_word(m_, kTickCount, static_cast<std::uint16_t>(count));
    put_word(m_, kTickCount + 2, static_cast<std::uint16_t>(count >> 16));
    m_.memory.ram[kMidnightFlag] = 0;
    ticks_counted_ = ticks_at(now(m_.clock));
    next_tick_at_ = time_of_tick(ticks_counted_ + 1);
    pic_mask_ = 0xB8;
    in_service_ = false;
    irq1_in_service_ = false;
    keys_.post(m_);
    drive_.changed = false;
}

void ImageCpu::boot() {
    post();
    set_reg(uc_, UC_X86_REG_CS, kRomSegment);
    // The BIOS's boot stack, holding the frame of an INT 19h as POST makes
    // it: the service answers its flags there, as it does any caller's.
    constexpr std::uint16_t kBootStack = 0x0030, kFrame = 0x0100 - 6;
    put_word(m_, linear(kBootStack, kFrame), 0);
    put_word(m_, linear(kBootStack, kFrame + 2), kRomSegment);
    put_word(m_, linear(kBootStack, kFrame + 4), 0x0002);
    set_reg(uc_, UC_X86_REG_SS, kBootStack);
    set_reg(uc_, UC_X86_REG_ESP, kFrame);
    set_reg(uc_, UC_X86_REG_EFLAGS, 0x0002);
    // INT 19h: what the BIOS does at the end of POST.
    std::uint64_t from = kRomBase + kStubs + 0x19 * kStubBytes;
    set_reg(uc_, UC_X86_REG_EIP, from - kRomBase);
    for (;;) {
        stop_ = Stop::none;
        uc_err err = uc_emu_start(uc_, from, kNoEnd, 0, 0);
        catch_up();
        video_touched(m_.video);
        if (error_) std::rethrow_exception(error_);
        if (ended()) return;
        auto cs = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS));
        auto ip = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EIP));
        auto flags = reg(uc_, UC_X86_REG_EFLAGS);
        if (err != UC_ERR_OK) {
            crash_at(std::string("the CPU stopped: ") + uc_strerror(err), cs, ip);
            return;
        }
        if (stop_ == Stop::none && memory_read(m_, linear(cs, static_cast<std::uint16_t>(ip - 1))) == 0xF4) {
            // HLT: with interrupts on, the next tick wakes it.
            if ((flags & kInterruptFlag) == 0 || (pic_mask_ & 1) != 0) {
                crash_at("halted with nothing to wake it (HLT)", cs, static_cast<std::uint16_t>(ip - 1));
                return;
            }
            if (now(m_.clock) < next_tick_at_) wait_for(m_.clock, next_tick_at_ - now(m_.clock));
            since_contact_ = 0;
        }
        if ((reg(uc_, UC_X86_REG_EFLAGS) & kInterruptFlag) != 0 && irq0_due()) {
            in_service_ = true;
            dispatch(0x08, static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS)),
                     static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EIP)));
        } else if ((reg(uc_, UC_X86_REG_EFLAGS) & kInterruptFlag) != 0 && irq1_due()) {
            irq1_in_service_ = true;
            keys_.irq_raised();
            dispatch(0x09, static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS)),
                     static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EIP)));
        }
        from = linear(static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS)),
                      static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EIP)));
    }
}

void ImageCpu::dispatch(std::uint8_t vector, std::uint16_t cs, std::uint16_t ip) {
    auto ss = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_SS));
    auto sp = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_ESP));
    auto flags = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EFLAGS));
    for (std::uint16_t word : {flags, cs, ip}) {
        sp = static_cast<std::uint16_t>(sp - 2);
        put_word(m_, linear(ss, sp), word);
    }
    set_reg(uc_, UC_X86_REG_ESP, sp);
    set_reg(uc_, UC_X86_REG_EFLAGS, flags & ~(kInterruptFlag | kTrapFlag));
    set_reg(uc_, UC_X86_REG_CS, word_at(m_, vector * 4u + 2));
    set_reg(uc_, UC_X86_REG_EIP, word_at(m_, vector * 4u));
}

void ImageCpu::block(std::uint64_t address, std::uint32_t size) {
    if (ended()) return stop(Stop::ended);
    if (address == kResetAddress || address == kPostEntry) {
        m_.halt = Halt::restart;
        return stop(Stop::ended);
    }
    const std::int64_t n = counts_.instructions(m_, address, size);
    pending_ns_ += n * m_.board.instruction_time.count();
    since_contact_ += n;
    if (pending_ns_ >= 1'000'000) catch_up();
    if (since_contact_ > cpu::kHangInstructions) {
        auto cs = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS));
        return crash_at("hung: no service call or port access in 5 s of instructions", cs,
                        static_cast<std::uint32_t>(address - (std::uint32_t{cs} << 4)));
    }
    if ((irq0_due() || irq1_due()) && (reg(uc_, UC_X86_REG_EFLAGS) & kInterruptFlag) != 0) stop(Stop::irq);
}

void ImageCpu::interrupt(std::uint32_t vector) {
    catch_up();
    auto cs = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_CS));
    auto ip = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_EIP));
    auto byte_before = [&](unsigned back) {
        return memory_read(m_, linear(cs, static_cast<std::uint16_t>(ip - back)));
    };
    bool software = (byte_before(2) == 0xCD && byte_before(1) == vector) || (vector == 3 && byte_before(1) == 0xCC) ||
                    (vector == 4 && byte_before(1) == 0xCE);
    if (!software) return crash_at("processor exception " + std::to_string(vector), cs, ip);
    std::uint16_t stub = static_cast<std::uint16_t>(ip - 2);
    if (vector == kTrap && cs == kRomSegment && stub >= kStubs && stub < kStubs + 256 * kStubBytes &&
        (stub - kStubs) % kStubBytes == 0)
        return serve(static_cast<std::uint8_t>((stub - kStubs) / kStubBytes));
    // Into the guest's own handler without leaving the engine: a new CS:IP
    // is taken up where the INT left off.
    dispatch(static_cast<std::uint8_t>(vector), cs, ip);
}

// A BIOS service on the registers as the caller left them; the flags it
// answers in go into the ones the stub's IRET takes back.
void ImageCpu::serve(std::uint8_t vector) {
    since_contact_ = 0;
    // With the power gone, no service runs.
    if (check_power(m_)) return stop(Stop::ended);
    static constexpr std::array<int, 8> ids{UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                                            UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_DS, UC_X86_REG_ES};
    Registers r;
    std::uint16_t* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es};
    for (std::size_t i = 0; i < ids.size(); ++i) *fields[i] = static_cast<std::uint16_t>(reg(uc_, ids[i]));
    auto ss = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_SS));
    auto sp = static_cast<std::uint16_t>(reg(uc_, UC_X86_REG_ESP));
    std::uint32_t flags_at = linear(ss, static_cast<std::uint16_t>(sp + 4));
    std::uint16_t flags = word_at(m_, flags_at);
    r.carry = (flags & kCarryFlag) != 0;
    r.zero = (flags & kZeroFlag) != 0;
    std::array<std::uint16_t, ids.size()> before{};
    for (std::size_t i = 0; i < ids.size(); ++i) before[i] = *fields[i];
    switch (vector) {
    case 0x08:
        timer_tick(r);
        break;
    case 0x09: {
        // The BIOS's end of interrupt; the carry has its stub call INT 1Bh.
        irq1_in_service_ = false;
        const bool ctrl_break = keys_.bios_int09(m_);
        auto live = reg(uc_, UC_X86_REG_EFLAGS);
        set_reg(uc_, UC_X86_REG_EFLAGS, ctrl_break ? live | kCarryFlag : live & ~std::uint64_t{kCarryFlag});
        break;
    }
    case 0x10:
        machine::interrupt(m_, vector, r);
        break;
    case 0x16:
        keyboard(r);
        break;
    case 0x11:
        r.ax = word_at(m_, bda::kEquipment);
        break;
    case 0x12:
        r.ax = word_at(m_, kMemoryKilobytes);
        break;
    case 0x13:
        disk(r);
        break;
    case 0x15:
        bios_int15(m_, r);
        break;
    case 0x18:
        bios_teletype(m_, "No bootable disk: the BIOS has no ROM BASIC.\r\n");
        crash_at("INT 18h: nothing to boot", kRomSegment, kStubs + 0x18 * kStubBytes);
        break;
    case 0x19:
        bootstrap(r);
        break;
    case 0x1A:
        if (r.ah() == 0x00) {
            r.dx = word_at(m_, kTickCount);
            r.cx = word_at(m_, kTickCount + 2);
            r.set_al(m_.memory.ram[kMidnightFlag]);
            m_.memory.ram[kMidnightFlag] = 0;
        } else if (r.ah() == 0x01) {
            put_word(m_, kTickCount, r.dx);
            put_word(m_, kTickCount + 2, r.cx);
            m_.memory.ram[kMidnightFlag] = 0;
            mirror_dos_clock();
        } else {
            const Registers asked = r;
            machine::interrupt(m_, vector, r);
            auto bcd = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
            if (asked.ah() == 0x05)
                mirror_dos_clock(DosDate{bcd(asked.ch()) * 100 + bcd(asked.cl()), bcd(asked.dh()), bcd(asked.dl())});
        }
        break;
    default:
        break;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (*fields[i] != before[i]) set_reg(uc_, ids[i], *fields[i]);
    flags = static_cast<std::uint16_t>((flags & ~(kCarryFlag | kZeroFlag)) | (r.carry ? kCarryFlag : 0) |
                                       (r.zero ? kZeroFlag : 0));
    put_word(m_, flags_at, flags);
    video_touched(m_.video);
    if (ended()) stop(Stop::ended);
}

// INT 13h, with the user's faults counted where the folder disk counts them.
void ImageCpu::disk(Registers& r) {
    const std::uint8_t function = r.ah();
    const bool transfer = function >= 0x02 && function <= 0x04;
    // --power-off counts the disk's transfers: a cut can fall between two sector writes.
    if (transfer && m_.floppy.faults.power_off_before == drive_.transfers + 1) {
        ++drive_.transfers;  // asked for, and never done
        cut_power(m_);
        return stop(Stop::ended);
    }
    bios_int13(m_, drive_, r);
    if (transfer && !r.carry) pass_time(m_.clock, m_.bios.config.sector_time * r.al());
    if (transfer && m_.floppy.faults.power_off_after == drive_.transfers) {
        cut_power(m_);
        stop(Stop::ended);
    }
    // Sectors read over code the CPU translated before: it must translate them again.
    if (function == 0x02 && r.al() != 0) {
        std::uint32_t from = linear(r.es, r.bx);
        check(uc_ctl_remove_cache(uc_, from, from + std::uint32_t{r.al()} * kSectorBytes), "translated code");
    }
    if (!r.carry) return;
    const DiskFaults& f = drive_.faults;
    const std::uint8_t status = r.ah();
    if (status == disk_status::kWriteProtected && f.write_protect) ++m_.floppy.faults.fired.write_protect;
    if ((status == disk_status::kBadCrc || status == disk_status::kSectorNotFound) && f.bad_sector)
        ++m_.floppy.faults.fired.disk;
    if (status == disk_status::kNotReady && f.not_ready) ++m_.floppy.faults.fired.disk;
    if (status == disk_status::kChanged && f.change_when_test_starts) ++m_.floppy.faults.fired.disk;
}

// INT 16h on the BIOS's buffer, which IRQ 1 fills. Asked with nothing typed,
// the program waits for a key from then on (the host looks at the screen and
// the typist types) until it takes one; a read with the buffer empty has its
// stub ask again with interrupts on (the carry), so the key comes through
// whatever the guest hooked on INT 09h.
void ImageCpu::keyboard(Registers& r) {
    auto may_type = [&] {
        Keyboard& k = m_.keyboard;
        return !k.scripted || typist_feed(k, now(m_.clock)) || !keys_.nothing_typed(m_);
    };
    auto told_waiting = [&] {
        if (key_wait_told_ || !keys_.nothing_typed(m_)) return;
        key_wait_told_ = true;
        if (m_.on_key_wait != nullptr) m_.on_key_wait(m_);
    };
    bool ask_again = false;
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        if (!reading_key_) {
            reading_key_ = true;
            if (m_.on_key_read != nullptr) m_.on_key_read(m_);
            told_waiting();
        }
        if (auto word = keys_.take(m_)) {
            const Registers asked = r;
            trace(m_, {TraceKind::service_begin, 0x16, 0, &asked});
            r.ax = *word;
            trace(m_, {TraceKind::service_end, 0x16, 0, &r});
            reading_key_ = key_wait_told_ = false;
            break;
        }
        if (m_.halt != Halt::none) break;
        if (!may_type()) {
            m_.halt = Halt::keys_exhausted;
            r.ax = 0;
            break;
        }
        poll(m_.clock);
        ask_again = true;
        break;
    }
    case 0x01:
    case 0x11: {
        told_waiting();
        poll(m_.clock);
        if (keys_.nothing_typed(m_) && !may_type()) m_.halt = Halt::keys_exhausted;
        auto word = keys_.peek(m_);
        r.zero = !word;
        if (word) r.ax = *word;
        break;
    }
    case 0x02:
    case 0x12:
        r.set_al(m_.memory.ram[0x417]);  // the shift keys: none held
        break;
    case 0x05:
        r.set_al(keys_.store(m_, r.cx) ? 0 : 1);
        break;
    default:
        break;
    }
    auto live = reg(uc_, UC_X86_REG_EFLAGS);
    set_reg(uc_, UC_X86_REG_EFLAGS, ask_again ? live | kCarryFlag : live & ~std::uint64_t{kCarryFlag});
}

// IRQ 0: the ticks since the last one counted (more than one when a
// service held the CPU), the day's wrap setting the midnight flag.
void ImageCpu::timer_tick(Registers&) {
    in_service_ = false;
    std::int64_t due = ticks_at(now(m_.clock));
    std::int64_t n = std::max<std::int64_t>(1, due - ticks_counted_);
    ticks_counted_ += n;
    next_tick_at_ = time_of_tick(ticks_counted_ + 1);
    std::uint64_t count =
        (std::uint64_t{word_at(m_, kTickCount + 2)} << 16 | word_at(m_, kTickCount)) + static_cast<std::uint64_t>(n);
    if (count >= kTicksPerDay) {
        count %= kTicksPerDay;
        m_.memory.ram[kMidnightFlag] = 1;
    }
    put_word(m_, kTickCount, static_cast<std::uint16_t>(count));
    put_word(m_, kTickCount + 2, static_cast<std::uint16_t>(count >> 16));
    if (m_.memory.ram[kMidnightFlag] != 0 && count < static_cast<std::uint64_t>(n))
        mirror_dos_clock(next_day(m_.dos_clock.date, m_.dos_clock.rules));
    else
        mirror_dos_clock();
}

// The host's copy of the floppy DOS's clock, for the status line, the trace
// and the clocks at the end: that DOS's time of day is the tick count, and
// its date moves on with the count's midnight; a date it sets goes to the
// chip through INT 1Ah 05h, and its "@@clock" lines set both.
void ImageCpu::mirror_dos_clock(std::optional<DosDate> date) {
    constexpr std::uint32_t kTickPart = 19663, kHundredthPart = 108000;
    std::uint32_t t = std::uint32_t{word_at(m_, kTickCount + 2)} << 16 | word_at(m_, kTickCount);
    std::uint32_t h = t / kTickPart * kHundredthPart + t % kTickPart * kHundredthPart / kTickPart;
    DosTime time{static_cast<int>(h / 360000), static_cast<int>(h / 6000 % 60), static_cast<int>(h / 100 % 60),
                 static_cast<int>(h % 100)};
    dos_start(m_.dos_clock, date.value_or(m_.dos_clock.date), time, now(m_.clock));
}

// INT 19h: the boot sector to 0000:7C00, entered with DL the drive; with no
// disk to boot, INT 18h.
void ImageCpu::bootstrap(Registers& r) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Registers read;
        read.ax = 0x0201;
        read.cx = 0x0001;
        read.bx = kBootSector;
        disk(read);
        if (!read.carry) {
            r.dx = 0x0000;
            set_reg(uc_, UC_X86_REG_SS, 0x0000);
            set_reg(uc_, UC_X86_REG_ESP, kBootSector);
            return;
        }
        Registers reset;
        disk(reset);
    }
    bios_teletype(m_, "Disk boot failure\r\n");
    crash_at("the BIOS could not read the boot sector (INT 19h)", kRomSegment, kStubs + 0x19 * kStubBytes);
}

std::uint32_t ImageCpu::port_in(std::uint16_t port) {
    catch_up();
    since_contact_ = 0;
    switch (port) {
    case kDebugPort:
        return kDebugPort;  // the port reads back as an emulator's debug console does
    case kPicMask:
        return pic_mask_;
    case kKeyboardData:
        return keys_.data_port();
    case kKeyboardControllerPort:
        return io_in(m_, port) | (keys_.output_full() ? 0x01 : 0x00);
    default:
        return io_in(m_, port);
    }
}

void ImageCpu::port_out(std::uint16_t port, std::uint8_t value) {
    catch_up();
    since_contact_ = 0;
    switch (port) {
    case kDebugPort:
        if (value == '\n') {
            trace_note(m_, "E9h: " + debug_line_);
            if (session_.line(m_, debug_line_)) boot_file_over_ = true;
            if (drive_.faults.change_when_test_starts && !out_.disk_changed && debug_line_.starts_with("@@run ") &&
                debug_line_.find("CENTRIO.EXE") != std::string::npos) {
                drive_.changed = true;
                out_.disk_changed = true;
            }
            out_.debug_lines.push_back(std::move(debug_line_));
            debug_line_.clear();
        } else if (value != '\r') {
            debug_line_ += static_cast<char>(value);
        }
        return;
    case kPicCommand:
        // A plain end of interrupt ends the one of highest priority in service.
        if (value == kEndOfInterrupt) {
            if (in_service_)
                in_service_ = false;
            else
                irq1_in_service_ = false;
        }
        return;
    case kPicMask:
        pic_mask_ = value;
        return;
    default:
        io_out(m_, port, value);
    }
    if (ended()) stop(Stop::ended);
}

// The engine's callbacks: nothing may be thrown through it.
void ImageCpu::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    auto& x = *static_cast<ImageCpu*>(self);
    try {
        x.block(address, size);
    } catch (...) {
        x.error_ = std::current_exception();
        x.stop(Stop::ended);
    }
}

void ImageCpu::on_interrupt(uc_engine*, std::uint32_t vector, void* self) {
    auto& x = *static_cast<ImageCpu*>(self);
    try {
        x.interrupt(vector);
    } catch (...) {
        x.error_ = std::current_exception();
        x.stop(Stop::ended);
    }
}

std::uint32_t ImageCpu::on_in(uc_engine*, std::uint32_t port, int size, void* self) {
    auto& x = *static_cast<ImageCpu*>(self);
    try {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) value |= x.port_in(static_cast<std::uint16_t>(port + i)) << (8 * i);
        return value;
    } catch (...) {
        x.error_ = std::current_exception();
        x.stop(Stop::ended);
        return 0xFFFFFFFF;
    }
}

void ImageCpu::on_out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* self) {
    auto& x = *static_cast<ImageCpu*>(self);
    try {
        for (int i = 0; i < size; ++i)
            x.port_out(static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
    } catch (...) {
        x.error_ = std::current_exception();
        x.stop(Stop::ended);
    }
}

ImageBoots boot_image_until_done(Machine& m, FloppyDrive& drive, Session& session, int max_boots) {
    ImageBoots out;
    ImageSession told(session);
    // The floppy's DOS keeps a correct date; the host reads it from what it tells.
    m.dos_clock = DosClock{};
    for (;;) {
        if (session.boots == max_boots) {
            session.boot_limit_reached = true;
            break;
        }
        session.boots++;
        trace(m, {TraceKind::boot, session.boots});
        // POST tells a restart's boot by it, and may take a time of its own.
        if (m.halt != Halt::restart) m.halt = Halt::none;
        {
            ImageCpu cpu(m, drive, out, told);
            cpu.boot();
        }
        told.boot_ended(m);
        if (!out.crash.empty()) {
            if (!session.runs.empty() && session.runs.back().end != RunEnd::exited)
                session.runs.back().end = RunEnd::crashed;
            break;
        }
        if (m.halt == Halt::power_off && m.power.cut) {
            session.power_cuts.push_back(
                {m.power.last_cut, drive.transfers, {}, std::int64_t{drive.sectors_written} * kSectorBytes});
            trace(m, {TraceKind::power_cut});
            power_cycle(m);
            trace(m, {TraceKind::power_back});
            m.dos_clock = DosClock{};
            continue;
        }
        if (m.halt != Halt::restart) break;
    }
    return out;
}

}  // namespace machine
