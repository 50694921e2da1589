// SPDX-License-Identifier: MIT
// INT 21h: one entry, the functions by AH in a table; carry and AX as DOS
// sets them.
#include "kernel.h"

namespace kdos {
namespace {

// Serves INT 21h calls from the register frame that int21_entry saved. int21_dispatch notes the
// caller's stack in the current PSP, clears the caller's carry and hands the frame to the handler
// listed for AH. Handlers read their arguments from the frame, reach the caller's buffers through
// far accesses and leave results in the same frame; errors pass through fail. The path buffer and
// the BREAK setting are shared between calls. critical_error stands apart: it asks the user, or a
// hooked INT 24h handler, what to do about a disk error.
enum : uint16_t { CARRY = 0x0001, ZERO = 0x0040 };

// Used by the inputs 01h and 08h and changed by 33h; the raw inputs pass false to con_getc
// whatever it holds.
bool break_checking = true;

uint16_t ah_of(const Frame* f) { return static_cast<uint8_t>(f->eax >> 8); }
uint8_t al_of(const Frame* f) { return static_cast<uint8_t>(f->eax); }
void set_al(Frame* f, uint8_t v) { f->eax = (f->eax & 0xFFFFFF00u) | v; }

uint16_t user_sp(const Frame* f) { return static_cast<uint16_t>(f->user_esp); }
// The interrupt left IP at SP, CS at SP+2 and FLAGS at SP+4. The flag is changed in that saved
// word, because the caller's flags are reloaded from it on return.
void set_flag(Frame* f, uint16_t flag, bool on) {
    uint16_t at = static_cast<uint16_t>(user_sp(f) + 4);
    uint16_t flags = peekw(f->user_ss, at);
    pokew(f->user_ss, at, on ? static_cast<uint16_t>(flags | flag) : static_cast<uint16_t>(flags & ~flag));
}

void fail(Frame* f, uint16_t error) {
    set16(f->eax, error);
    set_flag(f, CARRY, true);
}

// An ASCIIZ name from the caller's memory.
char path[PATH_SIZE];
// The result points into the one shared buffer, so it lasts only until the next call.
const char* user_path(uint16_t seg, uint16_t off) {
    // The offset wraps within the segment. A name with no zero among its first 128 bytes is cut to
    // 127 characters.
    for (uint16_t i = 0; i < PATH_SIZE; i++) {
        path[i] = static_cast<char>(peekb(seg, static_cast<uint16_t>(off + i)));
        if (path[i] == '\0') return path;
    }
    path[PATH_SIZE - 1] = '\0';
    return path;
}

// Success leaves carry alone, since int21_dispatch has already cleared it. A function without a
// result passes the old AX, which then comes back unchanged.
void answer(Frame* f, uint16_t error, uint16_t ax) {
    if (error != 0)
        fail(f, error);
    else
        set16(f->eax, ax);
}

}  // namespace

bool critical_error(bool write, uint16_t error) {
    // The error code a handler finds in DI: 0 for write protection, 2 for a drive that is not
    // ready, 0Ch for the rest.
    uint16_t di = error == doserr::kWriteProtected ? 0 : error == doserr::kNotReady ? 2 : 0x0C;
    uint32_t vector = get_vector(0x24);
    uint8_t choice;
    // While INT 24h still points at the kernel's own entry, the question is asked here; otherwise
    // the hooked handler chooses and its answer comes back in AL.
    if (vector == (static_cast<uint32_t>(kernel_segment) << 16 | near(reinterpret_cast<void*>(int24_entry)))) {
        con_write(error == doserr::kWriteProtected ? "\r\nWrite protect"
                  : error == doserr::kNotReady     ? "\r\nNot ready"
                                                   : "\r\nGeneral failure");
        con_write(write ? " error writing drive A\r\n" : " error reading drive A\r\n");
        for (;;) {
            con_write("Abort, Retry, Fail?");
            char c = upper(static_cast<char>(con_getc(false)));
            con_putc(c);
            con_write("\r\n");
            if (c == 'A' || c == 'R' || c == 'F') {
                // The same numbers a hooked handler returns: 1 retry, 2 abort, 3 fail.
                choice = c == 'R' ? 1 : c == 'A' ? 2 : 3;
                break;
            }
        }
    } else {
        // Fail, retry and ignore allowed; the area is the data; drive A:.
        uint16_t ax = static_cast<uint16_t>((write ? 0x3900 : 0x3800) | 0);
        choice = static_cast<uint8_t>(call_vector(vector, ax, di));
    }
    if (choice == 1) return true;
    // terminate does not come back. With no program running, or while terminate is already closing
    // files, an abort falls through and fails the operation, as ignore and fail do.
    if (choice == 2 && in_program() && !terminating) terminate(0, 2);
    return false;
}

namespace {

uint16_t bx_of(const Frame* f) { return lo16(f->ebx); }
uint16_t cx_of(const Frame* f) { return lo16(f->ecx); }
uint16_t dx_of(const Frame* f) { return lo16(f->edx); }

void key_input_echo(Frame* f) {
    set_al(f, con_getc(break_checking));
    con_putc(static_cast<char>(al_of(f)));
}

void console_output(Frame* f) {
    con_putc(static_cast<char>(dx_of(f)));
    set_al(f, static_cast<uint8_t>(dx_of(f)));
}

// DL = FFh reads a key if one waits (ZF clear), anything else is written.
void direct_console(Frame* f) {
    if (static_cast<uint8_t>(dx_of(f)) != 0xFF) {
        console_output(f);
    } else if (key_ready()) {
        set_al(f, con_getc(false));
        set_flag(f, ZERO, false);
    } else {
        // AL is also 0 for the first half of an extended key, so only ZF tells the caller that no
        // key was there.
        set_al(f, 0);
        set_flag(f, ZERO, true);
    }
}

void key_input_raw(Frame* f) { set_al(f, con_getc(false)); }

// An extended key takes two calls: the first gives 0, the second the scan code.
void key_input(Frame* f) { set_al(f, con_getc(break_checking)); }

void print_string(Frame* f) {
    // The counter ends a string that has no $ after 65535 characters; the offset wraps within DS.
    for (uint16_t i = 0; i < 0xFFFF; i++) {
        char c = static_cast<char>(peekb(f->ds, static_cast<uint16_t>(dx_of(f) + i)));
        if (c == '$') break;
        con_putc(c);
    }
    set_al(f, '$');
}

// DS:DX: the buffer's size, then the count and the line DOS fills in.
void buffered_input(Frame* f) {
    static char line[256];
    uint16_t dx = dx_of(f);
    uint8_t size = peekb(f->ds, dx);
    // A size of 0 has no room even for the CR, so the buffer is left untouched.
    if (size == 0) return;
    uint16_t n = read_line(line, size);
    // The count leaves out the CR: for DIR, 3 goes to DX+1, the letters to DX+2 through DX+4 and
    // the CR to DX+5.
    pokeb(f->ds, static_cast<uint16_t>(dx + 1), static_cast<uint8_t>(n));
    far_copy(f->ds, static_cast<uint16_t>(dx + 2), kernel_segment, near(line), n);
    pokeb(f->ds, static_cast<uint16_t>(dx + 2 + n), '\r');
}

void input_status(Frame* f) { set_al(f, key_ready() ? 0xFF : 0x00); }

// The keys waiting are dropped, then AL's input function runs.
void flush_and_input(Frame* f) {
    while (key_ready()) key_read();
    uint8_t al = al_of(f);
    if (al == 0x01 || al == 0x06 || al == 0x07 || al == 0x08 || al == 0x0A) {
        // AL becomes the new AH and DL the new AL, so AX = 0C08h runs function 08h. The second
        // dispatch works on the same frame, so its results reach the caller. Another value of AL
        // only empties the keyboard.
        set16(f->eax, static_cast<uint16_t>(al << 8 | (dx_of(f) & 0xFF)));
        int21_dispatch(f);
    }
}

void disk_reset(Frame*) { disk_flush(); }

void select_disk(Frame* f) { set_al(f, 1); }  // one drive

void current_disk(Frame* f) { set_al(f, 0); }  // A:

void set_vector_call(Frame* f) { set_vector(al_of(f), static_cast<uint32_t>(f->ds) << 16 | dx_of(f)); }

void get_date(Frame* f) {
    Date d = dos_date();
    set_al(f, weekday(d));
    set16(f->ecx, d.year);
    // DH is the month and DL the day: 15 March gives 030Fh.
    set16(f->edx, static_cast<uint16_t>(d.month << 8 | d.day));
}

void set_date_call(Frame* f) {
    uint16_t dx = dx_of(f);
    // A refused date shows only as FFh in AL; carry stays clear.
    set_al(f, set_date(cx_of(f), static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx)) ? 0x00 : 0xFF);
}

void get_time(Frame* f) {
    Time t = dos_time();
    // CH is the hour and CL the minute: 13:45 gives 0D2Dh.
    set16(f->ecx, static_cast<uint16_t>(t.hour << 8 | t.minute));
    set16(f->edx, static_cast<uint16_t>(t.second << 8 | t.hundredth));
}

void set_time_call(Frame* f) {
    uint16_t cx = cx_of(f), dx = dx_of(f);
    bool ok = set_time(static_cast<uint8_t>(cx >> 8), static_cast<uint8_t>(cx), static_cast<uint8_t>(dx >> 8),
                       static_cast<uint8_t>(dx));
    set_al(f, ok ? 0x00 : 0xFF);
}

void version(Frame* f) {
    set16(f->eax, 0x0005);  // 5.00
    set16(f->ebx, 0);
    set16(f->ecx, 0);
}

// 00h gets BREAK (DL), 01h sets it from DL.
void break_setting(Frame* f) {
    uint8_t al = al_of(f);
    if (al == 0)
        set16(f->edx, (dx_of(f) & 0xFF00) | (break_checking ? 1 : 0));
    else if (al == 1)
        break_checking = (dx_of(f) & 0xFF) != 0;
    else
        fail(f, doserr::kInvalidFunction);
}

void get_vector_call(Frame* f) {
    uint32_t v = get_vector(al_of(f));
    set16(f->ebx, static_cast<uint16_t>(v));
    f->es = static_cast<uint16_t>(v >> 16);
}

void create_file(Frame* f) {
    uint16_t handle = 0;
    uint16_t error = file_create(user_path(f->ds, dx_of(f)), static_cast<uint8_t>(cx_of(f)), &handle);
    answer(f, error, handle);
}

void open_file(Frame* f) {
    uint16_t handle = 0;
    uint16_t error = file_open(user_path(f->ds, dx_of(f)), al_of(f), &handle);
    answer(f, error, handle);
}

void close_file(Frame* f) { answer(f, file_close(bx_of(f)), lo16(f->eax)); }

void read_file(Frame* f) {
    uint16_t done = 0;
    uint16_t error = file_read(bx_of(f), f->ds, dx_of(f), cx_of(f), &done);
    answer(f, error, done);
}

void write_file(Frame* f) {
    uint16_t done = 0;
    uint16_t error = file_write(bx_of(f), f->ds, dx_of(f), cx_of(f), &done);
    answer(f, error, done);
}

void delete_file(Frame* f) {
    char name[NAME_SIZE];
    uint16_t error = parse_path(user_path(f->ds, dx_of(f)), name);
    if (error == 0) error = file_delete(name);
    answer(f, error, lo16(f->eax));
}

void seek_file(Frame* f) {
    uint32_t position = 0;
    // CX:DX is one signed distance: FFFFh:FFF6h is 10 bytes back.
    int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(cx_of(f)) << 16 | dx_of(f));
    uint16_t error = file_seek(bx_of(f), al_of(f), offset, &position);
    // On an error DX keeps its value, and only AX and carry tell the caller.
    if (error != 0) return fail(f, error);
    set16(f->eax, static_cast<uint16_t>(position));
    set16(f->edx, static_cast<uint16_t>(position >> 16));
}

