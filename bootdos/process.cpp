// SPDX-License-Identifier: MIT
// Memory blocks and programs: DOS-style arena headers from the end of the
// kernel to the top of conventional memory; EXEC loads a .COM or MZ
// program with its environment and PSP and runs it on the stack below the
// caller's, and the program's end comes back to EXEC with its status.
#include "kernel.h"

namespace kdos {

// Keeps conventional memory as a chain of blocks, each behind a one-paragraph header, and runs
// programs nested inside one another. memory_boot must come first, then root_psp_boot, which
// allocates from the chain and sets up the PSP the first program inherits from. exec prepares the
// environment, PSP and image, then waits in enter_program; terminate undoes the program's state
// and resumes that exec through the stack pointer saved in levels. current_psp names the running
// process throughout and is the default owner of new blocks.
uint16_t current_psp;
uint16_t exit_code;

namespace {

// MAX_DEPTH bounds the nesting of programs, ENV_LIMIT the search for an environment's end;
// ENV_SIZE is the root environment's size in bytes.
enum { MAX_DEPTH = 6, ENV_LIMIT = 0x7F00, ENV_SIZE = 256 };
enum : uint16_t { FCB = 16 };  // an unopened FCB's bytes

// Segment of the first header, set by memory_boot; walks over the whole chain start here.
uint16_t arena_first;
uint16_t root_psp;
// Each entry points at a local of an exec call that is still waiting in enter_program, so it stays
// valid until terminate removes it.
ProgramStart* levels[MAX_DEPTH];
// Programs now running, and so the index of the next free entry in levels.
int depth;

// A block is named by its header's segment m: the signature is at byte 0, the owner at 1, the size
// in paragraphs at 3. 'M' has a block after it, 'Z' is the last, and owner 0 means free. The
// memory itself starts at m + 1.
char sig(uint16_t m) { return static_cast<char>(peekb(m, 0)); }
uint16_t owner(uint16_t m) { return peekw(m, 1); }
uint16_t size(uint16_t m) { return peekw(m, 3); }
void write_mcb(uint16_t m, char s, uint16_t o, uint16_t paragraphs) {
    pokeb(m, 0, static_cast<uint8_t>(s));
    pokew(m, 1, o);
    pokew(m, 3, paragraphs);
}
// The size leaves out the header, hence the extra 1: a header at 1000h with size 20h is followed
// by one at 1021h.
uint16_t next(uint16_t m) { return static_cast<uint16_t>(m + size(m) + 1); }

// A free block takes in the free blocks after it.
void merge(uint16_t m) {
    // The joined block takes the second one's signature, so absorbing the last block makes this
    // one the last and ends the loop. The absorbed header becomes usable too: 10h and 20h
    // paragraphs make 31h.
    while (sig(m) == 'M' && owner(m) == 0 && sig(next(m)) != 0 && owner(next(m)) == 0) {
        uint16_t n = next(m);
        write_mcb(m, sig(n), 0, static_cast<uint16_t>(size(m) + size(n) + 1));
    }
}

// Cuts a block to the given size, the rest a free block of its own.
void split(uint16_t m, uint16_t paragraphs) {
    if (size(m) <= paragraphs) return;
    // One paragraph goes to the new header: 100h cut to 40h leaves BFh.
    uint16_t rest = static_cast<uint16_t>(size(m) - paragraphs - 1);
    if (size(m) == paragraphs + 0u) return;
    uint16_t n = static_cast<uint16_t>(m + paragraphs + 1);
    // The new header is written first because it needs the old signature. Were m turned into 'M'
    // before that, the end mark of a last block would be lost.
    write_mcb(n, sig(m), 0, rest);
    write_mcb(m, 'M', owner(m), paragraphs);
    merge(n);
}

bool valid(uint16_t m) { return sig(m) == 'M' || sig(m) == 'Z'; }

// Owners are cleared in a first pass and neighbours joined in a second, when each block to be
// freed is already marked; joining at once would miss a later neighbour not yet freed.
void free_owned(uint16_t psp) {
    for (uint16_t m = arena_first; valid(m); m = next(m)) {
        if (owner(m) == psp) pokew(m, 1, 0);
        if (sig(m) == 'Z') break;
    }
    for (uint16_t m = arena_first; valid(m) && sig(m) == 'M'; m = next(m)) merge(m);
}

// The strings end at two zeros in a row. "A=1" with its zeros stops at 3 and gives 5; an empty
// environment gives 2.
uint16_t env_length(uint16_t seg) {
    uint16_t at = 0;
    while (at < ENV_LIMIT && !(peekb(seg, at) == 0 && peekb(seg, static_cast<uint16_t>(at + 1)) == 0)) at++;
    return static_cast<uint16_t>(at + 2);  // both zeros
}

// Turns the padded directory form into text: "HELLO   COM" becomes "HELLO.COM", and a blank
// extension gets no dot. The longest result is 12 characters and a zero, which just fits behind
// "A:\" in exec's 16 bytes.
void name_text(const char* name11, char* out) {
    int n = 0;
    for (int i = 0; i < 8 && name11[i] != ' '; i++) out[n++] = name11[i];
    if (name11[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && name11[i] != ' '; i++) out[n++] = name11[i];
    }
    out[n] = '\0';
}

// A PSP is put together here and copied into place: the program's segment
// is reached only through far accesses.
Psp built;

void build_begin() {
    far_fill(kernel_segment, near(&built), 0, sizeof built);
    // CD 20 is INT 20h, at offset 0 of the PSP, where a program that returns to its start will
    // end.
    built.int20[0] = 0xCD;
    built.int20[1] = 0x20;
    built.handle_count = HANDLES;
    built.handle_table.offset = offsetof(Psp, handles);
}

void build_end(uint16_t psp) {
    // The table's segment is known only now, since the PSP is built before it is copied to its own
    // place.
    built.handle_table.segment = psp;
    far_copy(psp, 0, kernel_segment, near(&built), sizeof built);
}

}  // namespace

uint16_t memory_boot() {
    // Rounds the kernel's end up to a paragraph: A123h gives A13h.
    arena_first = static_cast<uint16_t>(kernel_segment + (near(__kernel_end) + 15) / 16);
    uint16_t kilobytes;
    // INT 12h returns the memory size in KiB in AX.
    asm volatile("int $0x12" : "=a"(kilobytes) : : "memory");
    if (kilobytes > 640) kilobytes = 640;
    uint16_t top = static_cast<uint16_t>(kilobytes * 64);
    // 640 KiB gives a top of A000h. The whole arena starts as one free last block, less the
    // paragraph of its header.
    write_mcb(arena_first, 'Z', 0, static_cast<uint16_t>(top - arena_first - 1));
    return kilobytes;
}

uint16_t mem_alloc(uint16_t paragraphs, uint16_t who, uint16_t* segment, uint16_t* largest) {
    *largest = 0;
    // First fit: the first free block that is large enough is taken. A broken signature ends the
    // walk, as the next header can no longer be found.
    for (uint16_t m = arena_first;; m = next(m)) {
        if (!valid(m)) return doserr::kArenaTrashed;
        if (owner(m) == 0) {
            // mem_free does not join blocks, so free neighbours are joined here before the size is
            // judged.
            merge(m);
            if (size(m) >= paragraphs) {
                split(m, paragraphs);
                // The owner is set after the split, which keeps whatever owner the block had.
                pokew(m, 1, who);
                *segment = static_cast<uint16_t>(m + 1);
                return 0;
            }
            if (size(m) > *largest) *largest = size(m);
        }
        if (sig(m) == 'Z') return doserr::kInsufficientMemory;
    }
}

// Only marks the block free; joining waits for a later allocation, resize or program end.
uint16_t mem_free(uint16_t segment) {
    uint16_t m = static_cast<uint16_t>(segment - 1);
    if (!valid(m)) return doserr::kInvalidBlock;
    pokew(m, 1, 0);
    return 0;
}

uint16_t mem_resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
    uint16_t m = static_cast<uint16_t>(segment - 1);
    if (!valid(m)) return doserr::kInvalidBlock;
    if (sig(m) == 'M' && owner(next(m)) == 0) {
        uint16_t n = next(m);
        merge(n);
        // The free space behind the block is taken in first, even when it is to shrink, and split
        // then gives back what is not wanted. Taking over the signature keeps the end of the chain
        // marked.
        write_mcb(m, sig(n), owner(m), static_cast<uint16_t>(size(m) + size(n) + 1));
    }
    if (size(m) < paragraphs) {
        *largest = size(m);
        return doserr::kInsufficientMemory;
    }
    split(m, paragraphs);
    return 0;
}

