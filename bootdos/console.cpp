// SPDX-License-Identifier: MIT
// The console: the BIOS's screen and keyboard, mirrored to the debug
// console at port E9h (QEMU's debugcon, Bochs's port E9 hack), where event
// lines starting with "@@" let a harness follow a run without a screen.
// An emulator without that port (DOSBox) has a harness on COM1 instead: it
// gets the debug console there and types keys there.
#include "kernel.h"
#include "hello.h"

namespace kdos {
namespace {

enum { DEBUG_PORT = 0xE9 };
bool debug_midline;
bool scan_pending;
uint8_t pending_scan;

// COM1's registers from its base, the ones used here.
enum {
    UART_DATA = 0,
    UART_INTERRUPTS = 1,
    UART_FIFO_CONTROL = 2,
    UART_LINE_CONTROL = 3,
    UART_MODEM_CONTROL = 4,
    UART_LINE_STATUS = 5
};
enum : uint8_t {
    LINE_DATA_READY = 0x01,
    LINE_TRANSMIT_EMPTY = 0x20,
    DIVISOR_LATCH = 0x80,
    EIGHT_BITS = 0x03,
    FIFO_CLEAR = 0x07
};
// A harness greets with HARNESS_HELLO at 115200 bit/s, eight bits, no
// parity, one stop bit. Anything else on COM1 (a modem, a mouse, a printer)
// never hears from the DOS nor types a key: COM1 is used only after those
// bytes came. The wait for them is short, as a PC with a COM1 and no
// harness pays it at every boot; a harness repeats its hello until the DOS
// answers (HARNESS_ANSWER), or leads it with more '@' than two, as the
// receiver is emptied when the DOS begins to listen.
const char HARNESS_ANSWER[] = "@@greeted\n";
enum { HELLO_TICKS = 9, BYTE_TICKS = 2, HELLO_BYTES = 64, RECEIVER_BYTES = 32 };
uint16_t harness_port;
bool harness_key_held;
uint16_t harness_key;

// A byte on serial port `port` within `wait` timer ticks (0: only if one is
// there now), or -1. Ticks are counted as they change, so a BIOS's midnight
// wrap does not end the wait early.
int serial_byte(uint16_t port, uint16_t wait) {
    uint16_t last = peekw(0x40, 0x6C), passed = 0;
    for (;;) {
        if (inb(static_cast<uint16_t>(port + UART_LINE_STATUS)) & LINE_DATA_READY)
            return inb(static_cast<uint16_t>(port + UART_DATA));
        if (passed >= wait) return -1;
        uint16_t now = peekw(0x40, 0x6C);
        if (now != last) {
            last = now;
            passed++;
        }
    }
}

// The UART as the harness expects it, whatever the last boot or the BIOS
// left: a warm start keeps the rate, and a byte that came before the DOS
// listened would stand in front of the hello.
void uart_reset(uint16_t port) {
    outb(static_cast<uint16_t>(port + UART_INTERRUPTS), 0);
    outb(static_cast<uint16_t>(port + UART_LINE_CONTROL), DIVISOR_LATCH);
    outb(static_cast<uint16_t>(port + UART_DATA), 1);
    outb(static_cast<uint16_t>(port + UART_INTERRUPTS), 0);
    outb(static_cast<uint16_t>(port + UART_LINE_CONTROL), EIGHT_BITS);
    // A 16550's FIFOs cleared and left off; an 8250 has no such register.
    outb(static_cast<uint16_t>(port + UART_FIFO_CONTROL), FIFO_CLEAR);
    outb(static_cast<uint16_t>(port + UART_FIFO_CONTROL), 0);
    for (uint8_t i = 0; i < RECEIVER_BYTES; i++) {
        if (!(inb(static_cast<uint16_t>(port + UART_LINE_STATUS)) & LINE_DATA_READY)) break;
        inb(static_cast<uint16_t>(port + UART_DATA));
    }
}

// Whether a whole hello comes within HELLO_TICKS ticks (or, once one has
// begun, each of its bytes within BYTE_TICKS of the last), among no more
// than HELLO_BYTES bytes of other talk.
bool hello_heard(uint16_t port) {
    uint16_t last = peekw(0x40, 0x6C), listened = 0, quiet = 0;
    uint8_t matched = 0, heard = 0;
    for (;;) {
        if (inb(static_cast<uint16_t>(port + UART_LINE_STATUS)) & LINE_DATA_READY) {
            matched = hello_step(matched, static_cast<char>(inb(static_cast<uint16_t>(port + UART_DATA))));
            if (hello_whole(matched)) return true;
            if (++heard == HELLO_BYTES) return false;
            quiet = 0;
            continue;
        }
        uint16_t now = peekw(0x40, 0x6C);
        if (now != last) {
            last = now;
            listened++;
            quiet++;
        }
        if (matched ? quiet > BYTE_TICKS : listened > HELLO_TICKS) return false;
    }
}

void harness_putc(char c) {
    // A port that never empties (no UART behind it after all) costs a
    // bounded wait a byte, never a hang.
    for (uint16_t i = 0; i < 0xFFFF; i++)
        if (inb(static_cast<uint16_t>(harness_port + UART_LINE_STATUS)) & LINE_TRANSMIT_EMPTY) break;
    outb(static_cast<uint16_t>(harness_port + UART_DATA), static_cast<uint8_t>(c));
}

// A key the harness typed: two bytes, the character and the scan code, as
// INT 16h gives them.
bool harness_key_ready() {
    if (harness_port == 0) return false;
    if (harness_key_held) return true;
    int c = serial_byte(harness_port, 0);
    if (c < 0) return false;
    int scan = serial_byte(harness_port, BYTE_TICKS);
    harness_key = static_cast<uint16_t>((scan < 0 ? 0 : scan) << 8 | c);
    harness_key_held = true;
    return true;
}

bool bios_key_ready() {
    uint16_t ax = 0x0100;
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
    return !none;
}

void bios_teletype(char c) {
    uint16_t ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
    uint16_t bx = 0x0007;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "cx", "dx", "memory");
}

}  // namespace

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_space(char c) { return c == ' ' || c == '\t'; }

