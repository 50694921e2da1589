// SPDX-License-Identifier: MIT
// Text mode over each back end's untranslated files: CR never delivered (the
// byte after it takes its place), Ctrl-Z ends the file, LF written as CR LF.
// Bytes pass through a small buffer per file, so that a caller going one
// character at a time costs DOS one call per buffer, not one per character:
// a file opened is read through it, a file created is written through it
// (and read, if at all, only after what it holds has gone to DOS).
#include <cstdint>

#include "dos.h"
#include "errors.h"
#include "raw.h"

namespace dos {
namespace {

enum { FIRST_FD = 5, MAX_FILES = 15, BUFFER_SIZE = 128, CR = 13, LF = 10, CTRL_Z = 26 };

struct OpenFile {
    int used;
    int handle;
    int mode;
    int ended;    // a Ctrl-Z ended the file
    int writing;  // created: the buffer holds bytes for DOS
    int at;       // next byte of the buffer to deliver (reading)
    int held;     // bytes in the buffer
    uint8_t buffer[BUFFER_SIZE];
};

OpenFile files[MAX_FILES];

OpenFile* lookup(int fd) {
    int i = fd - FIRST_FD;
    if (i < 0 || i >= MAX_FILES || !files[i].used) return nullptr;
    return &files[i];
}

int attach(int handle, int mode, int writing) {
    if (handle < 0) return fail(-handle);
    for (int i = 0; i < MAX_FILES; i++)
        if (!files[i].used) {
            files[i].used = 1;
            files[i].handle = handle;
            files[i].mode = mode;
            files[i].ended = 0;
            files[i].writing = writing;
            files[i].at = 0;
            files[i].held = 0;
            return FIRST_FD + i;
        }
    raw::file_close(handle);
    return fail(ERR_MFILE);
}

// What the buffer holds, to DOS: 0, or a negative error code (a short write
// is a full disk).
int flush(OpenFile* f) {
    if (!f->writing || f->held == 0) return 0;
    int n = raw::file_write(f->handle, f->buffer, static_cast<unsigned>(f->held));
    int held = f->held;
    f->held = 0;
    if (n < 0) return n;
    return n < held ? -ERR_NOSPC : 0;
}

// One raw byte: 1 delivered, 0 end of file, or a negative error code.
int raw_byte(OpenFile* f, uint8_t* out) {
    if (f->writing) {
        int n = flush(f);
        if (n < 0) return n;
        return raw::file_read(f->handle, out, 1);
    }
    if (f->at == f->held) {
        int n = raw::file_read(f->handle, f->buffer, BUFFER_SIZE);
        if (n <= 0) return n;
        f->at = 0;
        f->held = n;
    }
    *out = f->buffer[f->at++];
    return 1;
}

// One byte of text: 1 delivered, 0 end of file, or a negative error code.
int text_byte(OpenFile* f, uint8_t* out) {
    if (f->ended) return 0;
    uint8_t byte = 0;
    int n = raw_byte(f, &byte);
    if (n <= 0) return n;
    if (byte == CTRL_Z) {
        f->ended = 1;
        return 0;
    }
    if (byte == CR) {
        // The byte after the CR stands in for it; a CR at the very end is dropped.
        n = raw_byte(f, &byte);
        if (n <= 0) return n;
    }
    *out = byte;
    return 1;
}

int put_byte(OpenFile* f, uint8_t byte) {
    if (f->held == BUFFER_SIZE) {
        int n = flush(f);
        if (n < 0) return n;
    }
    f->buffer[f->held++] = byte;
    return 0;
}

}  // namespace

int open(const char* path, int mode) {
    int handle = mode & MODE_UPDATE ? raw::file_open_update(path) : raw::file_open(path);
    // Only a missing file is made: a create would empty one that is there.
    if (handle == -ERR_NOENT && (mode & (MODE_UPDATE | MODE_CREATE)) == (MODE_UPDATE | MODE_CREATE))
        handle = raw::file_create(path);
    return attach(handle, mode & MODE_BINARY, 0);
}

int creat(const char* path, int mode) { return attach(raw::file_create(path), mode, 1); }

int read(int fd, void* buffer, unsigned count) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned delivered = 0;
    while (delivered < count) {
        int n = f->mode == MODE_BINARY ? raw_byte(f, &out[delivered]) : text_byte(f, &out[delivered]);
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
    // A file opened, not created: straight to DOS, which refuses it.
    if (!f->writing) {
        int n = raw::file_write(f->handle, in, count);
        if (n < 0) return fail(-n);
        return static_cast<unsigned>(n) < count ? fail(ERR_NOSPC) : n;
    }
    for (unsigned i = 0; i < count; i++) {
        int n = 0;
        if (f->mode == MODE_TEXT && in[i] == LF) n = put_byte(f, CR);
        if (n == 0) n = put_byte(f, in[i]);
        if (n < 0) return fail(-n);
    }
    return static_cast<int>(count);
}

int eof(int fd) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    if (f->ended) return 1;
    if (!f->writing && f->at < f->held) return 0;
    int n = flush(f);
    if (n < 0) return fail(-n);
    int at_end = raw::file_at_end(f->handle);
    return at_end < 0 ? fail(-at_end) : at_end;
}

int32_t lseek(int fd, int32_t position) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    int n = flush(f);
    if (n < 0) return fail(-n);
    // What was read ahead is no longer where the file stands.
    f->at = 0;
    if (!f->writing) f->held = 0;
    f->ended = 0;
    int32_t at = raw::file_seek(f->handle, position);
    return at < 0 ? fail(static_cast<int>(-at)) : at;
}

int32_t filelength(int fd) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    int n = flush(f);
    if (n < 0) return fail(-n);
    int32_t length = raw::file_length(f->handle);
    return length < 0 ? fail(static_cast<int>(-length)) : length;
}

int chsize(int fd, int32_t size) {
    if (lseek(fd, size) != size) return -1;
    OpenFile* f = lookup(fd);
    int n = raw::file_truncate(f->handle);
    return n < 0 ? fail(-n) : 0;
}

int close(int fd) {
    OpenFile* f = lookup(fd);
    if (f == nullptr) return fail(ERR_BADF);
    f->used = 0;
    // What could not reach the disk makes the close a failure too.
    int flushed = flush(f);
    int n = raw::file_close(f->handle);
    if (flushed < 0) return fail(-flushed);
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
    return n < 0 ? fail(-n) : n;
}

}  // namespace dos