bool in_program() { return depth > 0; }

uint16_t root_psp_boot() {
    uint16_t largest, env;
    // The nonzero owner keeps these blocks from counting as free.
    mem_alloc(ENV_SIZE / 16, 8, &env, &largest);
    far_fill(env, 0, 0, ENV_SIZE);
    mem_alloc(dosapi::kPspParagraphs, 8, &root_psp, &largest);
    build_begin();
    built.memory_end = static_cast<uint16_t>(root_psp + dosapi::kPspParagraphs);
    // The root has no caller and is its own parent.
    built.parent = root_psp;
    // The console three times, then AUX and PRN on NUL (open files 0 and 1).
    far_fill(kernel_segment, near(built.handles + 3), dosapi::kClosedHandle, HANDLES - 3);
    built.handles[3] = 1;
    built.handles[4] = 1;
    built.environment = env;
    build_end(root_psp);
    current_psp = root_psp;
    // env_set finds the environment through the root PSP, so this has to follow build_end.
    env_set("PATH=A:\\");
    return root_psp;
}

// NAME=VALUE replaces NAME's line; NAME= removes it.
uint16_t env_set(const char* name_value) {
    // The new contents are collected here and copied back only at the end, so running out of room
    // leaves the environment as it was.
    static char text[ENV_SIZE];
    uint16_t env = peekw(root_psp, offsetof(Psp, environment));
    int name_length = 0;
    while (name_value[name_length] != '=' && name_value[name_length] != '\0') name_length++;
    int out = 0;
    uint16_t at = 0;
    while (peekb(env, at) != 0) {
        uint16_t start = at;
        bool match = true;
        for (int i = 0; i < name_length; i++)
            if (upper(static_cast<char>(peekb(env, static_cast<uint16_t>(at + i)))) != upper(name_value[i]))
                match = false;
        // The name must end at the =, so PATH does not match a line that starts with PATHS=.
        if (peekb(env, static_cast<uint16_t>(at + name_length)) != '=') match = false;
        while (peekb(env, at) != 0) at++;
        at++;
        if (match) continue;
        for (uint16_t i = start; i < at; i++) {
            if (out >= ENV_SIZE - 2) return doserr::kInvalidEnvironment;
            text[out++] = static_cast<char>(peekb(env, i));
        }
    }
    if (name_value[name_length] == '=' && name_value[name_length + 1] != '\0') {
        for (int i = 0; name_value[i] != '\0'; i++) {
            if (out >= ENV_SIZE - 3) return doserr::kInvalidEnvironment;
            text[out++] = i < name_length ? upper(name_value[i]) : name_value[i];
        }
        text[out++] = '\0';
    }
    text[out++] = '\0';
    far_copy(env, 0, kernel_segment, near(text), static_cast<uint16_t>(out));
    return 0;
}