void far_copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
    asm volatile("push %%ds\n\tpush %%es\n\tmov %3, %%es\n\tmov %4, %%ds\n\trep movsb\n\tpop %%es\n\tpop %%ds"
                 : "+D"(doff), "+S"(soff), "+c"(n)
                 : "r"(dseg), "r"(sseg)
                 : "memory");
}

void far_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t n) {
    asm volatile("push %%es\n\tmov %2, %%es\n\trep stosb\n\tpop %%es"
                 : "+D"(off), "+c"(n)
                 : "r"(seg), "a"(value)
                 : "memory");
}

void set_vector(uint8_t n, uint32_t vector) {
    asm volatile("cli");
    pokew(0, static_cast<uint16_t>(n * 4), static_cast<uint16_t>(vector));
    pokew(0, static_cast<uint16_t>(n * 4 + 2), static_cast<uint16_t>(vector >> 16));
    asm volatile("sti");
}

void harness_boot() {
    // QEMU's debugcon and Bochs's port E9 hack read back E9h; without them
    // the port reads FFh.
    if (inb(DEBUG_PORT) == DEBUG_PORT) return;
    uint16_t port = peekw(0x40, 0x00);
    if (port == 0) return;
    // 115200 bit/s, no interrupts: the debug console is long, and an
    // emulator times the bytes by the rate.
    uart_reset(port);
    if (!hello_heard(port)) return;
    outb(static_cast<uint16_t>(port + UART_MODEM_CONTROL), 0x03);  // DTR and RTS
    harness_port = port;
    // The answer stops a harness that repeats its hello; what it sent in
    // the meantime is no key.
    for (const char* p = HARNESS_ANSWER; *p; p++) harness_putc(*p);
    for (uint8_t i = 0; i < HELLO_BYTES && serial_byte(port, BYTE_TICKS) >= 0; i++) {}
}

void debug_putc(char c) {
    outb(DEBUG_PORT, static_cast<uint8_t>(c));
    if (harness_port != 0) harness_putc(c);
    debug_midline = c != '\n';
}

void debug_text(const char* s) {
    while (*s) debug_putc(*s++);
}

// The one number printer: v in decimal, at least `width` characters, `pad`
// on the left, to either output.
static void put_dec(void (*put)(char), uint32_t v, int width, char pad) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (width-- > n) put(pad);
    while (n > 0) put(digits[--n]);
}

void debug_dec(uint32_t v, int width) { put_dec(debug_putc, v, width, '0'); }

void event_begin(const char* text) {
    if (debug_midline) debug_putc('\n');
    debug_text("@@");
    debug_text(text);
}

void event_end() { debug_putc('\n'); }

void event(const char* text) {
    event_begin(text);
    event_end();
}

void con_putc(char c) {
    bios_teletype(c);
    // CR LF is one line end on the debug console.
    if (c != '\r') debug_putc(c);
}

void con_write(const char* s) {
    while (*s) con_putc(*s++);
}

void con_write_n(const char* s, uint16_t n) {
    for (uint16_t i = 0; i < n; i++) con_putc(s[i]);
}

void con_dec(uint32_t v, int width, char pad) { put_dec(con_putc, v, width, pad); }

