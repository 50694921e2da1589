// SPDX-License-Identifier: MIT
#include "memory_platform.h"

#include <array>
#include <cctype>
#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/output.h"
#include "platform/ports.h"
#include "platform/raw.h"

namespace fuzzing {
namespace {

// An open file is a name and a position. The bytes stay in disk() and are looked up by name at
// each call, so two handles on one file see each other's writes at once.
struct Handle {
    bool used = false;
    std::string name;
    std::size_t at = 0;
    bool writable = false;
};

std::array<Handle, 16> handles;
// The initialiser runs year, day, month, so this is 15 June; reset_platform assigns by field name
// instead.
struct dos::date today {
    1999, 15, 6
};
struct dos::time now_time {
    20, 10, 0, 30
};
// Empty until the program sets a date or a time, which lets a harness tell "never set" from any
// value.
std::optional<SetDate> set_by_program;
std::uint16_t cells[dos::SCREEN_COLUMNS * dos::SCREEN_ROWS];
int cursor_x = 0, cursor_y = 0;

// Makes "a:\oldtime.dat" and "OLDTIME.DAT" the same key. One leading backslash goes; later ones
// stay in the name. The cast to unsigned char is needed because toupper is undefined for negative
// values.
std::string dos_name(const char* path) {
    std::string p(path);
    if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
    if (!p.empty() && p[0] == '\\') p.erase(0, 1);
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

// The lowest free slot wins. Slot 0 becomes handle 5, since DOS keeps 0 to 4 for its standard
// devices, so the 16 slots give handles 5 to 20.
int take(const std::string& name, bool writable) {
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (!handles[i].used) {
            handles[i] = {true, name, 0, writable};
            return static_cast<int>(i) + 5;
        }
    return -dos::ERR_MFILE;
}

// Undoes the offset of take. A number out of range or already closed gives null, which the file
// calls turn into -ERR_BADF.
Handle* handle(int h) {
    int i = h - 5;
    if (i < 0 || i >= static_cast<int>(handles.size()) || !handles[static_cast<std::size_t>(i)].used) return nullptr;
    return &handles[static_cast<std::size_t>(i)];
}

}  // namespace

std::map<std::string, std::string>& disk() {
    static std::map<std::string, std::string> files;
    return files;
}

void reset_platform(int year, int month, int day) {
    disk().clear();
    handles = {};
    today.da_year = static_cast<int16_t>(year);
    today.da_mon = static_cast<int8_t>(month);
    today.da_day = static_cast<int8_t>(day);
    set_by_program.reset();
}

std::optional<SetDate> last_set() { return set_by_program; }

}  // namespace fuzzing

namespace dos {

using namespace fuzzing;

namespace raw {

// The character goes in the low byte and the attribute in the high one: 0x41 with 0x07 is stored
// as 0x0741. Positions off the screen are dropped.
void put_cell(int x, int y, uint8_t character, uint8_t attribute) {
    if (x >= 0 && x < SCREEN_COLUMNS && y >= 0 && y < SCREEN_ROWS)
        cells[y * SCREEN_COLUMNS + x] = static_cast<uint16_t>(character | attribute << 8);
}
uint16_t get_cell(int x, int y) {
    if (x >= 0 && x < SCREEN_COLUMNS && y >= 0 && y < SCREEN_ROWS) return cells[y * SCREEN_COLUMNS + x];
    return 0;
}
void set_cursor(int x, int y) {
    cursor_x = x;
    cursor_y = y;
}
void get_cursor(int* x, int* y) {
    *x = cursor_x;
    *y = cursor_y;
}
uint16_t video_mode() { return 0x5003; }
void set_video_mode(uint8_t) {}
uint16_t cursor_lines() { return 0x0607; }
void set_cursor_lines(uint16_t) {}
void teletype(char) {}
// Always Enter, at once, so a prompt never blocks the fuzzer.
int read_key() { return 13; }

int file_open(const char* path) {
    std::string name = dos_name(path);
    if (!disk().count(name)) return -ERR_NOENT;
    return take(name, false);
}
int file_open_update(const char* path) {
    std::string name = dos_name(path);
    if (!disk().count(name)) return -ERR_NOENT;
    return take(name, true);
}
// The position may lie past the end: a read there gives 0 bytes, a write fills the gap with NULs.
int32_t file_seek(int h, int32_t position) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    f->at = static_cast<std::size_t>(position);
    return position;
}
int file_create(const char* path) {
    std::string name = dos_name(path);
    disk()[name].clear();
    return take(name, true);
}
int file_read(int h, void* buffer, unsigned count) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    const std::string& bytes = disk()[f->name];
    // Testing the position first keeps the unsigned subtraction from wrapping.
    std::size_t n = f->at >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - f->at);
    std::memcpy(buffer, bytes.data() + f->at, n);
    f->at += n;
    return static_cast<int>(n);
}
int file_write(int h, const void* buffer, unsigned count) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    if (!f->writable) return -ERR_ACCES;
    std::string& bytes = disk()[f->name];
    if (bytes.size() < f->at) bytes.resize(f->at);
    // Overwrites what exists and appends the rest: 5 bytes at position 8 of a 10-byte file replace
    // 2 and leave 13.
    bytes.replace(f->at, std::min<std::size_t>(count, bytes.size() - f->at), static_cast<const char*>(buffer), count);
    f->at += count;
    return static_cast<int>(count);
}
int file_at_end(int h) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    return f->at >= disk()[f->name].size() ? 1 : 0;
}
int32_t file_length(int h) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    return static_cast<int32_t>(disk()[f->name].size());
}
int file_truncate(int h) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    if (!f->writable) return -ERR_ACCES;
    // The handle's position becomes the file's length, so a caller seeks first.
    disk()[f->name].resize(f->at);
    return 0;
}
int file_close(int h) {
    Handle* f = handle(h);
    if (f == nullptr) return -ERR_BADF;
    f->used = false;
    return 0;
}
int file_remove(const char* path) { return disk().erase(dos_name(path)) ? 0 : -ERR_NOENT; }
int file_rename(const char* from, const char* to) {
    std::string a = dos_name(from), b = dos_name(to);
    if (!disk().count(a)) return -ERR_NOENT;
    // An existing target is refused, not replaced, so a caller has to remove it before renaming.
    if (disk().count(b)) return -ERR_ACCES;
    disk()[b] = disk()[a];
    disk().erase(a);
    return 0;
}
int exec(const char*) { return -ERR_NOENT; }
// No INT 24h here: nothing fails through the critical-error handler.
int critical_error() { return ERR_GENERAL; }
void stream_echo(int, const char*, int) {}

}  // namespace raw