namespace {

// The program file by its path, and its first bytes: an MZ header or not.
uint16_t open_program(const char* path, char* name11, FileState* file, dosapi::MzHeader* header, bool* exe) {
    uint16_t error = parse_path(path, name11);
    if (error != 0) return error;
    int slot = dir_find(name11, &file->entry);
    if (slot < 0) return doserr::kFileNotFound;
    file->slot = static_cast<int16_t>(slot);
    uint16_t got;
    // A file shorter than the header is no error here; got shows it, and the file then counts as a
    // .COM image.
    if ((error = file_rw(false, file, 0, kernel_segment, near(header), sizeof *header, &got)) != 0) return error;
    *exe = got >= sizeof *header && dosapi::is_mz(*header);
    return 0;
}

// The child's environment: the block's (or the parent's) strings, then the
// count word and the program's full name.
uint16_t program_environment(const dosapi::ExecBlock& block, const char* full, uint16_t full_length, uint16_t* env) {
    // Segment 0 in the block means a copy of the caller's own environment; if that is missing too,
    // two zeros stand for an empty one.
    uint16_t source_env = block.environment != 0 ? block.environment : peekw(current_psp, offsetof(Psp, environment));
    uint16_t env_bytes = source_env != 0 ? env_length(source_env) : 2;
    uint16_t largest;
    // Rounded up to paragraphs: 20 bytes of strings and the 8 characters of A:\X.COM need 20 + 2 +
    // 8 + 1 = 31 bytes, so 2 paragraphs. The caller owns the block until give_blocks.
    uint16_t error =
        mem_alloc(static_cast<uint16_t>((env_bytes + 2 + full_length + 1 + 15) / 16), current_psp, env, &largest);
    if (error != 0) return error;
    if (source_env != 0)
        far_copy(*env, 0, source_env, 0, env_bytes);
    else
        pokew(*env, 0, 0);
    pokew(*env, env_bytes, 1);
    far_copy(*env, static_cast<uint16_t>(env_bytes + 2), kernel_segment, near(full),
             static_cast<uint16_t>(full_length + 1));
    return 0;
}

// The steps after the sizing, below.
void program_psp(uint16_t psp, uint16_t paragraphs, uint16_t env, const dosapi::ExecBlock& block,
                 uint32_t return_address);
uint16_t load_image(FileState* file, const dosapi::MzHeader& header, bool exe, const dosapi::LoadPlan& plan,
                    uint16_t psp, uint16_t paragraphs, ProgramStart* start);
void give_blocks(uint16_t env, uint16_t psp);
void announce_run(const char* full);

}  // namespace