// 00h gets a handle's device information (DX and AX), 01h sets it (kept as it was).
void device_control(Frame* f) {
    uint16_t info = 0, error;
    switch (al_of(f)) {
    case 0x00:
        error = file_device_info(bx_of(f), &info);
        if (error == 0) set16(f->edx, info);
        return answer(f, error, info);
    case 0x01:
        return answer(f, file_device_info(bx_of(f), &info), lo16(f->eax));
    default:
        return fail(f, doserr::kInvalidFunction);
    }
}

void current_directory(Frame* f) { pokeb(f->ds, lo16(f->esi), 0); }  // the root

void allocate_memory(Frame* f) {
    uint16_t segment = 0, largest;
    uint16_t error = mem_alloc(bx_of(f), current_psp, &segment, &largest);
    // BX is changed only when the request fails, so the caller can ask again for what there is.
    if (error != 0) set16(f->ebx, largest);
    answer(f, error, segment);
}

void free_memory(Frame* f) { answer(f, mem_free(f->es), lo16(f->eax)); }

void resize_memory(Frame* f) {
    uint16_t largest;
    uint16_t error = mem_resize(f->es, bx_of(f), &largest);
    if (error != 0) set16(f->ebx, largest);
    answer(f, error, lo16(f->eax));
}

// 4B00h: DS:DX the program, ES:BX its parameter block; the child returns
// to the caller's INT 21h.
void exec_program(Frame* f) {
    if (al_of(f) != 0x00) return fail(f, doserr::kInvalidFunction);
    static char program[PATH_SIZE];
    const char* name = user_path(f->ds, dx_of(f));
    // The shared buffer is overwritten by the next call that takes a name, the child's own
    // included, so the path is copied out first.
    for (int i = 0; i < PATH_SIZE; i++) program[i] = name[i];
    dosapi::ExecBlock block;
    // The kernel's stack lies in its own segment, so near() of a local gives an offset that
    // far_copy can use with kernel_segment.
    far_copy(kernel_segment, near(&block), f->es, bx_of(f), sizeof block);
    // The IP and CS pushed by the caller's INT 21h, which become the address where the child ends.
    uint32_t back = peek_far(f->user_ss, user_sp(f));
    uint8_t status;
    // exec comes back when the child has ended, or earlier with an error if it could not be
    // started.
    answer(f, exec(program, block, back, &status), lo16(f->eax));
}