// The text screen, one "@@|" line a row with trailing blanks cut, each
// followed by a "@@#" line of its attributes.
void dump_screen() {
    uint8_t mode = peekb(0x40, 0x49);
    uint16_t columns = peekw(0x40, 0x4A);
    if (columns == 0 || columns > 132) columns = 80;
    uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
    event("screen");
    for (uint16_t row = 0; row < 25; row++) {
        uint16_t base = static_cast<uint16_t>(row * columns * 2);
        uint16_t end = columns;
        while (end > 0 && peekb(segment, static_cast<uint16_t>(base + (end - 1) * 2)) <= ' ') end--;
        event_begin("|");
        for (uint16_t x = 0; x < end; x++) {
            uint8_t c = peekb(segment, static_cast<uint16_t>(base + x * 2));
            debug_putc(c < ' ' ? ' ' : static_cast<char>(c));
        }
        event_end();
        // The row's attributes in hex, every column: a blank keeps its colour.
        event_begin("#");
        for (uint16_t x = 0; x < columns; x++) {
            uint8_t a = peekb(segment, static_cast<uint16_t>(base + x * 2 + 1));
            debug_putc("0123456789ABCDEF"[a >> 4]);
            debug_putc("0123456789ABCDEF"[a & 15]);
        }
        event_end();
    }
}

bool key_ready() { return bios_key_ready() || harness_key_ready(); }

// A wait's start and end in ticks and the timer's clocks into the tick
// (1193182 a second), so a harness knows how much machine time the typist
// took, whatever the clocks are set to meanwhile. The tick count is read
// from the BIOS's data area, not through INT 1Ah, which would take the
// BIOS's midnight flag from the DOS clock. A BIOS runs the timer as a rate
// generator (its count falls by one a clock) or as a square wave (by two
// through each half of the tick, the output high in the first); a tick
// whose interrupt is still pending has begun but is not yet counted.
static void event_ticks(const char* text) {
    asm volatile("cli");
    uint32_t ticks = peek_far(0x40, 0x6C);
    outb(0x43, 0xC2);  // read back channel 0's status and count
    uint8_t status = inb(0x40);
    uint16_t count = inb(0x40);
    count = static_cast<uint16_t>(count | inb(0x40) << 8);
    outb(0x20, 0x0A);  // the interrupt controller's request register
    bool pending = inb(0x20) & 1;
    asm volatile("sti");
    uint16_t clocks = static_cast<uint16_t>(0 - count);
    if ((status & 0x06) == 0x06) clocks = static_cast<uint16_t>((status & 0x80 ? 0 : 0x8000) + clocks / 2);
    if (pending && clocks < 0x8000) ticks++;
    event_begin(text);
    debug_dec(ticks, 1);
    debug_putc(' ');
    debug_dec(clocks, 1);
    event_end();
}

static uint16_t wait_key() {
    while (harness_port != 0 && !bios_key_ready()) {
        if (harness_key_ready()) {
            harness_key_held = false;
            return harness_key;
        }
    }
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax) : : "memory");
    return ax;
}

uint16_t key_read() {
    if (key_ready()) return wait_key();
    dump_screen();
    event_ticks("key-wait ");
    uint16_t key = wait_key();
    event_ticks("key-taken ");
    return key;
}

void check_break() {
    con_write("^C\r\n");
    uint32_t vector = get_vector(0x23);
    if (vector == (static_cast<uint32_t>(kernel_segment) << 16 | near(reinterpret_cast<void*>(int23_entry)))) {
        if (in_program()) terminate(0, 1);
        return;
    }
    call_vector(vector, 0, 0);
    if (call_carry && in_program()) terminate(0, 1);
}

uint8_t con_getc(bool break_checked) {
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    for (;;) {
        uint16_t key = key_read();
        uint8_t c = static_cast<uint8_t>(key);
        if (c == 0 || c == 0xE0) {
            if ((key >> 8) == 0) continue;
            scan_pending = true;
            pending_scan = static_cast<uint8_t>(key >> 8);
            return 0;
        }
        if (break_checked && c == 3) {
            check_break();
            continue;
        }
        return c;
    }
}

uint16_t read_line(char* buffer, uint16_t size) {
    uint16_t n = 0;
    for (;;) {
        uint8_t c = con_getc(true);
        if (c == 0) {
            con_getc(false);  // an extended key's scan code: ignored
            continue;
        }
        if (c == '\r') break;
        if (c == 8) {
            if (n > 0) {
                n--;
                con_write("\b \b");
            }
            continue;
        }
        if (c < ' ' || n + 1 >= size) continue;
        buffer[n++] = static_cast<char>(c);
        con_putc(static_cast<char>(c));
    }
    buffer[n] = '\0';
    con_write("\r\n");
    return n;
}

}  // namespace kdos