uint16_t exec(const char* path, const dosapi::ExecBlock& block, uint32_t return_address, uint8_t* status) {
    // Without this check the store into levels further down would pass its end.
    if (depth == MAX_DEPTH) return doserr::kInsufficientMemory;
    char name11[NAME_SIZE];
    FileState file = {};
    dosapi::MzHeader header = {};
    bool exe = false;
    uint16_t error = open_program(path, name11, &file, &header, &exe);
    if (error != 0) return error;

    // The program's full name, for the environment and the debug console.
    char full[16] = "A:\\";
    name_text(name11, full + 3);
    uint16_t full_length = 0;
    while (full[full_length] != '\0') full_length++;

    uint16_t env, largest;
    if ((error = program_environment(block, full, full_length, &env)) != 0) return error;

    uint16_t psp;
    // Asks for more than the arena can hold, so that it fails and reports the largest free block.
    // The environment is already allocated and therefore not counted.
    mem_alloc(0xFFFF, 0, &psp, &largest);
    dosapi::LoadPlan plan =
        exe ? dosapi::mz_plan(header, file.entry.size, largest) : dosapi::com_plan(file.entry.size, largest);
    if (plan.error != 0) {
        mem_free(env);
        return plan.error;
    }
    uint16_t paragraphs = plan.paragraphs;
    mem_alloc(paragraphs, current_psp, &psp, &largest);

    program_psp(psp, paragraphs, env, block, return_address);
    // Follows program_psp, which writes the whole PSP, the handle table included.
    handles_inherit(current_psp, psp);
    ProgramStart start = {};
    // Handles are closed while the PSP still stands. Both blocks still belong to the caller at
    // this point, so they are freed by their segments.
    if ((error = load_image(&file, header, exe, plan, psp, paragraphs, &start)) != 0) {
        handles_close_all(psp);
        free_owned(psp);
        mem_free(psp);
        mem_free(env);
        return error;
    }
    start.ds = start.es = psp;
    give_blocks(env, psp);

    announce_run(full);
    set_vector(0x22, return_address);
    // Switched only when nothing can fail any more; until here the allocations and errors are the
    // caller's.
    current_psp = psp;
    levels[depth++] = &start;
    // Returns when terminate calls leave_program. The code is type << 8 | status, so 0205h gives
    // the caller status 5.
    uint16_t code = enter_program(&start);
    *status = static_cast<uint8_t>(code);
    return 0;
}