[[noreturn]] void exit_program(Frame* f) { terminate(al_of(f), 0); }

void child_status(Frame* f) {
    // Reading the code clears it, so a second call gives 0.
    set16(f->eax, exit_code);
    exit_code = 0;
}

void get_psp(Frame* f) { set16(f->ebx, current_psp); }

// DS:DX the file, ES:DI its new name.
void rename_file(Frame* f) {
    char from[NAME_SIZE], to[NAME_SIZE];
    // Each name must be parsed into its own array before the next user_path call reuses the
    // buffer.
    uint16_t error = parse_path(user_path(f->ds, dx_of(f)), from);
    if (error == 0) error = parse_path(user_path(f->es, lo16(f->edi)), to);
    if (error == 0) error = file_rename(from, to);
    answer(f, error, lo16(f->eax));
}

// Not DOS's: int0d_entry comes here when a program passed a segment's end.
void protection_fault(Frame* f) {
    uint16_t sp = user_sp(f);
    event_begin("fault 0D at ");
    // CS first, then IP, so that they print as segment:offset, such as 1234:0100.
    uint16_t words[2] = {peekw(f->user_ss, static_cast<uint16_t>(sp + 2)), peekw(f->user_ss, sp)};
    for (int w = 0; w < 2; w++) {
        // Four hex digits, the highest first: each shift brings one digit into the low four bits.
        for (int shift = 12; shift >= 0; shift -= 4) debug_putc("0123456789ABCDEF"[(words[w] >> shift) & 0x0F]);
        if (w == 0) debug_putc(':');
    }
    event_end();
    con_write("\r\nGeneral protection fault\r\n");
    if (in_program()) terminate(0xFF, 2);
}

