// SPDX-License-Identifier: MIT
// The platform on real-mode DOS: INT 21h for the clock, files, keys and
// processes, INT 10h for the cursor, video memory for the cells, in and out
// for the ports. Pointers are offsets in the one segment that DS, ES and SS
// all hold; anything outside it is reached through FS.
#include <cstdint>

#include "centrio.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/output.h"
#include "platform/ports.h"
#include "platform/raw.h"

// From the linker script and start.S.
extern "C" char __stack_top[];
extern "C" __attribute__((regparm(0))) int dos_exec(const char* path, const void* block);
extern "C" char break_handler[];
extern "C" char critical_handler[];
extern "C" uint16_t critical_error_code;

namespace dos {
namespace {

enum { DEVICE = 0x80, CONSOLE_OUTPUT = 0x02 };
enum { SEEK_SET = 0, SEEK_CUR = 1, SEEK_END = 2 };
// Where the PSP keeps what the start-up needs.
enum { PSP_ENVIRONMENT = 0x2C, PSP_FCB1 = 0x5C, PSP_FCB2 = 0x6C, PSP_TAIL = 0x80 };
enum { TAIL_SIZE = 128, PROGRAM_PATH_SIZE = 128, MAX_ARGS = 64, ENVIRONMENT_LIMIT = 0x8000 };

// INT 21h with AX, BX, CX and DX: AX back, or minus the error when DOS
// sets the carry flag.
__attribute__((noinline)) int dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    return carry ? -static_cast<int>(ax) : ax;
}

// INT 21h for the calls that answer in CX and DX: both back, CX high.
__attribute__((noinline)) uint32_t dos_answer(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    return static_cast<uint32_t>(cx) << 16 | dx;
}

// INT 10h on page 0 (BL the teletype's colour in a graphics mode): DX
// back, AX and CX kept for the calls that answer there.
uint16_t video_ax;
uint16_t video_cx;
__attribute__((noinline)) uint16_t bios_video(uint16_t ax, uint16_t cx, uint16_t dx) {
    uint16_t bx = 0x0007;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx));
    video_ax = ax;
    video_cx = cx;
    return dx;
}

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t data_segment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

uint8_t peek_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

uint16_t peek_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset));
    return value;
}

void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%2)" : : "r"(segment), "r"(value), "b"(offset));
}

uint16_t cell_offset(int x, int y) { return static_cast<uint16_t>((y * SCREEN_COLUMNS + x) * 2); }

[[noreturn]] void terminate(int status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}

// The new position, or the negative DOS error code.
int32_t seek(int handle, int32_t position, int whence) {
    uint16_t low = static_cast<uint16_t>(position);
    uint16_t high = static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16);
    uint16_t ax = static_cast<uint16_t>(0x4200 | whence);
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax), "+c"(high), "+d"(low) : "b"(static_cast<uint16_t>(handle)));
    if (carry) return -static_cast<int32_t>(ax);
    return static_cast<int32_t>(static_cast<uint32_t>(low) << 16 | ax);
}

int is_console(int handle) {
    uint16_t flags = static_cast<uint16_t>(dos_answer(0x4400, static_cast<uint16_t>(handle), 0, 0));
    return (flags & (DEVICE | CONSOLE_OUTPUT)) == (DEVICE | CONSOLE_OUTPUT);
}

// The parameter block of EXEC: environment, command tail, two FCBs.
struct ExecBlock {
    uint16_t environment;
    uint16_t tail_offset;
    uint16_t tail_segment;
    uint16_t fcb1_offset;
    uint16_t fcb1_segment;
    uint16_t fcb2_offset;
    uint16_t fcb2_segment;
};

const char empty_tail[2] = {0, '\r'};

char tail[TAIL_SIZE];
char program_path[PROGRAM_PATH_SIZE];
char* arguments[MAX_ARGS + 1];

