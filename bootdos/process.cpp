// Memory blocks and programs: DOS-style arena headers from the end of the
// kernel to the top of conventional memory; EXEC loads a .COM or MZ
// program with its environment and PSP and runs it on the stack below the
// caller's, and the program's end comes back to EXEC with its status.
#include "kernel.h"

namespace kdos {

uint16_t current_psp;
uint16_t exit_code;

namespace {

enum { MAX_DEPTH = 6, ENV_LIMIT = 0x7F00, ENV_SIZE = 256 };
enum : uint16_t { PSP_PARAGRAPHS = 0x10 };

uint16_t arena_first;
uint16_t root_psp;
ProgramStart* levels[MAX_DEPTH];
int depth;

char sig(uint16_t m) { return static_cast<char>(peekb(m, 0)); }
uint16_t owner(uint16_t m) { return peekw(m, 1); }
uint16_t size(uint16_t m) { return peekw(m, 3); }
void write_mcb(uint16_t m, char s, uint16_t o, uint16_t paragraphs) {
    pokeb(m, 0, static_cast<uint8_t>(s));
    pokew(m, 1, o);
    pokew(m, 3, paragraphs);
}
uint16_t next(uint16_t m) { return static_cast<uint16_t>(m + size(m) + 1); }

// A free block takes in the free blocks after it.
void merge(uint16_t m) {
    while (sig(m) == 'M' && owner(m) == 0 && sig(next(m)) != 0 && owner(next(m)) == 0) {
        uint16_t n = next(m);
        write_mcb(m, sig(n), 0, static_cast<uint16_t>(size(m) + size(n) + 1));
    }
}

// Cuts a block to the given size, the rest a free block of its own.
void split(uint16_t m, uint16_t paragraphs) {
    if (size(m) <= paragraphs) return;
    uint16_t rest = static_cast<uint16_t>(size(m) - paragraphs - 1);
    if (size(m) == paragraphs + 0u) return;
    uint16_t n = static_cast<uint16_t>(m + paragraphs + 1);
    write_mcb(n, sig(m), 0, rest);
    write_mcb(m, 'M', owner(m), paragraphs);
    merge(n);
}

bool valid(uint16_t m) { return sig(m) == 'M' || sig(m) == 'Z'; }

void free_owned(uint16_t psp) {
    for (uint16_t m = arena_first; valid(m); m = next(m)) {
        if (owner(m) == psp) pokew(m, 1, 0);
        if (sig(m) == 'Z') break;
    }
    for (uint16_t m = arena_first; valid(m) && sig(m) == 'M'; m = next(m)) merge(m);
}

uint16_t env_length(uint16_t seg) {
    uint16_t at = 0;
    while (at < ENV_LIMIT && !(peekb(seg, at) == 0 && peekb(seg, static_cast<uint16_t>(at + 1)) == 0)) at++;
    return static_cast<uint16_t>(at + 2);  // both zeros
}

void name_text(const char* name11, char* out) {
    int n = 0;
    for (int i = 0; i < 8 && name11[i] != ' '; i++) out[n++] = name11[i];
    if (name11[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && name11[i] != ' '; i++) out[n++] = name11[i];
    }
    out[n] = '\0';
}

struct MzHeader {
    uint16_t signature, last_page, pages, relocations, header_paragraphs, min_alloc, max_alloc, ss, sp, checksum, ip,
        cs, relocation_table, overlay;
};

}  // namespace

uint16_t memory_boot() {
    arena_first = static_cast<uint16_t>(kernel_segment + (near(__kernel_end) + 15) / 16);
    uint16_t kilobytes;
    asm volatile("int $0x12" : "=a"(kilobytes) : : "memory");
    if (kilobytes > 640) kilobytes = 640;
    uint16_t top = static_cast<uint16_t>(kilobytes * 64);
    write_mcb(arena_first, 'Z', 0, static_cast<uint16_t>(top - arena_first - 1));
    return kilobytes;
}

uint16_t mem_alloc(uint16_t paragraphs, uint16_t who, uint16_t* segment, uint16_t* largest) {
    *largest = 0;
    for (uint16_t m = arena_first;; m = next(m)) {
        if (!valid(m)) return E_ARENA;
        if (owner(m) == 0) {
            merge(m);
            if (size(m) >= paragraphs) {
                split(m, paragraphs);
                pokew(m, 1, who);
                *segment = static_cast<uint16_t>(m + 1);
                return 0;
            }
            if (size(m) > *largest) *largest = size(m);
        }
        if (sig(m) == 'Z') return E_MEMORY;
    }
}

uint16_t mem_free(uint16_t segment) {
    uint16_t m = static_cast<uint16_t>(segment - 1);
    if (!valid(m)) return E_BLOCK;
    pokew(m, 1, 0);
    return 0;
}

uint16_t mem_resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
    uint16_t m = static_cast<uint16_t>(segment - 1);
    if (!valid(m)) return E_BLOCK;
    if (sig(m) == 'M' && owner(next(m)) == 0) {
        uint16_t n = next(m);
        merge(n);
        write_mcb(m, sig(n), owner(m), static_cast<uint16_t>(size(m) + size(n) + 1));
    }
    if (size(m) < paragraphs) {
        *largest = size(m);
        return E_MEMORY;
    }
    split(m, paragraphs);
    return 0;
}

