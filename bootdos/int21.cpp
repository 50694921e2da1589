// INT 21h: one entry, a switch on AH; carry and AX as DOS sets them.
#include "kernel.h"

namespace kdos {
namespace {

enum : uint16_t { CARRY = 0x0001, ZERO = 0x0040 };

bool break_checking = true;

uint16_t ah_of(const Frame* f) { return static_cast<uint8_t>(f->eax >> 8); }
uint8_t al_of(const Frame* f) { return static_cast<uint8_t>(f->eax); }
void set_al(Frame* f, uint8_t v) { f->eax = (f->eax & 0xFFFFFF00u) | v; }

uint16_t user_sp(const Frame* f) { return static_cast<uint16_t>(f->user_esp); }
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
const char* user_path(uint16_t seg, uint16_t off) {
    for (uint16_t i = 0; i < PATH_SIZE; i++) {
        path[i] = static_cast<char>(peekb(seg, static_cast<uint16_t>(off + i)));
        if (path[i] == '\0') return path;
    }
    path[PATH_SIZE - 1] = '\0';
    return path;
}

void answer(Frame* f, uint16_t error, uint16_t ax) {
    if (error != 0) fail(f, error);
    else set16(f->eax, ax);
}

}  // namespace

bool critical_error(bool write, uint16_t error) {
    uint16_t di = error == E_WRITE_PROTECT ? 0 : error == E_NOT_READY ? 2 : 0x0C;
    uint32_t vector = get_vector(0x24);
    uint8_t choice;
    if (vector == (static_cast<uint32_t>(kernel_segment) << 16 | near(reinterpret_cast<void*>(int24_entry)))) {
        con_write(error == E_WRITE_PROTECT ? "\r\nWrite protect" : error == E_NOT_READY ? "\r\nNot ready" : "\r\nGeneral failure");
        con_write(write ? " error writing drive A\r\n" : " error reading drive A\r\n");
        for (;;) {
            con_write("Abort, Retry, Fail?");
            char c = upper(static_cast<char>(con_getc(false)));
            con_putc(c);
            con_write("\r\n");
            if (c == 'A' || c == 'R' || c == 'F') {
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
    if (choice == 2 && in_program() && !terminating) terminate(0, 2);
    return false;
}

extern "C" void int21_dispatch(Frame* f) {
    uint8_t ah = static_cast<uint8_t>(ah_of(f)), al = al_of(f);
    uint16_t bx = lo16(f->ebx), cx = lo16(f->ecx), dx = lo16(f->edx), si = lo16(f->esi), di = lo16(f->edi);
    pokew(current_psp, 0x2E, user_sp(f));
    pokew(current_psp, 0x30, f->user_ss);
    set_flag(f, CARRY, false);
    uint16_t error = 0, value = 0;
    switch (ah) {
    case 0x01:
        set_al(f, con_getc(break_checking));
        con_putc(static_cast<char>(al_of(f)));
        break;
    case 0x02:
        con_putc(static_cast<char>(dx));
        set_al(f, static_cast<uint8_t>(dx));
        break;
    case 0x06:
        if (static_cast<uint8_t>(dx) != 0xFF) {
            con_putc(static_cast<char>(dx));
            set_al(f, static_cast<uint8_t>(dx));
        } else if (key_ready()) {
            set_al(f, con_getc(false));
            set_flag(f, ZERO, false);
        } else {
            set_al(f, 0);
            set_flag(f, ZERO, true);
        }
        break;
    case 0x07:
    case 0x08:
        set_al(f, con_getc(ah == 0x08 && break_checking));
        break;
    case 0x09:
        for (uint16_t i = 0; i < 0xFFFF; i++) {
            char c = static_cast<char>(peekb(f->ds, static_cast<uint16_t>(dx + i)));
            if (c == '$') break;
            con_putc(c);
        }
        set_al(f, '$');
        break;
    case 0x0A: {
        static char line[256];
        uint8_t size = peekb(f->ds, dx);
        if (size == 0) break;
        uint16_t n = read_line(line, size);
        pokeb(f->ds, static_cast<uint16_t>(dx + 1), static_cast<uint8_t>(n));
        far_copy(f->ds, static_cast<uint16_t>(dx + 2), kernel_segment, near(line), n);
        pokeb(f->ds, static_cast<uint16_t>(dx + 2 + n), '\r');
        break;
    }
    case 0x0B:
        set_al(f, key_ready() ? 0xFF : 0x00);
        break;
    case 0x0C:
        while (key_ready()) key_read();
        if (al == 0x01 || al == 0x06 || al == 0x07 || al == 0x08 || al == 0x0A) {
            set16(f->eax, static_cast<uint16_t>(al << 8 | (dx & 0xFF)));
            int21_dispatch(f);
        }
        break;
    case 0x0D:
        disk_flush();
        break;
    case 0x0E:
        set_al(f, 1);
        break;
    case 0x19:
        set_al(f, 0);
        break;
    case 0x25:
        set_vector(al, static_cast<uint32_t>(f->ds) << 16 | dx);
        break;
    case 0x2A: {
        Date d = dos_date();
        set_al(f, weekday(d));
        set16(f->ecx, d.year);
        set16(f->edx, static_cast<uint16_t>(d.month << 8 | d.day));
        break;
    }
    case 0x2B:
        set_al(f, set_date(cx, static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx)) ? 0x00 : 0xFF);
        break;
    case 0x2C: {
        Time t = dos_time();
        set16(f->ecx, static_cast<uint16_t>(t.hour << 8 | t.minute));
        set16(f->edx, static_cast<uint16_t>(t.second << 8 | t.hundredth));
        break;
    }
    case 0x2D:
        set_al(f, set_time(static_cast<uint8_t>(cx >> 8), static_cast<uint8_t>(cx), static_cast<uint8_t>(dx >> 8),
                           static_cast<uint8_t>(dx))
                      ? 0x00
                      : 0xFF);
        break;
    case 0x30:
        set16(f->eax, 0x0005);  // 5.00
        set16(f->ebx, 0);
        set16(f->ecx, 0);
        break;
    case 0x33:
        if (al == 0) set16(f->edx, (dx & 0xFF00) | (break_checking ? 1 : 0));
        else if (al == 1) break_checking = (dx & 0xFF) != 0;
        else fail(f, E_FUNCTION);
        break;
    case 0x35: {
        uint32_t v = get_vector(al);
        set16(f->ebx, static_cast<uint16_t>(v));
        f->es = static_cast<uint16_t>(v >> 16);
        break;
    }
    case 0x3C:
        error = file_create(user_path(f->ds, dx), static_cast<uint8_t>(cx), &value);
        answer(f, error, value);
        break;
    case 0x3D:
        error = file_open(user_path(f->ds, dx), al, &value);
        answer(f, error, value);
        break;
    case 0x3E:
        answer(f, file_close(bx), lo16(f->eax));
        break;
    case 0x3F:
        error = file_read(bx, f->ds, dx, cx, &value);
        answer(f, error, value);
        break;
    case 0x40:
        error = file_write(bx, f->ds, dx, cx, &value);
        answer(f, error, value);
        break;
    case 0x41: {
        char name[NAME_SIZE];
        if ((error = parse_path(user_path(f->ds, dx), name)) == 0) error = file_delete(name);
        answer(f, error, lo16(f->eax));
        break;
    }
    case 0x42: {
        uint32_t position = 0;
        error = file_seek(bx, al, static_cast<int32_t>(static_cast<uint32_t>(cx) << 16 | dx), &position);
        if (error != 0) {
            fail(f, error);
            break;
        }
        set16(f->eax, static_cast<uint16_t>(position));
        set16(f->edx, static_cast<uint16_t>(position >> 16));
        break;
    }
    case 0x44:
        if (al == 0x00) {
            error = file_device_info(bx, &value);
            if (error == 0) set16(f->edx, value);
            answer(f, error, value);
        } else if (al == 0x01) {
            answer(f, file_device_info(bx, &value), lo16(f->eax));
        } else {
            fail(f, E_FUNCTION);
        }
        break;
    case 0x47:
        pokeb(f->ds, si, 0);
        break;
    case 0x48: {
        uint16_t largest;
        error = mem_alloc(bx, current_psp, &value, &largest);
        if (error != 0) set16(f->ebx, largest);
        answer(f, error, value);
        break;
    }
    case 0x49:
        answer(f, mem_free(f->es), lo16(f->eax));
        break;
    case 0x4A: {
        uint16_t largest;
        error = mem_resize(f->es, bx, &largest);
        if (error != 0) set16(f->ebx, largest);
        answer(f, error, lo16(f->eax));
        break;
    }
    case 0x4B: {
        if (al != 0x00) {
            fail(f, E_FUNCTION);
            break;
        }
        static char program[PATH_SIZE];
        const char* name = user_path(f->ds, dx);
        for (int i = 0; i < PATH_SIZE; i++) program[i] = name[i];
        uint16_t es = f->es;
        uint16_t sp = user_sp(f);
        uint32_t back = static_cast<uint32_t>(peekw(f->user_ss, static_cast<uint16_t>(sp + 2))) << 16 |
                        peekw(f->user_ss, sp);
        uint8_t status;
        error = exec(program, peekw(es, bx), peekw(es, static_cast<uint16_t>(bx + 4)), peekw(es, static_cast<uint16_t>(bx + 2)),
                     peekw(es, static_cast<uint16_t>(bx + 8)), peekw(es, static_cast<uint16_t>(bx + 6)),
                     peekw(es, static_cast<uint16_t>(bx + 12)), peekw(es, static_cast<uint16_t>(bx + 10)), back, &status);
        answer(f, error, lo16(f->eax));
        break;
    }
    case 0x4C:
        terminate(al, 0);
    case 0xFE: {
        // From int0d_entry: the program passed a segment's end.
        uint16_t sp = user_sp(f);
        event_begin("fault 0D at ");
        uint16_t words[2] = {peekw(f->user_ss, static_cast<uint16_t>(sp + 2)), peekw(f->user_ss, sp)};
        for (int w = 0; w < 2; w++) {
            for (int shift = 12; shift >= 0; shift -= 4) debug_putc("0123456789ABCDEF"[(words[w] >> shift) & 0x0F]);
            if (w == 0) debug_putc(':');
        }
        event_end();
        con_write("\r\nGeneral protection fault\r\n");
        if (in_program()) terminate(0xFF, 2);
        break;
    }
    case 0x4D:
        set16(f->eax, exit_code);
        exit_code = 0;
        break;
    case 0x51:
    case 0x62:
        set16(f->ebx, current_psp);
        break;
    case 0x56: {
        char from[NAME_SIZE], to[NAME_SIZE];
        if ((error = parse_path(user_path(f->ds, dx), from)) == 0 && (error = parse_path(user_path(f->es, di), to)) == 0)
            error = file_rename(from, to);
        answer(f, error, lo16(f->eax));
        break;
    }
    default:
        fail(f, E_FUNCTION);
        break;
    }
}

}  // namespace kdos