// argv[0]: the path after the environment's strings and their count word.
// A path that does not fit is left out whole: a cut one names another file.
void find_program_path(uint16_t psp) {
    uint16_t environment = peek_word(psp, PSP_ENVIRONMENT);
    program_path[0] = '\0';
    if (environment == 0) return;
    uint16_t at = 0;
    while (at < ENVIRONMENT_LIMIT && peek_byte(environment, at) != 0)
        while (at < ENVIRONMENT_LIMIT && peek_byte(environment, at++) != 0) {}
    at++;
    if (at >= ENVIRONMENT_LIMIT || peek_word(environment, at) == 0) return;
    at = static_cast<uint16_t>(at + 2);
    for (int i = 0; i < PROGRAM_PATH_SIZE; i++) {
        program_path[i] = static_cast<char>(peek_byte(environment, static_cast<uint16_t>(at + i)));
        if (program_path[i] == '\0') return;
    }
    program_path[0] = '\0';
}

int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The command tail split at blanks, as the arguments after argv[0].
int split_tail(uint16_t psp) {
    int length = peek_byte(psp, PSP_TAIL);
    if (length > TAIL_SIZE - 1) length = TAIL_SIZE - 1;
    for (int i = 0; i < length; i++)
        tail[i] = static_cast<char>(peek_byte(psp, static_cast<uint16_t>(PSP_TAIL + 1 + i)));
    tail[length] = '\0';
    int count = 1;
    for (int i = 0; i < length;) {
        if (is_blank(tail[i])) {
            tail[i++] = '\0';
            continue;
        }
        if (count < MAX_ARGS) arguments[count++] = &tail[i];
        while (i < length && !is_blank(tail[i])) i++;
    }
    return count;
}

}  // namespace

namespace raw {

void put_cell(int x, int y, uint8_t character, uint8_t attribute) {
    poke_word(video_segment, cell_offset(x, y), static_cast<uint16_t>(character | attribute << 8));
}

uint16_t get_cell(int x, int y) { return peek_word(video_segment, cell_offset(x, y)); }

void set_cursor(int x, int y) { bios_video(0x0200, 0, static_cast<uint16_t>(y << 8 | x)); }

// From the BIOS each time, so text DOS wrote in between is taken into account.
void get_cursor(int* x, int* y) {
    uint16_t row_column = bios_video(0x0300, 0, 0);
    *x = row_column & 0xFF;
    *y = row_column >> 8;
}

uint16_t video_mode() {
    bios_video(0x0F00, 0, 0);
    return video_ax;
}

void set_video_mode(uint8_t mode) { bios_video(mode, 0, 0); }

uint16_t cursor_lines() {
    bios_video(0x0300, 0, 0);
    return video_cx;
}

void set_cursor_lines(uint16_t lines) { bios_video(0x0100, lines, 0); }

void teletype(char c) { bios_video(static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)), 0, 0); }

// Standard input without echo: the keyboard, or a file when redirected.
int read_key() { return dos_call(0x0700, 0, 0, 0) & 0xFF; }

int file_open(const char* path) { return dos_call(0x3D00, 0, 0, near_offset(path)); }

int file_create(const char* path) { return dos_call(0x3C00, 0, 0, near_offset(path)); }

int file_open_update(const char* path) { return dos_call(0x3D02, 0, 0, near_offset(path)); }

int32_t file_seek(int handle, int32_t position) { return seek(handle, position, SEEK_SET); }

// CX holds 16 bits; the callers never ask for more.
int file_read(int handle, void* buffer, unsigned count) {
    return dos_call(0x3F00, static_cast<uint16_t>(handle), static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count),
                    near_offset(buffer));
}

int file_write(int handle, const void* buffer, unsigned count) {
    return dos_call(0x4000, static_cast<uint16_t>(handle), static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count),
                    near_offset(buffer));
}

int file_at_end(int handle) {
    int32_t here = seek(handle, 0, SEEK_CUR);
    if (here < 0) return static_cast<int>(here);
    int32_t end = seek(handle, 0, SEEK_END);
    if (end < 0) return static_cast<int>(end);
    int32_t back = seek(handle, here, SEEK_SET);
    if (back < 0) return static_cast<int>(back);
    return here >= end ? 1 : 0;
}

int32_t file_length(int handle) {
    int32_t here = seek(handle, 0, SEEK_CUR);
    if (here < 0) return here;
    int32_t end = seek(handle, 0, SEEK_END);
    if (end < 0) return end;
    int32_t back = seek(handle, here, SEEK_SET);
    return back < 0 ? back : end;
}

