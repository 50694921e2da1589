// SPDX-License-Identifier: MIT
// Open files: a table shared by all processes, and each process's handles
// in its PSP (the job file table at 18h) pointing into it.
#include "kernel.h"

namespace kdos {
namespace {

// Carries out the handle calls: a handle indexes a byte in the current process's PSP, and that
// byte indexes the shared table. lookup makes both steps for each call on an open handle, and the
// entry's kind then picks the console, the null device or the disk routines. Handles that share an
// entry share its position, and refs counts them so that the entry is freed with the last. All of
// this reads current_psp, so that must name the process whose handles are meant.
enum Kind : uint8_t { FREE, DISK_FILE, CONSOLE, NUL_DEVICE };
enum : uint16_t { JFT = offsetof(Psp, handles) };
enum { CLOSED = dosapi::kClosedHandle, SEEK_ERROR = 0x19 };
enum : uint16_t { INFO_DEVICE = 0x80, INFO_CONSOLE = 0x80D3, INFO_NUL = 0x8084, INFO_CLEAN = 0x40 };

struct OpenFile {
    // How many handle bytes, over all PSPs, name this entry.
    uint8_t refs;
    Kind kind;
    // The low three bits are the access: 0 read, 1 write, 2 both.
    uint8_t mode;
    bool written;
    uint32_t position;
    // Used by disk files only: the directory entry's copy, its slot and the cluster cursor.
    FileState state;
};

OpenFile table[OPEN_FILES];
// The last two bytes are kept for the CR LF that file_read adds.
char console_line[130];
// What is left of the typed line and where it starts; one line serves all console handles.
uint16_t console_left, console_at;

// Null for a handle out of range, or one whose byte does not lead to an entry in use.
OpenFile* lookup(uint16_t handle) {
    if (handle >= HANDLES) return nullptr;
    uint8_t index = peekb(current_psp, static_cast<uint16_t>(JFT + handle));
    if (index >= OPEN_FILES || table[index].kind == FREE) return nullptr;
    return &table[index];
}

bool same(const char* a, const char* b) {
    for (int i = 0; i < NAME_SIZE; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// A table entry and a handle for it.
uint16_t new_handle(Kind kind, uint8_t mode, uint16_t* handle, OpenFile** file) {
    int index = 0;
    while (index < OPEN_FILES && table[index].kind != FREE) index++;
    if (index == OPEN_FILES) return doserr::kTooManyOpenFiles;
    uint16_t h = 0;
    while (h < HANDLES && peekb(current_psp, static_cast<uint16_t>(JFT + h)) != CLOSED) h++;
    if (h == HANDLES) return doserr::kTooManyOpenFiles;
    // Both the entry and the handle byte are found before either is taken, so a failure claims
    // nothing.
    OpenFile& f = table[index];
    // Clears the former file's position, cursor and flags.
    f = OpenFile{};
    f.refs = 1;
    f.kind = kind;
    f.mode = mode;
    pokeb(current_psp, static_cast<uint16_t>(JFT + h), static_cast<uint8_t>(index));
    *handle = h;
    *file = &f;
    return 0;
}

// CON and NUL, wherever a path names them.
Kind device_of(const char* name11) {
    // All 11 characters must match, so CON with an extension is an ordinary file name.
    if (same(name11, "CON        ")) return CONSOLE;
    if (same(name11, "NUL        ")) return NUL_DEVICE;
    return FREE;
}

}  // namespace

// The counts must match the handle bytes that name these entries, or a close would free one still
// in use.
void files_boot() {
    table[0].refs = 3;  // standard input, output and error
    table[0].kind = CONSOLE;
    table[0].mode = 2;
    table[1].refs = 2;  // auxiliary and printer: nothing here
    table[1].kind = NUL_DEVICE;
    table[1].mode = 2;
}

uint16_t file_open(const char* path, uint8_t mode, uint16_t* handle) {
    char name[NAME_SIZE];
    uint16_t error = parse_path(path, name);
    if (error != 0) return error;
    if ((mode & 7) > 2) return 12;  // invalid access code
    OpenFile* f;
    // Devices come before the directory, so a disk file of the same name cannot be opened.
    if (Kind device = device_of(name); device != FREE) return new_handle(device, mode, handle, &f);
    DirEntry entry;
    int slot = dir_find(name, &entry);
    if (slot < 0) return doserr::kFileNotFound;
    if ((mode & 7) != 0 && (entry.attribute & ATTR_READ_ONLY)) return doserr::kAccessDenied;
    if ((error = new_handle(DISK_FILE, mode, handle, &f)) != 0) return error;
    f->state.entry = entry;
    f->state.slot = static_cast<int16_t>(slot);
    return 0;
}

uint16_t file_create(const char* path, uint8_t attribute, uint16_t* handle) {
    char name[NAME_SIZE];
    uint16_t error = parse_path(path, name);
    if (error != 0) return error;
    OpenFile* f;
    if (Kind device = device_of(name); device != FREE) return new_handle(device, 2, handle, &f);
    DirEntry entry;
    int slot = dir_find(name, &entry);
    if (slot >= 0) {
        if (entry.attribute & ATTR_READ_ONLY) return doserr::kAccessDenied;
        // An open file is refused because its clusters are about to be freed and its entry
        // emptied.
        for (int i = 0; i < OPEN_FILES; i++)
            if (table[i].kind == DISK_FILE && table[i].state.slot == slot) return doserr::kAccessDenied;
        fat_free_chain(entry.cluster);
    } else {
        slot = dir_free_slot();
        if (slot < 0) return doserr::kAccessDenied;
        entry = DirEntry{};
        for (int i = 0; i < NAME_SIZE; i++) entry.name[i] = name[i];
    }
    entry.attribute = static_cast<uint8_t>((attribute & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM)) | ATTR_ARCHIVE);
    entry.cluster = 0;
    entry.size = 0;
    entry.date = fat_date();
    entry.time = fat_time();
    if ((error = dir_write(slot, &entry)) != 0 || (error = disk_flush()) != 0) return error;
    // Opened for reading and writing even if the new attribute is read-only: that bit is tested
    // when a file is opened or created, not at each write.
    if ((error = new_handle(DISK_FILE, 2, handle, &f)) != 0) return error;
    f->state.entry = entry;
    f->state.slot = static_cast<int16_t>(slot);
    f->written = true;
    return 0;
}

// Commits at each close, not just the last, so a child's exit also saves what it wrote through an
// inherited handle. The handle is given up even if the commit fails.
uint16_t file_close(uint16_t handle) {
    OpenFile* f = lookup(handle);
    if (f == nullptr) return doserr::kInvalidHandle;
    pokeb(current_psp, static_cast<uint16_t>(JFT + handle), CLOSED);
    uint16_t error = f->kind == DISK_FILE ? file_commit(&f->state) : 0;
    if (--f->refs == 0) f->kind = FREE;
    return error;
}

uint16_t file_read(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done) {
    *done = 0;
    OpenFile* f = lookup(handle);
    if (f == nullptr) return doserr::kInvalidHandle;
    if ((f->mode & 7) == 1) return doserr::kAccessDenied;
    // No bytes and no error, which a program takes as the end of the file.
    if (f->kind == NUL_DEVICE) return 0;
    if (f->kind == CONSOLE) {
        // A line at a time, as typed, ending in CR LF.
        if (console_left == 0) {
            uint16_t n = read_line(console_line, sizeof console_line - 2);
            console_line[n] = '\r';
            console_line[n + 1] = '\n';
            console_left = static_cast<uint16_t>(n + 2);
            console_at = 0;
        }
        // The rest waits for the next read. If "dir" is typed, five bytes are held: a read of 2
        // gets "di", the next "r", CR and LF.
        uint16_t n = count < console_left ? count : console_left;
        far_copy(seg, off, kernel_segment, static_cast<uint16_t>(near(console_line) + console_at), n);
        console_at = static_cast<uint16_t>(console_at + n);
        console_left = static_cast<uint16_t>(console_left - n);
        *done = n;
        return 0;
    }
    uint16_t error = file_rw(false, &f->state, f->position, seg, off, count, done);
    // Advances by what was moved, even on an error.
    f->position += *done;
    return error;
}

uint16_t file_write(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done) {
    *done = 0;
    OpenFile* f = lookup(handle);
    if (f == nullptr) return doserr::kInvalidHandle;
    if ((f->mode & 7) == 0) return doserr::kAccessDenied;
    if (f->kind == NUL_DEVICE) {
        *done = count;
        return 0;
    }
    if (f->kind == CONSOLE) {
        for (uint16_t i = 0; i < count; i++) con_putc(static_cast<char>(peekb(seg, static_cast<uint16_t>(off + i))));
        *done = count;
        return 0;
    }
    f->written = true;
    // Writing no bytes sets the file's size to the position, cutting or extending it.
    if (count == 0) return file_truncate(&f->state, f->position);
    uint16_t error = file_rw(true, &f->state, f->position, seg, off, count, done);
    f->position += *done;
    return error;
}

uint16_t file_seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position) {
    OpenFile* f = lookup(handle);
    if (f == nullptr) return doserr::kInvalidHandle;
    if (whence > 2) return doserr::kInvalidFunction;
    if (f->kind != DISK_FILE) {
        *position = 0;
        return 0;
    }
    int32_t base = whence == 0   ? 0
                   : whence == 1 ? static_cast<int32_t>(f->position)
                                 : static_cast<int32_t>(f->state.entry.size);
    // From the end of a 1000-byte file, -100 gives 900. A target past the end is allowed and does
    // not itself change the size.
    int32_t target = base + offset;
    if (target < 0) return SEEK_ERROR;
    f->position = static_cast<uint32_t>(target);
    *position = f->position;
    return 0;
}

uint16_t file_device_info(uint16_t handle, uint16_t* info) {
    OpenFile* f = lookup(handle);
    if (f == nullptr) return doserr::kInvalidHandle;
    *info = f->kind == CONSOLE      ? uint16_t{INFO_CONSOLE}
            : f->kind == NUL_DEVICE ? uint16_t{INFO_NUL}
            : f->written            ? uint16_t{0}
                                    : uint16_t{INFO_CLEAN};
    return 0;
}

// A parent of 0 gives the child closed handles only. Each byte copied adds a reference, so parent
// and child can close in either order.
void handles_inherit(uint16_t parent_psp, uint16_t child_psp) {
    for (uint16_t h = 0; h < HANDLES; h++) {
        uint8_t index = parent_psp != 0 ? peekb(parent_psp, static_cast<uint16_t>(JFT + h)) : uint8_t{CLOSED};
        if (index < OPEN_FILES && table[index].kind != FREE) {
            table[index].refs++;
        } else {
            index = CLOSED;
        }
        pokeb(child_psp, static_cast<uint16_t>(JFT + h), index);
    }
}

void handles_close_all(uint16_t psp) {
    uint16_t saved = current_psp;
    // file_close finds handles through current_psp, so it is switched for the loop and put back.
    // Handles already closed only return an error, which is ignored.
    current_psp = psp;
    for (uint16_t h = 0; h < HANDLES; h++) file_close(h);
    current_psp = saved;
}

}  // namespace kdos
