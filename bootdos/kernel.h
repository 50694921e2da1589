// SPDX-License-Identifier: MIT
// CENTDOS: the test floppy's own DOS. One segment holds the kernel's code,
// data and stacks; programs live in the memory arena above it and are
// reached through far accesses (FS) only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "day_clock.h"
#include "dosapi/rules.h"

// From start.S and kernel.ld.
extern "C" {
extern uint32_t kstack_top;
extern uint16_t kernel_segment;
extern uint8_t call_carry;
extern char __kernel_end[];
void int21_entry();
void int20_entry();
void int22_entry();
void int23_entry();
void int24_entry();
void int0d_entry();
extern uint32_t old_int0d;
uint16_t call_vector(uint32_t vector, uint16_t ax, uint16_t di);
}

namespace kdos {

using dosapi::Psp;

// What int21_entry pushed, lowest address first.
struct Frame {
    uint32_t edi, esi, ebp, esp_unused, ebx, edx, ecx, eax;
    uint16_t es, ds;
    uint32_t user_esp;
    uint16_t user_ss;
};

// What enter_program reads; return_esp is its own.
struct ProgramStart {
    uint32_t return_esp;
    uint16_t ip, cs, sp, ss, ds, es, ax;
};
extern "C" uint16_t enter_program(ProgramStart* start);
extern "C" [[noreturn]] void leave_program(uint32_t esp, uint16_t status);

inline uint16_t lo16(uint32_t r) { return static_cast<uint16_t>(r); }
inline void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
inline uint16_t near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Far memory.
inline uint8_t peekb(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline uint16_t peekw(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline void pokeb(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %0, %%fs\n\tmovb %1, %%fs:(%2)" : : "r"(seg), "q"(v), "b"(off) : "memory");
}
inline void pokew(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%2)" : : "r"(seg), "r"(v), "b"(off) : "memory");
}
// n bytes; neither range may pass its segment's end.
void far_copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n);
void far_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t n);
// A far pointer as DOS stores one (offset, then segment) is segment << 16 | offset.
inline uint32_t peek_far(uint16_t seg, uint16_t off) {
    return static_cast<uint32_t>(peekw(seg, static_cast<uint16_t>(off + 2))) << 16 | peekw(seg, off);
}
inline dosapi::FarPtr far_ptr(uint32_t v) { return {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)}; }
inline uint32_t get_vector(uint8_t n) { return peek_far(0, static_cast<uint16_t>(n * 4)); }
void set_vector(uint8_t n, uint32_t vector);

inline void outb(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
inline uint8_t inb(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

// console.cpp
void con_putc(char c);
void con_write(const char* s);
void con_write_n(const char* s, uint16_t n);
void con_dec(uint32_t v, int width, char pad);
// COM1 as a second debug console and keyboard, when a harness announces itself there.
void harness_boot();
void debug_putc(char c);
void event(const char* text);        // "@@text" on a line of its own, debug console only
void event_begin(const char* text);  // "@@text" to be continued with debug_text
void debug_text(const char* s);
void debug_dec(uint32_t v, int width);
void event_end();
void dump_screen();
bool key_ready();
uint16_t key_read();                              // scan code << 8 | character; tells the debug console it waits
uint8_t con_getc(bool check_break);               // as DOS 07h/08h: extended keys as 0 then the scan code
void check_break();                               // Ctrl-C waiting: INT 23h
uint16_t read_line(char* buffer, uint16_t size);  // edited line, no CR; echoes CR LF
char upper(char c);
bool is_space(char c);

// clock.cpp
struct Time {
    uint8_t hour, minute, second, hundredth;
};
void clock_boot();
Date dos_date();
Time dos_time();
bool set_date(uint16_t year, uint8_t month, uint8_t day);
bool set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredth);
uint8_t weekday(const Date& d);
void event_clock();
uint16_t fat_date();
uint16_t fat_time();

// disk.cpp: drive A:, FAT12, root directory only.
enum { NAME_SIZE = 11, PATH_SIZE = 128 };
struct DirEntry {
    char name[NAME_SIZE];
    uint8_t attribute;
    uint8_t reserved[10];
    uint16_t time, date, cluster;
    uint32_t size;
};
static_assert(sizeof(DirEntry) == 32);
enum {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20
};
bool disk_boot(uint8_t drive);
// A path of drive A:'s root directory as an 11-character directory name; 0 or an error.
uint16_t parse_path(const char* path, char* name11);
// Slot of a file by name, or -1; *entry filled.
int dir_find(const char* name11, DirEntry* entry);
int dir_next(int slot, DirEntry* entry);  // the next file at or after slot, or -1
uint16_t dir_read(int slot, DirEntry* entry);
uint16_t dir_write(int slot, const DirEntry* entry);
int dir_free_slot();
uint32_t free_bytes();
uint16_t fat_free_chain(uint16_t cluster);
uint16_t disk_flush();
// An open file as the disk layer sees it: its entry and where its cluster
// chain was last walked to.
struct FileState {
    DirEntry entry;
    int16_t slot;
    uint16_t cursor_index, cursor_cluster;
    bool entry_dirty;
};
uint16_t file_rw(bool write, FileState* f, uint32_t position, uint16_t seg, uint16_t off, uint16_t count,
                 uint16_t* done);
uint16_t file_truncate(FileState* f, uint32_t size);
uint16_t file_commit(FileState* f);
uint16_t file_delete(const char* name11);
uint16_t file_rename(const char* from11, const char* to11);

// files.cpp: the open file table and a process's handles.
enum { HANDLES = dosapi::kPspHandles, OPEN_FILES = 12 };
void files_boot();
uint16_t file_open(const char* path, uint8_t mode, uint16_t* handle);
uint16_t file_create(const char* path, uint8_t attribute, uint16_t* handle);
uint16_t file_close(uint16_t handle);
uint16_t file_read(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done);
uint16_t file_write(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done);
uint16_t file_seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position);
uint16_t file_device_info(uint16_t handle, uint16_t* info);
void handles_inherit(uint16_t parent_psp, uint16_t child_psp);
void handles_close_all(uint16_t psp);

// process.cpp
extern uint16_t current_psp;
extern uint16_t exit_code;  // for 4Dh: type << 8 | status
uint16_t memory_boot();     // the arena up to the top INT 12h reports; its KiB
uint16_t mem_alloc(uint16_t paragraphs, uint16_t owner, uint16_t* segment, uint16_t* largest);
uint16_t mem_free(uint16_t segment);
uint16_t mem_resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest);
uint16_t root_psp_boot();
// Loads and runs a program to its end: 0 and its status, or a DOS error.
// The block's far pointers are read where they point; the program ends at
// return_address (its INT 22h).
uint16_t exec(const char* path, const dosapi::ExecBlock& block, uint32_t return_address, uint8_t* status);
[[noreturn]] void terminate(uint8_t status, uint8_t type);
extern bool terminating;  // a program's end is flushing its files
bool in_program();
const char* env_master();  // the interpreter's environment, in the kernel's segment
uint16_t env_set(const char* name_value);

// int21.cpp
extern "C" void int21_dispatch(Frame* f);
// Critical error after the retries: true to retry the operation.
bool critical_error(bool write, uint16_t error);

// shell.cpp
[[noreturn]] void shell_main();

}  // namespace kdos