int file_truncate(int handle) {
    int n = dos_call(0x4000, static_cast<uint16_t>(handle), 0, 0);
    return n < 0 ? n : 0;
}

int file_close(int handle) {
    int n = dos_call(0x3E00, static_cast<uint16_t>(handle), 0, 0);
    return n < 0 ? n : 0;
}

int file_remove(const char* path) {
    int n = dos_call(0x4100, 0, 0, near_offset(path));
    return n < 0 ? n : 0;
}

// DS:DX the file, ES:DI the new name; ES is DS here.
int file_rename(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    uint16_t dx = near_offset(from);
    uint16_t di = near_offset(to);
    bool carry;
    asm volatile("int $0x21" : "=@ccc"(carry), "+a"(ax), "+d"(dx), "+D"(di) : : "memory");
    return carry ? -static_cast<int>(ax) : 0;
}

// As a DOS C library runs a child: give back the memory past the stack,
// run it, and leave with its exit code.
int exec(const char* path) {
    uint16_t psp = data_segment();
    dos_call(0x4A00, static_cast<uint16_t>((near_offset(__stack_top) + 15) >> 4), 0, 0);
    ExecBlock block = {0, near_offset(empty_tail), psp, PSP_FCB1, psp, PSP_FCB2, psp};
    return dos_exec(path, &block);
}

int critical_error() {
    return critical_error_code != 0 ? static_cast<int>(critical_error_code) : static_cast<int>(ERR_GENERAL);
}

// The screen already shows the text; a redirected stream gets it too.
void stream_echo(int stream, const char* text, int length) {
    if (is_console(stream) || length <= 0) return;
    file_write(stream, text, static_cast<unsigned>(length));
}

}  // namespace raw

// Both handlers are in start.S; DS is their segment.
void own_interruptions() {
    dos_call(0x2523, 0, 0, near_offset(break_handler));
    dos_call(0x2524, 0, 0, near_offset(critical_handler));
}

void getdate(struct date* d) {
    uint32_t cx_dx = dos_answer(0x2A00, 0, 0, 0);
    d->da_year = static_cast<int16_t>(cx_dx >> 16);
    d->da_mon = static_cast<int8_t>(cx_dx >> 8);
    d->da_day = static_cast<int8_t>(cx_dx);
}

// The waits poll this in a loop: the call is made here and the record, whose
// fields are in the order CL, CH, DL, DH, written with one store.
void gettime(struct time* t) {
    static_assert(sizeof(struct time) == 4, "the record is CX then DX");
    uint16_t ax = 0x2C00;
    uint16_t cx;
    uint16_t dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory");
    uint32_t fields = static_cast<uint32_t>(dx) << 16 | cx;
    __builtin_memcpy(t, &fields, sizeof fields);
}

void setdate(const struct date* d) {
    dos_call(0x2B00, 0, static_cast<uint16_t>(d->da_year),
             static_cast<uint16_t>(static_cast<uint8_t>(d->da_mon) << 8 | static_cast<uint8_t>(d->da_day)));
}

void settime(const struct time* t) {
    dos_call(0x2D00, 0, static_cast<uint16_t>(t->ti_hour << 8 | t->ti_min),
             static_cast<uint16_t>(t->ti_sec << 8 | t->ti_hund));
}

void outportb(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

uint8_t inportb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void disable() { asm volatile("cli" ::: "memory"); }

void enable() { asm volatile("sti" ::: "memory"); }

void movedata(uint16_t segment, uint16_t offset, void* destination, unsigned count) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (unsigned i = 0; i < count; i++) out[i] = peek_byte(segment, static_cast<uint16_t>(offset + i));
}

}  // namespace dos

// Another program of the floppy's built on this back end names its own main.
#ifdef DOS_PROGRAM_MAIN
int DOS_PROGRAM_MAIN(int argc, char* args[]);
#else
#define DOS_PROGRAM_MAIN CentrioMain
#endif

// Called once by start.S with the segments set and .bss cleared.
extern "C" [[noreturn]] __attribute__((used)) void dos_main() {
    uint16_t psp = dos::data_segment();
    dos::find_program_path(psp);
    dos::arguments[0] = dos::program_path;
    int count = dos::split_tail(psp);
    dos::terminate(DOS_PROGRAM_MAIN(count, dos::arguments));
}