namespace {

// The PSP: the vectors to put back at the end, two blank FCBs unless
// the block has its own, the command tail.
void program_psp(uint16_t psp, uint16_t paragraphs, uint16_t env, const dosapi::ExecBlock& block,
                 uint32_t return_address) {
    build_begin();
    built.memory_end = static_cast<uint16_t>(psp + paragraphs);
    built.terminate_vector = far_ptr(return_address);
    // Saved as they stand before the program runs; terminate puts them back from the PSP.
    built.break_vector = far_ptr(get_vector(0x23));
    built.critical_vector = far_ptr(get_vector(0x24));
    built.parent = current_psp;
    built.environment = env;
    // CD 21 CB is INT 21h followed by a far return, so a program can reach DOS by a far call to
    // this spot.
    built.dos_call[0] = 0xCD;
    built.dos_call[1] = 0x21;
    built.dos_call[2] = 0xCB;
    far_fill(kernel_segment, near(built.fcb1 + 1), ' ', FCB - 1);
    far_fill(kernel_segment, near(built.fcb2 + 1), ' ', FCB - 1);
    if (block.fcb1.segment != 0 || block.fcb1.offset != 0)
        far_copy(kernel_segment, near(built.fcb1), block.fcb1.segment, block.fcb1.offset, FCB);
    if (block.fcb2.segment != 0 || block.fcb2.offset != 0)
        far_copy(kernel_segment, near(built.fcb2), block.fcb2.segment, block.fcb2.offset, FCB);
    const dosapi::FarPtr& tail = block.tail;
    // The tail's first byte is its length and the text follows; a pointer of 0:0 means no tail.
    uint8_t tail_length = tail.segment != 0 || tail.offset != 0 ? peekb(tail.segment, tail.offset) : 0;
    if (tail_length > dosapi::kTailLimit) tail_length = dosapi::kTailLimit;
    built.tail_length = tail_length;
    if (tail_length != 0)
        far_copy(kernel_segment, near(built.tail), tail.segment, static_cast<uint16_t>(tail.offset + 1), tail_length);
    // The CR follows the text and is not part of the length.
    built.tail[tail_length] = '\r';
    build_end(psp);
}

// The image above the PSP (an MZ file's relocated by its table), and where
// the program starts.
uint16_t load_image(FileState* file, const dosapi::MzHeader& header, bool exe, const dosapi::LoadPlan& plan,
                    uint16_t psp, uint16_t paragraphs, ProgramStart* start) {
    uint16_t error = 0;
    uint16_t got;
    uint16_t load = static_cast<uint16_t>(psp + plan.load);
    uint32_t from = plan.image_offset;
    uint16_t to = load;
    uint16_t to_off = exe ? 0 : 0x100;
    for (uint32_t left = plan.image_bytes; left > 0 && error == 0;) {
        // Pieces of at most 32 KiB keep the offsets within one segment, and the segment moves on
        // by 800h after a full one. An image of 70000 bytes is read as 32768, 32768 and 4464.
        uint16_t chunk = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        error = file_rw(false, file, from, to, to_off, chunk, &got);
        // A file that ends before its planned size is refused rather than run half loaded.
        if (error == 0 && got != chunk) error = doserr::kInvalidFormat;
        from += chunk;
        left -= chunk;
        to = static_cast<uint16_t>(to + chunk / 16);
    }
    if (exe) {
        uint32_t at = header.relocation_table;
        for (uint16_t i = 0; i < header.relocations && error == 0; i++, at += 4) {
            uint16_t item[2];
            error = file_rw(false, file, at, kernel_segment, near(item), 4, &got);
            if (error == 0 && got != 4) error = doserr::kInvalidFormat;
            if (error != 0) break;
            uint16_t seg = static_cast<uint16_t>(load + item[1]);
            // The table holds offset, then segment relative to the image. With load at 2000h, an
            // entry 0010h:0034h turns a word 0005h at 2010h:0034h into 2005h.
            pokew(seg, item[0], static_cast<uint16_t>(peekw(seg, item[0]) + load));
        }
        start->ip = header.ip;
        // The header's CS and SS count from the image's start, so both are moved by load.
        start->cs = static_cast<uint16_t>(load + header.cs);
        start->sp = header.sp;
        start->ss = static_cast<uint16_t>(load + header.ss);
    } else {
        start->ip = 0x100;
        start->cs = start->ss = psp;
        start->sp = dosapi::com_stack(paragraphs);
        // A zero on the stack sends a plain near return to offset 0 of the PSP, where the INT 20h
        // stands.
        pokew(psp, start->sp, 0);
    }
    return error;
}

// The program owns its environment and memory blocks from now on.
void give_blocks(uint16_t env, uint16_t psp) {
    for (uint16_t m = arena_first; valid(m); m = next(m)) {
        // With the program as owner, free_owned releases both blocks when it ends.
        if (m + 1u == env || m + 1u == psp) pokew(m, 1, psp);
        if (sig(m) == 'Z') break;
    }
}

void announce_run(const char* full) {
    event_begin("run ");
    debug_text(full);
    // built still holds this program's PSP, as nothing has built another since program_psp.
    for (uint8_t i = 0; i < built.tail_length; i++) debug_putc(built.tail[i]);
    event_end();
}

}  // namespace

