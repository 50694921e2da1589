// Text mode over each back end's untranslated files: CR never delivered (the
// byte after it takes its place), Ctrl-Z ends the file, LF written as CR LF.
#include <cstdint>

#include "dos.h"
#include "errors.h"
#include "raw.h"

namespace dos {
namespace {

enum { FIRST_FD = 5, MAX_FILES = 15, CR = 13, LF = 10, CTRL_Z = 26 };

struct OpenFile {
    int used;
    int handle;
    int mode;
    int ended;  // a Ctrl-Z ended the file
};

OpenFile files[MAX_FILES];

OpenFile* lookup(int fd) {
    int i = fd - FIRST_FD;
    if (i < 0 || i >= MAX_FILES || !files[i].used) return nullptr;
    return &files[i];
}

int attach(int handle, int mode) {
    if (handle < 0) return fail(-handle);
    for (int i = 0; i < MAX_FILES; i++)
        if (!files[i].used) {
            files[i].used = 1;
            files[i].handle = handle;
            files[i].mode = mode;
            files[i].ended = 0;
            return FIRST_FD + i;
        }
    raw::file_close(handle);
    return fail(ERR_MFILE);
}

// One byte of text: 1 delivered, 0 end of file, or a negative error code.
int text_byte(OpenFile* f, uint8_t* out) {
    if (f->ended) return 0;
    uint8_t byte = 0;
    int n = raw::file_read(f->handle, &byte, 1);
    if (n <= 0) return n;
    if (byte == CTRL_Z) {
        f->ended = 1;
        return 0;
    }
    if (byte == CR) {
        // The byte after the CR stands in for it; a CR at the very end is dropped.
        n = raw::file_read(f->handle, &byte, 1);
        if (n <= 0) return n;
    }
    *out = byte;
    return 1;
}

}  // namespace

int open(const char* path, int mode) { return attach(raw::file_open(path), mode); }

int creat(const char* path, int mode) { return attach(raw::file_create(path), mode); }

int read(int fd, void* buffer, unsigned count) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    if (f->mode == MODE_BINARY) {
        int n = raw::file_read(f->handle, buffer, count);
        return n < 0 ? fail(-n) : n;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned delivered = 0;
    while (delivered < count) {
        int n = text_byte(f, &out[delivered]);
        if (n < 0) return fail(-n);
        if (n == 0) break;
        delivered++;
    }
    return static_cast<int>(delivered);
}

int write(int fd, const void* buffer, unsigned count) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    if (f->mode == MODE_BINARY) {
        int n = raw::file_write(f->handle, in, count);
        if (n < 0) return fail(-n);
        if (static_cast<unsigned>(n) < count) return fail(ERR_NOSPC);
        return n;
    }
    static const uint8_t crlf[2] = {CR, LF};
    for (unsigned i = 0; i < count; i++) {
        const uint8_t* piece = in[i] == LF ? crlf : &in[i];
        int length = in[i] == LF ? 2 : 1;
        int n = raw::file_write(f->handle, piece, static_cast<unsigned>(length));
        if (n < 0) return fail(-n);
        if (n < length) return fail(ERR_NOSPC);
    }
    return static_cast<int>(count);
}

int eof(int fd) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    if (f->ended) return 1;
    return raw::file_at_end(f->handle);
}

int close(int fd) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    f->used = 0;
    int n = raw::file_close(f->handle);
    return n < 0 ? fail(-n) : 0;
}

int remove(const char* path) {
    int n = raw::file_remove(path);
    return n < 0 ? fail(-n) : 0;
}

int rename(const char* oldname, const char* newname) {
    int n = raw::file_rename(oldname, newname);
    return n < 0 ? fail(-n) : 0;
}

int execl(const char* path, const char*, const char*) {
    int n = raw::exec(path);
    return fail(n < 0 ? -n : ERR_IO);
}

}  // namespace dos