void getdate(struct date* d) { *d = today; }
void gettime(struct time* t) {
    // A clock that moves, so that waits end.
    *t = now_time;
    // After adding 7, a value below 7 can only come from a wrap: 95 becomes 2 and the second moves
    // on. Seconds wrap at 60 without touching the minute.
    now_time.ti_hund = static_cast<uint8_t>((now_time.ti_hund + 7) % 100);
    if (now_time.ti_hund < 7) now_time.ti_sec = static_cast<uint8_t>((now_time.ti_sec + 1) % 60);
}
// Only recorded: getdate goes on giving the harness's date. The first of setdate and settime
// creates the record with zeros, and each fills its own half.
void setdate(const struct date* d) {
    if (!set_by_program) set_by_program = SetDate{};
    set_by_program->year = d->da_year;
    set_by_program->month = d->da_mon;
    set_by_program->day = d->da_day;
}
void settime(const struct time* t) {
    if (!set_by_program) set_by_program = SetDate{};
    set_by_program->hour = t->ti_hour;
    set_by_program->minute = t->ti_min;
    set_by_program->second = t->ti_sec;
}
void outportb(uint16_t, uint8_t) {}
uint8_t inportb(uint16_t) { return 0xFF; }
// The source address is ignored; zeroing the destination gives the caller defined bytes.
void movedata(uint16_t, uint16_t, void* destination, unsigned count) { std::memset(destination, 0, count); }

}  // namespace dos
