// SPDX-License-Identifier: MIT
// DOS services: date and time of day, the seconds count, timed waits,
// files (text mode or untranslated), program execution, standard output
// and standard error.
#ifndef CENTURIO_PLATFORM_DOS_H
#define CENTURIO_PLATFORM_DOS_H

#include <cstdint>

namespace dos {

// As the C library of DOS compilers has them: the record types share their
// names with functions, so a record is written `struct time`.
struct date {
    int16_t da_year;
    int8_t da_day;
    int8_t da_mon;
};

struct time {
    uint8_t ti_min;
    uint8_t ti_hour;
    uint8_t ti_hund;
    uint8_t ti_sec;
};

void getdate(struct date* d);
void gettime(struct time* t);
// A value the system refuses is dropped without a word.
void setdate(const struct date* d);
void settime(const struct time* t);

// Seconds since 1 January 1970 00:00:00 (no time zone).
int32_t time(int32_t* t);
int stime(const int32_t* t);
// The date and time of day of a seconds count (hundredths 0).
void unixtodos(int32_t t, struct date* d, struct time* tm);
// Waits until the seconds of the time of day have changed n times, then
// until the hundredths reach their starting value (at most 90). Gives 0, or
// 1 when the wait ended early on a clock that stopped (clock_stopped).
int sleep(unsigned n);

// A wait's watch on the time of day. A DOS clock that runs moves at every
// BIOS tick, 18.2 times a second; one that stands still while the clock
// chip's seconds change several times has stopped, and no wait on it may
// last for ever. Without a chip that changes, a very long run of unchanged
// readings tells the same.
struct clock_watch {
    struct time last;
    int32_t still;  // readings in a row that showed no change
    uint8_t chipsecond;
    uint8_t chipchanges;
};
void watch_clock(struct clock_watch* w, const struct time* now);
// Takes the next reading: 1 once the clock has stopped, else 0.
int clock_stopped(struct clock_watch* w, const struct time* now);

enum { MODE_TEXT = 0, MODE_BINARY = 1, MODE_UPDATE = 2, MODE_CREATE = 4 };

// open: an existing file, for reading only; with MODE_UPDATE added, also
// for writing in place (writes go to DOS at once, unbuffered); with
// MODE_CREATE as well, a missing file is made, empty. creat: a new
// or emptied file, readable and writable. Both give a descriptor or -1.
int open(const char* path, int mode);
int creat(const char* path, int mode);
int read(int fd, void* buffer, unsigned count);
int write(int fd, const void* buffer, unsigned count);
int eof(int fd);
// Moves to a byte position from the start: the position, or -1.
int32_t lseek(int fd, int32_t position);
// The file's length in bytes, the position left where it was; or -1.
int32_t filelength(int fd);
// Cuts the file to size bytes (DOS writes no bytes there); 0 or -1.
int chsize(int fd, int32_t size);
int close(int fd);
int remove(const char* path);
// 0, or -1 when the file cannot be renamed (also when the new name is taken).
int rename(const char* oldname, const char* newname);

// Runs the program in place of this one: -1 when it cannot be started, and
// its exit status when it ran and came back (a restart program must not).
int execl(const char* path, const char* arg0, const char* end);

// From here to the program's end a critical error (a floppy DOS cannot
// read or write) fails the DOS call, which then reports as any failed call
// does, instead of DOS asking "Abort, Retry, Fail?" over the screen; and
// Ctrl-C and Ctrl-Break are ignored, so they never end the program with the
// clock on a test date. DOS puts its own handlers back when the program ends.
void own_interruptions();

// "%s: %s\n" on standard error: the text and the last failed call's error.
void perror(const char* text);
// Standard output, at the console cursor, "\n" sent as CR LF, unbuffered.
int printf(const char* format, ...);

}  // namespace dos

#endif
