// SPDX-License-Identifier: MIT
// The platform on the simulated PC: each operation loads the registers and
// calls the PC's own interrupt services, I/O bus or memory, as the program's
// real-mode build does through INT, IN/OUT and far pointers. Buffers cross
// through a transfer area in the PC's conventional memory, as a DOS
// extender's do.
#include <cstring>

#include "bios/services.h"
#include "dos/guest.h"
#include "dos/interrupts.h"
#include "dos/break_and_critical_error.h"
#include "hw/bus.h"
#include "pc/machine.h"
#include "pc/process.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/output.h"
#include "platform/ports.h"
#include "platform/raw.h"

namespace dos {
namespace {

using machine::pair;
using machine::Registers;

// Everything the program hands to DOS is copied here first, since an interrupt service takes a
// 16-bit segment and offset and not a host pointer.
constexpr uint16_t TRANSFER_SEGMENT = 0x9000;
// 32768 bytes, so a full piece still fits the 16-bit count in CX and leaves the upper half of the
// segment for the exec block and the handler addresses.
constexpr unsigned TRANSFER_SIZE = 0x8000;
// The parameter block of an exec, after the transfer area's text.
constexpr uint16_t EXEC_BLOCK = TRANSFER_SIZE;
// The block before it is 14 bytes long, so the 0x20 bytes between them keep the two apart.
constexpr uint16_t EXEC_TAIL = TRANSFER_SIZE + 0x20;

machine::Machine& pc() { return machine::current(); }

// The registers come in by value and the service changes that copy, so a caller that needs the
// answers must keep what is returned. The check for the program's end follows each interrupt,
// before any answer is used.
Registers call(uint8_t vector, Registers r) {
    machine::interrupt(pc(), vector, r);
    machine::end_program_if_done(pc());
    return r;
}

Registers dos_call(uint16_t ax) {
    Registers r;
    r.ax = ax;
    return call(0x21, r);
}

void to_transfer(const void* data, unsigned count) { machine::guest_write(pc(), TRANSFER_SEGMENT, 0, data, count); }

void from_transfer(void* data, unsigned count) { machine::guest_read(pc(), TRANSFER_SEGMENT, 0, data, count); }

// A path in the transfer area, as DS:DX; false when it cannot fit there.
bool path_call(uint16_t ax, const char* path, uint16_t cx, Registers* out) {
    size_t length = std::strlen(path);
    // The closing zero byte needs room too: a path of 32767 characters fills the area exactly, one
    // of 32768 is refused before anything is written.
    if (length >= TRANSFER_SIZE) return false;
    to_transfer(path, static_cast<unsigned>(length + 1));
    Registers r;
    r.ax = ax;
    r.cx = cx;
    r.ds = TRANSFER_SEGMENT;
    r.dx = 0;
    *out = call(0x21, r);
    return true;
}

// DOS sets carry on failure and puts the error code in AX. The code comes back negated, so AX = 5
// with carry gives -5, while a success stays in 0 to 65535 because int is wider than AX.
int result(const Registers& r) { return r.carry ? -static_cast<int>(r.ax) : static_cast<int>(r.ax); }

// INT 21h 42h from `whence` (0 start, 1 here, 2 end); DX:AX comes back as
// the position reached.
Registers seek(int handle, uint8_t whence, uint32_t offset) {
    Registers r;
    r.ax = pair(0x42, whence);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    return call(0x21, r);
}

uint32_t position_of(const Registers& r) { return static_cast<uint32_t>(r.dx) << 16 | r.ax; }

// The file's position and size, found by seeking to its end and back: 0, or
// the negated DOS error of the first seek that failed.
int32_t measure(int handle, uint32_t* position, uint32_t* size) {
    Registers here = seek(handle, 1, 0);
    if (here.carry) return -static_cast<int32_t>(here.ax);
    Registers end = seek(handle, 2, 0);
    if (end.carry) return -static_cast<int32_t>(end.ax);
    Registers back = seek(handle, 0, position_of(here));
    if (back.carry) return -static_cast<int32_t>(back.ax);
    *position = position_of(here);
    *size = position_of(end);
    return 0;
}

// The program's INT 23h and INT 24h handlers, at addresses past the transfer
// area's text and exec block that hold no code: the PC calls them here.
constexpr machine::FarPointer BREAK_HANDLER = {TRANSFER_SEGMENT, 0xFFF0};
constexpr machine::FarPointer CRITICAL_HANDLER = {TRANSFER_SEGMENT, 0xFFF4};
// What the handler saw is the program's data, as the real-mode handler's
// word is: kept in the program's span (cmake/program_state.ld), so a run
// does not report an earlier run's error. The web build has no linker
// script: there the span is this file's and the program's data, in link order.
#ifdef __EMSCRIPTEN__
int failed_critical = 0;
#else
__attribute__((section(".bss.centrio_state"))) int failed_critical = 0;
#endif

// INT 24h: fail the call (AL = 3), keeping why (DI's low byte).
void on_critical_error(Registers& r) {
    // DI's low byte counts up from 0 for a write-protected disk, in the same order as the DOS
    // error codes from ERR_WRPROT, so a 2 there becomes ERR_WRPROT + 2.
    failed_critical = ERR_WRPROT + (r.di & 0xFF);
    r.set_al(3);
}

// INT 23h: as an IRET, so the call goes on.
void on_break(Registers& r) { r.carry = false; }

// Function 25h takes the vector's number in AL and the handler's address in DS:DX.
void set_vector(uint8_t vector, machine::FarPointer at) {
    Registers r;
    r.ax = pair(0x25, vector);
    r.ds = at.segment;
    r.dx = at.offset;
    call(0x21, r);
}

// A cell is two bytes, the character and then its attribute, so cell (3, 0) is at offset 6. The
// position is not checked against the screen's size.
uint32_t video_address(int x, int y) {
    return machine::linear(raw::video_segment, static_cast<uint16_t>((y * SCREEN_COLUMNS + x) * 2));
}

// INT 10h on page 0, BL the teletype's colour in a graphics mode.
Registers video_call(uint16_t ax, uint16_t cx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = 0x0007;
    r.cx = cx;
    return call(0x10, r);
}

// One INT 21h read (3Fh) or write (40h) of `piece` bytes in the transfer
// buffer: the bytes done, or the negated DOS error.
int transfer_call(uint8_t function, int handle, unsigned piece) {
    Registers r;
    r.ax = pair(function, 0);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(piece);
    r.ds = TRANSFER_SEGMENT;
    return result(call(0x21, r));
}

unsigned piece_of(unsigned left) { return left < TRANSFER_SIZE ? left : TRANSFER_SIZE; }

}  // namespace

namespace raw {

// Goes straight to video memory, so the cursor stays where it is and no BIOS call is made.
void put_cell(int x, int y, uint8_t character, uint8_t attribute) {
    machine::memory_write(pc(), video_address(x, y), character);
    machine::memory_write(pc(), video_address(x, y) + 1, attribute);
}

// The attribute is the high byte: an 'A' (0x41) in attribute 0x07 reads as 0x0741.
uint16_t get_cell(int x, int y) {
    return pair(machine::memory_read(pc(), video_address(x, y) + 1), machine::memory_read(pc(), video_address(x, y)));
}

void set_cursor(int x, int y) {
    Registers r;
    r.ax = pair(0x02, 0);
    // The BIOS wants the row in DH and the column in DL, so y comes first.
    r.dx = pair(static_cast<uint8_t>(y), static_cast<uint8_t>(x));
    call(0x10, r);
}

void get_cursor(int* x, int* y) {
    Registers r;
    r.ax = pair(0x03, 0);
    r = call(0x10, r);
    *x = r.dl();
    *y = r.dh();
}

// Returns all of AX: the mode in the low byte and the number of columns in the high one. Mode 3
// with 80 columns gives 0x5003, so mask it before comparing modes.
uint16_t video_mode() { return video_call(pair(0x0F, 0)).ax; }

void set_video_mode(uint8_t mode) { video_call(pair(0x00, mode)); }

// The first line is in the high byte and the last in the low one, the form set_cursor_lines takes,
// so a saved value can be handed back as it is.
uint16_t cursor_lines() { return video_call(pair(0x03, 0)).cx; }

void set_cursor_lines(uint16_t lines) { video_call(pair(0x01, 0), lines); }

void teletype(char c) { video_call(pair(0x0E, static_cast<uint8_t>(c))); }

// Function 07h waits for a key and does not echo it. An extended key such as an arrow takes two
// calls: the first gives 0, the second its scan code.
int read_key() { return dos_call(pair(0x07, 0)).al(); }

// Opens for reading only. A path too long for the transfer area gives -ERR_NOPATH without asking
// DOS.
int file_open(const char* path) {
    Registers r;
    return path_call(pair(0x3D, 0x00), path, 0, &r) ? result(r) : -ERR_NOPATH;
}

// Access mode 2 is read and write; the file must already exist.
int file_open_update(const char* path) {
    Registers r;
    return path_call(pair(0x3D, 0x02), path, 0, &r) ? result(r) : -ERR_NOPATH;
}

int32_t file_seek(int handle, int32_t position) {
    Registers r = seek(handle, 0, static_cast<uint32_t>(position));
    if (r.carry) return -static_cast<int32_t>(r.ax);
    return static_cast<int32_t>(position_of(r));
}

// An existing file of that name is cut to nothing; the 0 passed for CX asks for no special
// attributes.
int file_create(const char* path) {
    Registers r;
    return path_call(pair(0x3C, 0x00), path, 0, &r) ? result(r) : -ERR_NOPATH;
}

int file_read(int handle, void* buffer, unsigned count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned done = 0;
    for (unsigned piece = 0; done < count; done += piece) {
        piece = piece_of(count - done);
        int n = transfer_call(0x3F, handle, piece);
        if (n < 0) return n;
        from_transfer(out + done, static_cast<unsigned>(n));
        if (static_cast<unsigned>(n) < piece) return static_cast<int>(done) + n;
    }
    return static_cast<int>(done);
}

int file_write(int handle, const void* buffer, unsigned count) {
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    unsigned done = 0;
    for (unsigned piece = 0; done < count; done += piece) {
        piece = piece_of(count - done);
        to_transfer(in + done, piece);
        int n = transfer_call(0x40, handle, piece);
        if (n < 0) return n;
        if (static_cast<unsigned>(n) < piece) return static_cast<int>(done) + n;
    }
    return static_cast<int>(done);
}

int file_at_end(int handle) {
    uint32_t position = 0, size = 0;
    int32_t e = measure(handle, &position, &size);
    return e < 0 ? static_cast<int>(e) : position >= size ? 1 : 0;
}

int32_t file_length(int handle) {
    uint32_t position = 0, size = 0;
    int32_t e = measure(handle, &position, &size);
    return e < 0 ? e : static_cast<int32_t>(size);
}

// Writing zero bytes makes the current position the file's new length, so seek to the wanted
// length first.
int file_truncate(int handle) {
    Registers r;
    r.ax = pair(0x40, 0);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = 0;
    r.ds = TRANSFER_SEGMENT;
    r = call(0x21, r);
    return r.carry ? -static_cast<int>(r.ax) : 0;
}

int file_close(int handle) {
    Registers r;
    r.ax = pair(0x3E, 0);
    r.bx = static_cast<uint16_t>(handle);
    r = call(0x21, r);
    // AX has no agreed meaning after a successful close, so success is given as a plain 0.
    return r.carry ? -static_cast<int>(r.ax) : 0;
}

int file_remove(const char* path) {
    Registers r;
    if (!path_call(pair(0x41, 0), path, 0, &r)) return -ERR_NOPATH;
    return r.carry ? -static_cast<int>(r.ax) : 0;
}

int file_rename(const char* from, const char* to) {
    // Both names in the transfer area: the new one (ES:DI) right after the old (DS:DX).
    size_t from_length = std::strlen(from);
    size_t to_length = std::strlen(to);
    // The 2 is for both closing zero bytes. With "A.TXT" as the old name, it fills offsets 0 to 5
    // and the new one starts at 6.
    if (from_length + to_length + 2 > TRANSFER_SIZE) return -ERR_NOPATH;
    machine::guest_write(pc(), TRANSFER_SEGMENT, 0, from, static_cast<unsigned>(from_length + 1));
    uint16_t to_offset = static_cast<uint16_t>(from_length + 1);
    machine::guest_write(pc(), TRANSFER_SEGMENT, to_offset, to, static_cast<unsigned>(to_length + 1));
    Registers r;
    r.ax = pair(0x56, 0);
    r.ds = TRANSFER_SEGMENT;
    r.dx = 0;
    r.es = TRANSFER_SEGMENT;
    r.di = to_offset;
    r = call(0x21, r);
    return r.carry ? -static_cast<int>(r.ax) : 0;
}

int exec(const char* path) {
    // An empty command tail and no environment of its own.
    const uint8_t tail[2] = {0, 13};
    machine::guest_write(pc(), TRANSFER_SEGMENT, EXEC_TAIL, tail, sizeof tail);
    const uint8_t block[14] = {0, 0, EXEC_TAIL & 0xFF, EXEC_TAIL >> 8, TRANSFER_SEGMENT & 0xFF, TRANSFER_SEGMENT >> 8};
    machine::guest_write(pc(), TRANSFER_SEGMENT, EXEC_BLOCK, block, sizeof block);
    size_t length = std::strlen(path);
    if (length >= EXEC_BLOCK) return -ERR_NOPATH;
    to_transfer(path, static_cast<unsigned>(length + 1));
    Registers r;
    r.ax = pair(0x4B, 0x00);
    r.ds = TRANSFER_SEGMENT;
    r.es = TRANSFER_SEGMENT;
    r.bx = EXEC_BLOCK;
    r = call(0x21, r);
    if (r.carry) return -static_cast<int>(r.ax);
    return dos_call(pair(0x4D, 0)).al();
}

// Gives the general error when no critical error has been recorded, so the result is never 0.
int critical_error() { return failed_critical != 0 ? failed_critical : static_cast<int>(ERR_GENERAL); }

void stream_echo(int stream, const char* text, int length) {
    // Function 44h, AL = 0 answers in DX: bit 7 is set for a device, and bits 0 and 1 mark the
    // console's input and output. A disk file has bit 7 clear and gets the text; so does a stream
    // whose query fails.
    Registers info;
    info.ax = pair(0x44, 0x00);
    info.bx = static_cast<uint16_t>(stream);
    info = call(0x21, info);
    // The console already shows the text; a redirected stream also gets it.
    bool console = !info.carry && (info.dx & 0x80) && (info.dx & 0x03);
    if (console || length <= 0) return;
    file_write(stream, text, static_cast<unsigned>(length));
}

}  // namespace raw

// The host handlers are added before the vectors point at them, since those addresses hold no code
// to run.
void own_interruptions() {
    machine::add_host_handler(pc(), BREAK_HANDLER, on_break);
    machine::add_host_handler(pc(), CRITICAL_HANDLER, on_critical_error);
    set_vector(0x23, BREAK_HANDLER);
    set_vector(0x24, CRITICAL_HANDLER);
}

// DOS answers with the year in CX, the month in DH and the day in DL.
void getdate(struct date* d) {
    Registers r = dos_call(pair(0x2A, 0));
    d->da_year = static_cast<int16_t>(r.cx);
    d->da_mon = static_cast<int8_t>(r.dh());
    d->da_day = static_cast<int8_t>(r.dl());
}

void gettime(struct time* t) {
    Registers r = dos_call(pair(0x2C, 0));
    t->ti_hour = r.ch();
    t->ti_min = r.cl();
    t->ti_sec = r.dh();
    t->ti_hund = r.dl();
}

// Whether DOS took the date is not passed on; a caller that must know can read it back with
// getdate.
void setdate(const struct date* d) {
    Registers r;
    r.ax = pair(0x2B, 0);
    r.cx = static_cast<uint16_t>(d->da_year);
    r.dx = pair(static_cast<uint8_t>(d->da_mon), static_cast<uint8_t>(d->da_day));
    call(0x21, r);
}

void settime(const struct time* t) {
    Registers r;
    r.ax = pair(0x2D, 0);
    r.cx = pair(t->ti_hour, t->ti_min);
    r.dx = pair(t->ti_sec, t->ti_hund);
    call(0x21, r);
}

// The end of the program is checked here as well as in call, so a loop that touches nothing but
// ports can still be ended.
void outportb(uint16_t port, uint8_t value) {
    machine::io_out(pc(), port, value);
    machine::end_program_if_done(pc());
}

uint8_t inportb(uint16_t port) {
    uint8_t value = machine::io_in(pc(), port);
    machine::end_program_if_done(pc());
    return value;
}

// The simulated PC raises no interrupt of its own between two port accesses.
void disable() {}

void enable() {}

// One way only: from the PC's memory at segment:offset into the host buffer, which must have room
// for count bytes.
void movedata(uint16_t segment, uint16_t offset, void* destination, unsigned count) {
    machine::guest_read(pc(), segment, offset, destination, count);
}

}  // namespace dos