struct Function {
    uint8_t ah;
    void (*run)(Frame* f);
};

// Searched from the top; the order does not matter as long as an AH value appears once. 51h and
// 62h share a handler.
const Function FUNCTIONS[] = {
    {0x01, key_input_echo},    {0x02, console_output},  {0x06, direct_console},   {0x07, key_input_raw},
    {0x08, key_input},         {0x09, print_string},    {0x0A, buffered_input},   {0x0B, input_status},
    {0x0C, flush_and_input},   {0x0D, disk_reset},      {0x0E, select_disk},      {0x19, current_disk},
    {0x25, set_vector_call},   {0x2A, get_date},        {0x2B, set_date_call},    {0x2C, get_time},
    {0x2D, set_time_call},     {0x30, version},         {0x33, break_setting},    {0x35, get_vector_call},
    {0x3C, create_file},       {0x3D, open_file},       {0x3E, close_file},       {0x3F, read_file},
    {0x40, write_file},        {0x41, delete_file},     {0x42, seek_file},        {0x44, device_control},
    {0x47, current_directory}, {0x48, allocate_memory}, {0x49, free_memory},      {0x4A, resize_memory},
    {0x4B, exec_program},      {0x4C, exit_program},    {0x4D, child_status},     {0x51, get_psp},
    {0x56, rename_file},       {0x62, get_psp},         {0xFE, protection_fault},
};

}  // namespace

extern "C" void int21_dispatch(Frame* f) {
    // Renewed on each call, so the PSP holds the stack of its program's latest call.
    pokew(current_psp, offsetof(Psp, caller_stack), user_sp(f));
    pokew(current_psp, offsetof(Psp, caller_stack) + 2, f->user_ss);
    // Cleared before the handler runs, so one with no error to report need not touch the flags.
    set_flag(f, CARRY, false);
    for (const Function& function : FUNCTIONS)
        if (function.ah == ah_of(f)) return function.run(f);
    fail(f, doserr::kInvalidFunction);
}

}  // namespace kdos