bool in_program() { return depth > 0; }

uint16_t root_psp_boot() {
    uint16_t largest, env;
    mem_alloc(ENV_SIZE / 16, 8, &env, &largest);
    far_fill(env, 0, 0, ENV_SIZE);
    mem_alloc(PSP_PARAGRAPHS, 8, &root_psp, &largest);
    far_fill(root_psp, 0, 0, 0x100);
    pokew(root_psp, 0, 0x20CD);
    pokew(root_psp, 2, static_cast<uint16_t>(root_psp + PSP_PARAGRAPHS));
    pokew(root_psp, 0x16, root_psp);
    far_fill(root_psp, 0x18, 0xFF, HANDLES);
    pokeb(root_psp, 0x18, 0);
    pokeb(root_psp, 0x19, 0);
    pokeb(root_psp, 0x1A, 0);
    pokeb(root_psp, 0x1B, 1);
    pokeb(root_psp, 0x1C, 1);
    pokew(root_psp, 0x2C, env);
    pokew(root_psp, 0x32, HANDLES);
    pokew(root_psp, 0x34, 0x18);
    pokew(root_psp, 0x36, root_psp);
    current_psp = root_psp;
    env_set("PATH=A:\\");
    return root_psp;
}

// NAME=VALUE replaces NAME's line; NAME= removes it.
uint16_t env_set(const char* name_value) {
    static char text[ENV_SIZE];
    uint16_t env = peekw(root_psp, 0x2C);
    int name_length = 0;
    while (name_value[name_length] != '=' && name_value[name_length] != '\0') name_length++;
    int out = 0;
    uint16_t at = 0;
    while (peekb(env, at) != 0) {
        uint16_t start = at;
        bool match = true;
        for (int i = 0; i < name_length; i++)
            if (upper(static_cast<char>(peekb(env, static_cast<uint16_t>(at + i)))) != upper(name_value[i])) match = false;
        if (peekb(env, static_cast<uint16_t>(at + name_length)) != '=') match = false;
        while (peekb(env, at) != 0) at++;
        at++;
        if (match) continue;
        for (uint16_t i = start; i < at; i++) {
            if (out >= ENV_SIZE - 2) return E_ENVIRONMENT;
            text[out++] = static_cast<char>(peekb(env, i));
        }
    }
    if (name_value[name_length] == '=' && name_value[name_length + 1] != '\0') {
        for (int i = 0; name_value[i] != '\0'; i++) {
            if (out >= ENV_SIZE - 3) return E_ENVIRONMENT;
            text[out++] = i < name_length ? upper(name_value[i]) : name_value[i];
        }
        text[out++] = '\0';
    }
    text[out++] = '\0';
    far_copy(env, 0, kernel_segment, near(text), static_cast<uint16_t>(out));
    return 0;
}

