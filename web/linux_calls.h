// SPDX-License-Identifier: MIT
// The two Linux calls the floppy folder uses, over what emscripten's C
// library has. Its file system is in memory and has one thread, so the
// check before the rename cannot be overtaken.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#undef getdents64
inline ssize_t getdents64(int fd, void* entries, size_t size) {
    return getdents(fd, static_cast<struct dirent*>(entries), size);
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif
inline int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    struct stat st {};
    if ((flags & RENAME_NOREPLACE) && fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dir, from, to_dir, to);
}
