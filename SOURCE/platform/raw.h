// SPDX-License-Identifier: MIT
// What each back end provides under the shared console, file and output
// layers. Positions count from 0. File calls give a handle or count, or a
// negative error code (one of dos::ERR_*).
#ifndef CENTURIO_PLATFORM_RAW_H
#define CENTURIO_PLATFORM_RAW_H

#include <cstdint>

namespace dos {

// DOS error codes, as INT 21h gives them in AX with the carry flag set.
enum {
    ERR_INVFUNC = 1,       // function number invalid
    ERR_NOENT = 2,         // file not found
    ERR_NOPATH = 3,        // path not found
    ERR_MFILE = 4,         // too many open files
    ERR_ACCES = 5,         // access denied
    ERR_BADF = 6,          // invalid handle
    ERR_NOMEM = 8,         // insufficient memory
    ERR_BADENV = 10,       // invalid environment
    ERR_BADFORMAT = 11,    // invalid format
    ERR_INVACCESS = 12,    // invalid access code
    ERR_BADDATA = 13,      // invalid data
    ERR_DRIVE = 15,        // invalid drive
    ERR_NOMOREFILES = 18,  // no more files
    ERR_WRPROT = 19,       // disk write-protected
    ERR_NOTREADY = 21,     // drive not ready
    ERR_WRITEFAULT = 29,   // write fault
    ERR_READFAULT = 30,    // read fault
    ERR_GENERAL = 31,      // general failure
    ERR_SHARE = 32,        // sharing violation
    ERR_DISKFULL = 39,     // insufficient disk space
    ERR_FAILI24 = 83,      // a critical error the INT 24h handler failed

    // What the C library says when a call fails without a DOS error.
    ERR_INVAL = ERR_INVFUNC,
    ERR_NOSPC = ERR_DISKFULL,  // a write that took fewer bytes than asked
    ERR_IO = ERR_GENERAL
};

namespace raw {

// The segment of the text memory put_cell and get_cell reach: B800h, or
// B000h on a monochrome adapter.
extern uint16_t video_segment;
void put_cell(int x, int y, uint8_t character, uint8_t attribute);
uint16_t get_cell(int x, int y);  // character in the low byte
void set_cursor(int x, int y);
void get_cursor(int* x, int* y);
// The BIOS's video services: the mode (AL) and columns (AH) as INT 10h 0Fh
// gives them, a mode set, the cursor's start and end lines (CH, CL) as 03h
// reads and 01h sets them, and teletype output in any mode.
uint16_t video_mode();
void set_video_mode(uint8_t mode);
uint16_t cursor_lines();
void set_cursor_lines(uint16_t lines);
void teletype(char c);
// Waits for a key and gives one code byte; extended keys come as 0, then
// the scan code on the next call.
int read_key();

int file_open(const char* path);         // existing file, read only
int file_create(const char* path);       // new or emptied, read and write
int file_open_update(const char* path);  // existing file, read and write in place
int file_read(int handle, void* buffer, unsigned count);
int file_write(int handle, const void* buffer, unsigned count);
int file_at_end(int handle);                      // 1 at or past the end, 0 before it, or the negated DOS error
int32_t file_seek(int handle, int32_t position);  // from the start: the new position
int32_t file_length(int handle);                  // the position kept
// Ends the file at the position: DOS's write of no bytes.
int file_truncate(int handle);
int file_close(int handle);
int file_remove(const char* path);
// The new name must not be taken, as with DOS.
int file_rename(const char* from, const char* to);
// Runs the program in this one's place: minus the error when it cannot
// be started, its exit status when it ran and came back.
int exec(const char* path);
// Why the last critical error our handler failed: the DOS error that goes
// with its INT 24h code (ERR_WRPROT for a write-protected disk).
int critical_error();

}  // namespace raw
}  // namespace dos

#endif