bool terminating;

// Needs a running program, since it takes the top entry off levels. It never returns to its
// caller.
void terminate(uint8_t status, uint8_t type) {
    uint16_t psp = current_psp;
    // An Abort answered to an error while the files are closed fails that write instead.
    terminating = true;
    disk_flush();
    handles_close_all(psp);
    terminating = false;
    // Undoes what the program did to INT 22h, 23h and 24h. These reads and the parent's come
    // before free_owned gives up the PSP's memory.
    set_vector(0x22, peek_far(psp, offsetof(Psp, terminate_vector)));
    set_vector(0x23, peek_far(psp, offsetof(Psp, break_vector)));
    set_vector(0x24, peek_far(psp, offsetof(Psp, critical_vector)));
    current_psp = peekw(psp, offsetof(Psp, parent));
    free_owned(psp);
    // Kept for function 4Dh: an abort with status 0 is stored as 0200h.
    exit_code = static_cast<uint16_t>(type << 8 | status);
    event_begin("exit ");
    debug_dec(status, 1);
    if (type != 0) {
        debug_text(type == 1 ? " break" : " abort");
    }
    event_end();
    // The clock after the copy, which takes the machine time of thousands
    // of port writes: the time the next line of the boot file starts at.
    dump_screen();
    event_clock();
    ProgramStart* level = levels[--depth];
    // Control continues in the exec that started the program, as the return of its enter_program
    // call.
    leave_program(level->return_esp, exit_code);
}

}  // namespace kdos
