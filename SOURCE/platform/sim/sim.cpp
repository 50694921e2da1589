// The platform on the simulated PC: every service acts on the attached machine.
#include <cstring>

#include "machine/machine.h"
#include "platform/dos.h"
#include "platform/output.h"
#include "platform/ports.h"
#include "platform/raw.h"

namespace dos {
namespace {

machine::Machine& pc() { return machine::current(); }

// Called after each change to the cells or the cursor, so that a changed count shows the screen
// has changed. The relaxed order covers the count alone and must not be relied on to order the
// cell writes.
void touch_video() { pc().video.generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace raw {

void put_cell(int x, int y, uint8_t character, uint8_t attribute) {
    machine::cell_at(pc().video.cells, x, y) = {character, attribute};
    touch_video();
}

uint16_t get_cell(int x, int y) {
    const machine::Cell& c = machine::cell_at(pc().video.cells, x, y);
    // Laid out like a word of text memory: 'A' (0x41) with attribute 0x07 gives 0x0741.
    return static_cast<uint16_t>(c.character | (c.attribute << 8));
}

void set_cursor(int x, int y) {
    pc().video.cursor_x = x;
    pc().video.cursor_y = y;
    touch_video();
}

void get_cursor(int* x, int* y) {
    *x = pc().video.cursor_x;
    *y = pc().video.cursor_y;
}

void set_cursor_shape(int shape) {
    pc().video.cursor_shape = shape == 0 ? machine::CursorShape::hidden
                              : shape == 1 ? machine::CursorShape::solid
                                           : machine::CursorShape::normal;
    touch_video();
}

// Blocks until a code can be popped. The wait hook runs at most once a call, and only when the
// queue is empty on entry; after that the loop alternates between popping, feeding scripted keys
// and polling the clock.
int read_key() {
    machine::Machine& m = pc();
    if (machine::key_queue_empty(m.keyboard)) machine::on_key_wait(m);
    for (;;) {
        if (auto code = machine::key_pop(m.keyboard)) return *code;
        // A scripted run ends here once the typist feeds nothing and the queue is still empty,
        // since otherwise the loop would wait for ever. A keyboard without a script just goes on
        // polling.
        if (m.keyboard.scripted && !machine::typist_feed(m.keyboard, machine::now(m.clock)) &&
            machine::key_queue_empty(m.keyboard))
            throw machine::HaltSignal{machine::Halt::keys_exhausted};
        machine::poll(m.clock);
    }
}

int file_open(const char* path) { return machine::floppy_open(pc().floppy, path); }
int file_create(const char* path) { return machine::floppy_create(pc().floppy, path); }
int file_read(int handle, void* buffer, unsigned count) {
    return machine::floppy_read(pc().floppy, handle, buffer, count);
}
int file_write(int handle, const void* buffer, unsigned count) {
    return machine::floppy_write(pc().floppy, handle, buffer, count);
}
int file_at_end(int handle) { return machine::floppy_at_end(pc().floppy, handle); }
int file_close(int handle) { return machine::floppy_close(pc().floppy, handle); }
int file_remove(const char* path) { return machine::floppy_remove(pc().floppy, path); }

int exec(const char* path) {
    // Only the current directory, the root of A:, is searched.
    if (std::strchr(path, '\\') != nullptr || std::strchr(path, ':') != nullptr ||
        !machine::floppy_exists(pc().floppy, path))
        return -ERR_NOENT;
    // Success never returns to the caller: the throw unwinds the program's frames and carries the
    // restart request out. Only the error path above gives a value.
    throw machine::HaltSignal{machine::Halt::restart};
}

void stream_echo(int stream, const char* text, int length) {
    // The length is passed on because stream_write's pieces carry no terminator. Any stream other
    // than STDERR goes to the standard output log.
    machine::log_stream(stream == STDERR ? pc().err : pc().out, std::string_view(text, static_cast<size_t>(length)));
}

}  // namespace raw

void getdate(struct date* d) {
    // Polled before now is read, as in gettime. Date and time are separate reads, so midnight can
    // fall between them; ReadClock reads the date a second time for that reason.
    machine::poll(pc().clock);
    machine::DosDate now = machine::dos_get_date(pc().dos, machine::now(pc().clock));
    d->da_year = static_cast<int16_t>(now.year);
    d->da_mon = static_cast<int8_t>(now.month);
    d->da_day = static_cast<int8_t>(now.day);
}

void gettime(struct time* t) {
    machine::poll(pc().clock);
    machine::DosTime now = machine::dos_get_time(pc().dos, machine::now(pc().clock));
    t->ti_hour = static_cast<uint8_t>(now.hour);
    t->ti_min = static_cast<uint8_t>(now.minute);
    t->ti_sec = static_cast<uint8_t>(now.second);
    t->ti_hund = static_cast<uint8_t>(now.hundredths);
}

void setdate(const struct date* d) { machine::dos_set_date(pc(), {d->da_year, d->da_mon, d->da_day}); }

void settime(const struct time* t) {
    machine::dos_set_time(pc(), {t->ti_hour, t->ti_min, t->ti_sec, t->ti_hund});
}

void outportb(uint16_t port, uint8_t value) {
    if (port == CMOS_REQUEST_PORT) {
        machine::PortTrace& trace = pc().ports;
        // A ring of the latest selections: the count keeps growing and its remainder picks the
        // slot, so a full array loses its oldest entry first.
        trace.selects[trace.count++ % trace.selects.size()] = value;
        machine::rtc_select(pc().rtc, value, machine::now(pc().clock));
    }
    if (port == CMOS_VALUE_PORT) machine::rtc_write(pc().rtc, value, machine::now(pc().clock));
}

uint8_t inportb(uint16_t port) {
    if (port == CMOS_VALUE_PORT) return machine::rtc_read(pc().rtc, machine::now(pc().clock));
    // Other ports read as all ones, like a bus that nothing drives.
    return 0xFF;
}

void movedata(uint16_t segment, uint16_t offset, void* destination, unsigned count) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Segment times 16 plus offset: FFF0:00FE gives 0xFFFFE, where GetPCType reads the model byte.
    // The sum is 32 bits wide, so a copy runs on past the end of a segment instead of wrapping to
    // its start.
    uint32_t physical = (static_cast<uint32_t>(segment) << 4) + offset;
    for (unsigned i = 0; i < count; i++) out[i] = machine::bios_byte(pc().bios, physical + i);
}

}  // namespace dos
