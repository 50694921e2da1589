// What each back end provides under the shared console, file and output
// layers. Positions count from 0. File calls give a handle or count, or a
// negative error code (one of dos::ERR_*).
#ifndef CENTURIO_PLATFORM_RAW_H
#define CENTURIO_PLATFORM_RAW_H

#include <cstdint>

namespace dos {

enum {
    ERR_NOENT = 2,   // No such file or directory
    ERR_MFILE = 4,   // Too many open files
    ERR_ACCES = 5,   // Permission denied
    ERR_BADF = 6,    // Bad file number
    ERR_INVAL = 19,  // Invalid argument
    ERR_NOSPC = 28,  // No space left on device
    ERR_IO = 33      // Input/output error
};

namespace raw {

void put_cell(int x, int y, uint8_t character, uint8_t attribute);
uint16_t get_cell(int x, int y);  // character in the low byte
void set_cursor(int x, int y);
void get_cursor(int* x, int* y);
void set_cursor_shape(int shape);
// Waits for a key and gives one code byte; extended keys come as 0, then
// the scan code on the next call.
int read_key();

int file_open(const char* path);    // existing file, read only
int file_create(const char* path);  // new or emptied, read and write
int file_read(int handle, void* buffer, unsigned count);
int file_write(int handle, const void* buffer, unsigned count);
int file_at_end(int handle);  // 1 when the position is at or past the end
int file_close(int handle);
int file_remove(const char* path);
// Replaces the program when the file exists; returns the error otherwise.
int exec(const char* path);

}  // namespace raw
}  // namespace dos

#endif