uint16_t exec(const char* path, uint16_t environment, uint16_t tail_seg, uint16_t tail_off, uint16_t fcb1_seg,
              uint16_t fcb1_off, uint16_t fcb2_seg, uint16_t fcb2_off, uint32_t return_address, uint8_t* status) {
    if (depth == MAX_DEPTH) return E_MEMORY;
    char name11[NAME_SIZE];
    uint16_t error = parse_path(path, name11);
    if (error != 0) return error;
    FileState file = {};
    int slot = dir_find(name11, &file.entry);
    if (slot < 0) return E_NOT_FOUND;
    file.slot = static_cast<int16_t>(slot);
    MzHeader header = {};
    uint16_t got;
    if ((error = file_rw(false, &file, 0, kernel_segment, near(&header), sizeof header, &got)) != 0) return error;
    bool exe = got >= sizeof header && (header.signature == 0x5A4D || header.signature == 0x4D5A);

    // The program's full name, for the environment and the debug console.
    char full[16] = "A:\\";
    name_text(name11, full + 3);
    uint16_t full_length = 0;
    while (full[full_length] != '\0') full_length++;

    uint16_t source_env = environment != 0 ? environment : peekw(current_psp, 0x2C);
    uint16_t env_bytes = source_env != 0 ? env_length(source_env) : 2;
    uint16_t env, largest;
    if ((error = mem_alloc(static_cast<uint16_t>((env_bytes + 2 + full_length + 1 + 15) / 16), current_psp, &env,
                           &largest)) != 0)
        return error;
    if (source_env != 0) far_copy(env, 0, source_env, 0, env_bytes);
    else pokew(env, 0, 0);
    pokew(env, env_bytes, 1);
    far_copy(env, static_cast<uint16_t>(env_bytes + 2), kernel_segment, near(full), static_cast<uint16_t>(full_length + 1));

    uint32_t image_size = file.entry.size;
    uint16_t need, want = 0xFFFF;
    if (exe) {
        image_size = static_cast<uint32_t>(header.pages) * 512 - (header.last_page ? 512 - header.last_page : 0) -
                     static_cast<uint32_t>(header.header_paragraphs) * 16;
        if (header.pages == 0 || image_size > file.entry.size) {
            mem_free(env);
            return E_FORMAT;
        }
        uint32_t minimum = (image_size + 15) / 16 + PSP_PARAGRAPHS + header.min_alloc;
        uint32_t wanted = (image_size + 15) / 16 + PSP_PARAGRAPHS + header.max_alloc;
        if (minimum > 0xFFFF) {
            mem_free(env);
            return E_MEMORY;
        }
        need = static_cast<uint16_t>(minimum);
        if (header.max_alloc != 0 && wanted < 0xFFFF) want = static_cast<uint16_t>(wanted);
    } else {
        if (image_size > 0xFF00 - 0x100) {
            mem_free(env);
            return E_FORMAT;
        }
        need = static_cast<uint16_t>((image_size + 0x100 + 0x100 + 15) / 16);
    }
    uint16_t psp;
    mem_alloc(0xFFFF, 0, &psp, &largest);
    if (largest < need) {
        mem_free(env);
        return E_MEMORY;
    }
    uint16_t block = largest < want ? largest : want;
    mem_alloc(block, current_psp, &psp, &largest);

    // The PSP.
    far_fill(psp, 0, 0, 0x100);
    pokew(psp, 0, 0x20CD);
    pokew(psp, 2, static_cast<uint16_t>(psp + block));
    pokew(psp, 0x0A, static_cast<uint16_t>(return_address));
    pokew(psp, 0x0C, static_cast<uint16_t>(return_address >> 16));
    uint32_t v23 = get_vector(0x23), v24 = get_vector(0x24);
    pokew(psp, 0x0E, static_cast<uint16_t>(v23));
    pokew(psp, 0x10, static_cast<uint16_t>(v23 >> 16));
    pokew(psp, 0x12, static_cast<uint16_t>(v24));
    pokew(psp, 0x14, static_cast<uint16_t>(v24 >> 16));
    pokew(psp, 0x16, current_psp);
    handles_inherit(current_psp, psp);
    pokew(psp, 0x2C, env);
    pokew(psp, 0x32, HANDLES);
    pokew(psp, 0x34, 0x18);
    pokew(psp, 0x36, psp);
    pokew(psp, 0x50, 0x21CD);
    pokeb(psp, 0x52, 0xCB);
    far_fill(psp, 0x5C, ' ', 0x20);
    pokeb(psp, 0x5C, 0);
    pokeb(psp, 0x6C, 0);
    if (fcb1_seg != 0 || fcb1_off != 0) far_copy(psp, 0x5C, fcb1_seg, fcb1_off, 16);
    if (fcb2_seg != 0 || fcb2_off != 0) far_copy(psp, 0x6C, fcb2_seg, fcb2_off, 16);
    uint8_t tail_length = tail_seg != 0 || tail_off != 0 ? peekb(tail_seg, tail_off) : 0;
    if (tail_length > 126) tail_length = 126;
    pokeb(psp, 0x80, tail_length);
    if (tail_length != 0) far_copy(psp, 0x81, tail_seg, static_cast<uint16_t>(tail_off + 1), tail_length);
    pokeb(psp, static_cast<uint16_t>(0x81 + tail_length), '\r');

    // The image.
    ProgramStart start = {};
    uint16_t load = static_cast<uint16_t>(psp + PSP_PARAGRAPHS);
    uint32_t from = exe ? static_cast<uint32_t>(header.header_paragraphs) * 16 : 0;
    uint16_t to = exe ? load : psp;
    uint16_t to_off = exe ? 0 : 0x100;
    for (uint32_t left = image_size; left > 0 && error == 0;) {
        uint16_t chunk = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        error = file_rw(false, &file, from, to, to_off, chunk, &got);
        if (error == 0 && got != chunk) error = E_FORMAT;
        from += chunk;
        left -= chunk;
        to = static_cast<uint16_t>(to + chunk / 16);
    }
    if (exe) {
        uint32_t at = header.relocation_table;
        for (uint16_t i = 0; i < header.relocations && error == 0; i++, at += 4) {
            uint16_t item[2];
            error = file_rw(false, &file, at, kernel_segment, near(item), 4, &got);
            if (error == 0 && got != 4) error = E_FORMAT;
            if (error != 0) break;
            uint16_t seg = static_cast<uint16_t>(load + item[1]);
            pokew(seg, item[0], static_cast<uint16_t>(peekw(seg, item[0]) + load));
        }
        start.ip = header.ip;
        start.cs = static_cast<uint16_t>(load + header.cs);
        start.sp = header.sp;
        start.ss = static_cast<uint16_t>(load + header.ss);
    } else {
        start.ip = 0x100;
        start.cs = start.ss = psp;
        start.sp = block >= 0x1000 ? 0xFFFE : static_cast<uint16_t>(block * 16 - 2);
        pokew(psp, start.sp, 0);
    }
    if (error != 0) {
        handles_close_all(psp);
        free_owned(psp);
        mem_free(psp);
        mem_free(env);
        return error;
    }
    start.ds = start.es = psp;
    for (uint16_t m = arena_first; valid(m); m = next(m)) {
        if (m + 1u == env || m + 1u == psp) pokew(m, 1, psp);
        if (sig(m) == 'Z') break;
    }

    event_begin("run ");
    debug_text(full);
    for (uint8_t i = 0; i < tail_length; i++) debug_putc(static_cast<char>(peekb(psp, static_cast<uint16_t>(0x81 + i))));
    event_end();
    set_vector(0x22, return_address);
    current_psp = psp;
    levels[depth++] = &start;
    uint16_t code = enter_program(&start);
    *status = static_cast<uint8_t>(code);
    return 0;
}

bool terminating;

void terminate(uint8_t status, uint8_t type) {
    uint16_t psp = current_psp;
    // An Abort answered to an error while the files are closed fails that write instead.
    terminating = true;
    disk_flush();
    handles_close_all(psp);
    terminating = false;
    set_vector(0x22, static_cast<uint32_t>(peekw(psp, 0x0C)) << 16 | peekw(psp, 0x0A));
    set_vector(0x23, static_cast<uint32_t>(peekw(psp, 0x10)) << 16 | peekw(psp, 0x0E));
    set_vector(0x24, static_cast<uint32_t>(peekw(psp, 0x14)) << 16 | peekw(psp, 0x12));
    current_psp = peekw(psp, 0x16);
    free_owned(psp);
    exit_code = static_cast<uint16_t>(type << 8 | status);
    event_begin("exit ");
    debug_dec(status, 1);
    if (type != 0) {
        debug_text(type == 1 ? " break" : " abort");
    }
    event_end();
    event_clock();
    dump_screen();
    ProgramStart* level = levels[--depth];
    leave_program(level->return_esp, exit_code);
}

}  // namespace kdos
