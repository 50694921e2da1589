// SPDX-License-Identifier: MIT
#include "bios/services.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "hw/costs.h"

namespace machine {
namespace {

using namespace cmos;

// Answers the video, keyboard and clock chip interrupts on a register record. Each entry point
// charges the machine clock, finds the handler by vector and AH in constant tables, and runs it;
// the same lookup is open to outside callers. Video handlers keep the cell grid and cursor in step
// with the BIOS data area, from which the query calls answer. Keyboard handlers take or peek at
// queued codes and can halt the machine when a scripted typist runs out. Clock handlers pass BCD
// bytes to and from the chip and first report through carry whether there is one.
std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }
// Digits are not checked: 94h gives 94, but 1Ah gives 1*10+10 = 20.
int from_bcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

// ---- INT 10h ----

void store_cursor(BiosMachine& m, int x, int y) {
    // The cursor lives in two places, the Video record used for drawing and the data area read by
    // get_cursor, so moves go through here to keep both equal. Nothing is clamped: a program may
    // set a position off the screen, and code that touches cells has to check for it.
    m.video.cursor_x = x;
    m.video.cursor_y = y;
    m.memory.ram[bda::kCursorColumn] = static_cast<std::uint8_t>(x);
    m.memory.ram[bda::kCursorRow] = static_cast<std::uint8_t>(y);
    video_touched(m.video);
}

// Reduces scan lines to three shapes. 0007h spans 0 to 7, a difference of 7, and is solid; 0607h
// and 0B0Ch differ by 1 and are normal. A start below the end line gives a negative difference,
// also normal.
CursorShape shape_of(std::uint16_t lines) {
    int start = (lines >> 8) & 0x1F;
    int end = lines & 0x1F;
    // Tested on the whole word, since the 1Fh masks above drop this bit.
    if (lines & 0x2000) return CursorShape::hidden;
    return end - start >= 3 ? CursorShape::solid : CursorShape::normal;
}

// The cells the mode set shows: 25 rows of 80, or of 40.
int shown_cells(const Video& v) { return v.columns * kRows; }

// Rows are packed at the current mode's width, so column 5 of row 2 is cell 85 in a 40-column mode
// and 165 in an 80-column one. There is no bounds check; the caller must keep x below columns and
// y below kRows.
Cell& shown(Video& v, int x, int y) { return v.cells[static_cast<std::size_t>(y * v.columns + x)]; }

void scroll_up(Video& v, std::uint8_t attribute) {
    auto end = v.cells.begin() + shown_cells(v);
    // The ranges overlap, which a forward copy allows because the destination starts before the
    // source.
    std::copy(v.cells.begin() + v.columns, end, v.cells.begin());
    std::fill(end - v.columns, end, Cell{' ', attribute});
}

// Keeps each cell's attribute, as the teletype does; a new bottom row takes
// the attribute of the cell under the cursor.
void teletype(BiosMachine& m, std::uint8_t c) {
    Video& v = m.video;
    int x = v.cursor_x;
    int y = v.cursor_y;
    switch (c) {
    case '\r':
        x = 0;
        break;
    case '\n':
        y++;
        break;
    // The bell prints nothing and leaves the cursor where it is.
    case 7:
        break;
    case 8:
        // Backspace moves left without erasing and stops at column 0.
        if (x > 0) x--;
        break;
    default:
        // A cursor a program set off the screen writes no cell.
        if (x < v.columns && y < kRows) shown(v, x, y).character = c;
        // After the last column the cursor goes straight to the start of the next row, so a
        // character in the bottom right corner scrolls the screen at once.
        if (++x >= v.columns) {
            x = 0;
            y++;
        }
    }
    if (y >= kRows) {
        // x can still be past the right edge here, as when a line feed follows a cursor set to
        // column 100, so it is held to the last column before the cell is read.
        scroll_up(v, shown(v, std::min(x, v.columns - 1), kRows - 1).attribute);
        // One scroll is made however far down the cursor was; from row 200 it also lands on the
        // last row.
        y = kRows - 1;
    }
    store_cursor(m, x, y);
}

// Graphics modes have a column count too, because the cell grid and page size are worked out from
// it in either case.
struct ModeInfo {
    int columns;
    bool graphics;
};

// The modes each adapter has: a monochrome one 7 (and 0Fh, the graphics of
// an EGA or VGA on a monochrome display); a colour one the text modes 0 to
// 3 (0 and 1 with 40 columns) and the graphics modes of CGA, EGA and VGA.
std::optional<ModeInfo> mode_info(Adapter adapter, std::uint8_t mode) {
    // The two adapter kinds share no mode: a colour mode is refused here, and 7 or 0Fh on a colour
    // adapter falls to the default below.
    if (adapter == Adapter::mono) {
        if (mode == 7) return ModeInfo{kColumns, false};
        if (mode == 0x0F) return ModeInfo{kColumns, true};
        return std::nullopt;
    }
    switch (mode) {
    case 0:
    case 1:
        return ModeInfo{40, false};
    case 2:
    case 3:
        return ModeInfo{kColumns, false};
    case 4:
    case 5:
    case 0x0D:
    case 0x13:
        return ModeInfo{40, true};
    case 6:
    case 0x0E:
    case 0x10:
    case 0x11:
    case 0x12:
        return ModeInfo{kColumns, true};
    default:
        return std::nullopt;
    }
}

// Bit 7 of the mode asks to keep the memory as it is, as an EGA or VGA
// BIOS allows. A mode the adapter lacks changes nothing.
void set_mode(BiosMachine& m, std::uint8_t request) {
    // A request of 83h means mode 3 with the cells kept; the data area gets the plain 3.
    const std::uint8_t mode = request & 0x7F;
    Video& v = m.video;
    const auto info = mode_info(adapter_of(v), mode);
    // This must come before the first store, so that a refused mode leaves the screen and data
    // area as they were.
    if (!info) return;
    const bool mono = adapter_of(v) == Adapter::mono;
    // Set before the page size is computed, since shown_cells reads it.
    v.columns = info->columns;
    v.graphics = info->graphics;
    if (!(request & 0x80)) {
        v.cells.fill(info->graphics ? Cell{0, 0} : Cell{' ', 0x07});
        v.further_pages.fill(0);
    }
    const std::uint16_t lines = mono ? kCursorMonoLines : kCursorNormalLines;
    // Two bytes a cell: 80*25*2 = 4000 (0FA0h), stored low byte first as A0h, 0Fh.
    const std::uint16_t page_size = static_cast<std::uint16_t>(shown_cells(v) * 2);
    m.memory.ram[bda::kVideoMode] = mode;
    m.memory.ram[bda::kColumns] = static_cast<std::uint8_t>(v.columns);
    m.memory.ram[bda::kColumns + 1] = 0;
    m.memory.ram[bda::kPageSize] = static_cast<std::uint8_t>(page_size);
    m.memory.ram[bda::kPageSize + 1] = static_cast<std::uint8_t>(page_size >> 8);
    // Holds the number of the last row, not the count of rows.
    m.memory.ram[bda::kRows] = kRows - 1;
    m.memory.ram[bda::kActivePage] = 0;
    // With the 03h after it, the word reads 3B4h for monochrome or 3D4h for colour.
    m.memory.ram[bda::kCrtcPort] = mono ? 0xB4 : 0xD4;
    m.memory.ram[bda::kCrtcPort + 1] = 0x03;
    m.memory.ram[bda::kCursorStartLine] = lines >> 8;
    m.memory.ram[bda::kCursorEndLine] = lines & 0xFF;
    v.cursor_shape = CursorShape::normal;
    // Last, so that video_touched is called once the new mode is complete.
    store_cursor(m, 0, 0);
}

// ---- INT 16h ----

struct KeyWord {
    // Tells an empty queue from a key whose word is 0.
    bool any = false;
    std::uint16_t ax = 0;  // scan code in AH, character in AL
};

// The queue holds character codes, an extended key as 0 then its scan code.
KeyWord take_key(Keyboard& k) {
    // A plain code goes in AL with AH left 0, so 41h gives 0041h; the pair 0, 3Bh gives 3B00h.
    auto code = key_pop(k);
    if (!code) return {};
    if (*code != 0) return {true, *code};
    auto scan = key_pop(k);
    return {true, static_cast<std::uint16_t>(scan.value_or(0) << 8)};
}

KeyWord peek_key(const Keyboard& k) {
    // Looks without moving head, so the key stays for a later read. head and tail are running
    // counts, reduced to a slot by the modulo; equal counts mean an empty queue.
    std::uint32_t head = k.head.load(std::memory_order_acquire);
    if (head == k.tail.load(std::memory_order_acquire)) return {};
    std::uint8_t code = k.queue[head % k.queue.size()];
    if (code != 0) return {true, code};
    return {true, static_cast<std::uint16_t>(k.queue[(head + 1) % k.queue.size()] << 8)};
}

// False when a scripted typist has nothing more to type: nobody will press a key.
bool someone_may_type(Keyboard& k, MachineTime now) {
    // An unscripted keyboard is true at once. Otherwise the typist gets its chance to feed first,
    // and keys still queued count even when it has no more.
    return !k.scripted || typist_feed(k, now) || !key_queue_empty(k);
}

void read_key(BiosMachine& m, Registers& r) {
    if (m.on_key_read) m.on_key_read(m);
    // Called at most once for each read, and not when a key is already there.
    if (key_queue_empty(m.keyboard) && m.on_key_wait) m.on_key_wait(m);
    for (;;) {
        // The queue is looked at before the halt, so a key already typed is delivered even on a
        // halted machine.
        KeyWord key = take_key(m.keyboard);
        if (key.any) {
            r.ax = key.ax;
            return;
        }
        // Returns with AX as the caller left it, unlike the exhausted case below, which gives 0.
        if (m.halt != Halt::none) return;
        if (!someone_may_type(m.keyboard, now(m.clock))) {
            m.halt = Halt::keys_exhausted;
            r.ax = 0;
            return;
        }
        poll(m.clock);
    }
}

void key_ready(BiosMachine& m, Registers& r) {
    // Polled on each call, because a program may wait for a key by looping on this function.
    poll(m.clock);
    if (key_queue_empty(m.keyboard) && !someone_may_type(m.keyboard, now(m.clock))) m.halt = Halt::keys_exhausted;
    KeyWord key = peek_key(m.keyboard);
    // Zero set means no key, and AX is then left alone. This also holds when the line above has
    // just halted the machine.
    r.zero = !key.any;
    if (key.any) r.ax = key.ax;
}

// ---- INT 1Ah ----

// The BIOS holds the chip's updates while it writes, so no tick tears the bytes.
void write_held(BiosMachine& m, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> values) {
    // One instant serves all the accesses, so the whole group reaches the chip at the same machine
    // time.
    MachineTime t = now(m.clock);
    std::uint8_t status_b = rtc_read_register(m.rtc, kStatusB, t);
    rtc_write_register(m.rtc, kStatusB, status_b | kSet, t);
    for (auto [reg, value] : values) rtc_write_register(m.rtc, reg, value, t);
    // Clears kSet even if it was set on entry, so the chip's updates run after a set; the other
    // bits go back as read.
    rtc_write_register(m.rtc, kStatusB, static_cast<std::uint8_t>(status_b & ~kSet), t);
}

std::uint8_t chip_byte(BiosMachine& m, std::uint8_t reg) { return rtc_read_register(m.rtc, reg, now(m.clock)); }

// The chip's day of week (Sunday = 1) for a BCD date in CX:DX; 0 for no date.
std::uint8_t day_of_week(const Registers& r) {
    using namespace std::chrono;
    // CH is the century and CL the year in it: 19h and 94h give 1994. Invalid months or days can
    // be built and are caught by ok() below.
    year_month_day date{year{from_bcd(r.ch()) * 100 + from_bcd(r.cl())}, month{static_cast<unsigned>(from_bcd(r.dh()))},
                        day{static_cast<unsigned>(from_bcd(r.dl()))}};
    if (!date.ok()) return 0;
    // c_encoding counts Sunday as 0, hence the 1 added: Saturday, 1 January 1994, is 6 and becomes
    // 7.
    return to_bcd(static_cast<int>(weekday{sys_days{date}}.c_encoding()) + 1);
}

// ---- the functions ----

void set_mode_call(BiosMachine& m, Registers& r) { set_mode(m, r.al()); }

void set_cursor_shape(BiosMachine& m, Registers& r) {
    // The raw lines are kept so that get_cursor hands back exactly what was set, not the reduced
    // shape.
    m.memory.ram[bda::kCursorStartLine] = r.ch();
    m.memory.ram[bda::kCursorEndLine] = r.cl();
    m.video.cursor_shape = shape_of(r.cx);
    video_touched(m.video);
}

void set_cursor(BiosMachine& m, Registers& r) { store_cursor(m, r.dl(), r.dh()); }

void get_cursor(BiosMachine& m, Registers& r) {
    r.cx = pair(m.memory.ram[bda::kCursorStartLine], m.memory.ram[bda::kCursorEndLine]);
    r.dx = pair(m.memory.ram[bda::kCursorRow], m.memory.ram[bda::kCursorColumn]);
}

void read_cell(BiosMachine& m, Registers& r) {
    Video& v = m.video;
    // With the cursor off the screen there is no cell to read, and AX stays as it was.
    if (v.cursor_x < v.columns && v.cursor_y < kRows) {
        const Cell& c = shown(v, v.cursor_x, v.cursor_y);
        r.ax = pair(c.attribute, c.character);
    }
}

// From the cursor on, without moving it; stops at the end of the screen.
void write_at_cursor(BiosMachine& m, const Registers& r, bool with_attribute) {
    Video& v = m.video;
    // A running index, so a long count flows over the row end: 5 characters from column 78 of 80
    // fill two cells there and three on the next row. A CX of 0 writes nothing.
    int at = v.cursor_y * v.columns + v.cursor_x;
    for (int i = 0; i < r.cx && at + i < shown_cells(v); ++i) {
        Cell& c = v.cells[static_cast<std::size_t>(at + i)];
        c.character = r.al();
        if (with_attribute) c.attribute = r.bl();
    }
    video_touched(v);
}

void write_cells(BiosMachine& m, Registers& r) { write_at_cursor(m, r, true); }
void write_characters(BiosMachine& m, Registers& r) { write_at_cursor(m, r, false); }
void teletype_call(BiosMachine& m, Registers& r) { teletype(m, r.al()); }

void get_mode(BiosMachine& m, Registers& r) {
    r.ax = pair(m.memory.ram[bda::kColumns], m.memory.ram[bda::kVideoMode]);
    // The page goes in BH; BL is passed through unchanged.
    r.bx = pair(m.memory.ram[bda::kActivePage], r.bl());
}

// With no chip nothing answers: the BIOS reports its clock as not running.
bool no_chip(BiosMachine& m, Registers& r) {
    // Sets carry either way, so a handler that gets past this check already has carry clear for
    // success.
    r.carry = m.rtc.config.kind == ChipKind::none;
    return r.carry;
}

void read_time(BiosMachine& m, Registers& r) {
    if (no_chip(m, r)) return;
    // The chip's bytes are handed over as they stand, with no conversion.
    r.cx = pair(chip_byte(m, kHours), chip_byte(m, kMinutes));
    r.dx = pair(chip_byte(m, kSeconds), chip_byte(m, kStatusB) & kDse);
}

void set_time(BiosMachine& m, Registers& r) {
    if (no_chip(m, r)) return;
    write_held(m, {{kHours, r.ch()}, {kMinutes, r.cl()}, {kSeconds, r.dh()}});
}

void read_date(BiosMachine& m, Registers& r) {
    if (no_chip(m, r)) return;
    // Must follow the same setting as set_date, which puts the century in the memory copy or in
    // the chip register.
    std::uint8_t century =
        m.bios.config.century_in_memory ? m.bios.century_copy : chip_byte(m, m.bios.config.century_register);
    r.cx = pair(century, chip_byte(m, kYear));
    r.dx = pair(chip_byte(m, kMonth), chip_byte(m, kDayOfMonth));
}

void set_date(BiosMachine& m, Registers& r) {
    if (no_chip(m, r)) return;
    // Without sets_2000, CH=20h with CL=00h makes 2000 and is refused with carry before anything
    // is written; 1999 passes.
    if (!m.bios.config.sets_2000 && from_bcd(r.ch()) * 100 + from_bcd(r.cl()) >= 2000) {
        r.carry = true;
        return;
    }
    if (m.bios.config.century_in_memory) {
        // In this arrangement the chip gets neither the century nor a day of week.
        m.bios.century_copy = r.ch();
        write_held(m, {{kDayOfMonth, r.dl()}, {kMonth, r.dh()}, {kYear, r.cl()}});
    } else if (std::uint8_t weekday = day_of_week(r)) {
        write_held(m, {{kDayOfWeek, weekday},
                       {kDayOfMonth, r.dl()},
                       {kMonth, r.dh()},
                       {kYear, r.cl()},
                       {m.bios.config.century_register, r.ch()}});
    } else {
        // Taken when CX:DX is no real date: the bytes are written as given and the day of week
        // register is left alone.
        write_held(
            m, {{kDayOfMonth, r.dl()}, {kMonth, r.dh()}, {kYear, r.cl()}, {m.bios.config.century_register, r.ch()}});
    }
}

constexpr BiosFunction kVideo[] = {
    {0x00, BiosFn::set_mode, "set mode", false, set_mode_call},
    {0x01, BiosFn::set_cursor_shape, "set cursor shape", false, set_cursor_shape},
    {0x02, BiosFn::set_cursor, "set cursor position", false, set_cursor},
    {0x03, BiosFn::get_cursor, "get cursor position", false, get_cursor},
    {0x08, BiosFn::read_cell, "read character and attribute", false, read_cell},
    {0x09, BiosFn::write_cells, "write character and attribute", false, write_cells},
    {0x0A, BiosFn::write_characters, "write character", false, write_characters},
    {0x0E, BiosFn::teletype, "teletype output", false, teletype_call},
    {0x0F, BiosFn::get_mode, "get mode", false, get_mode},
};

// 10h and 11h are the extended keyboard's: the same queue here.
constexpr BiosFunction kKeyboard[] = {
    {0x00, BiosFn::read_key, "read key", false, read_key},
    {0x01, BiosFn::key_ready, "key ready", false, key_ready},
    {0x10, BiosFn::read_key, "read key", false, read_key},
    {0x11, BiosFn::key_ready, "key ready", false, key_ready},
};

// Named as the trace tells them.
constexpr BiosFunction kClock[] = {
    {0x02, BiosFn::read_time, "time read", false, read_time},
    {0x03, BiosFn::set_time, "set chip time", true, set_time},
    {0x04, BiosFn::read_date, "date read", false, read_date},
    {0x05, BiosFn::set_date, "set chip date", true, set_date},
};

struct Service {
    std::uint8_t vector;
    std::span<const BiosFunction> functions;
};

constexpr Service kServices[] = {{0x10, kVideo}, {0x16, kKeyboard}, {0x1A, kClock}};

void run_service(BiosMachine& m, std::uint8_t vector, Registers& r) {
    // Charged before the lookup, so a function with no handler costs time too.
    advance(m.clock, kServiceCallCost);
    if (const BiosFunction* f = bios_function(vector, r.ah())) f->run(m, r);
}

}  // namespace

// The result points into a constant table and stays valid for the whole run.
const BiosFunction* bios_function(std::uint8_t vector, std::uint8_t ah) {
    for (const Service& s : kServices)
        if (s.vector == vector)
            for (const BiosFunction& f : s.functions)
                if (f.ah == ah) return &f;
    return nullptr;
}

void bios_int10(BiosMachine& m, Registers& r) {
    // Video calls pay this configured time on top of the common call cost.
    pass_time(m.clock, m.bios.config.video_call_time);
    run_service(m, 0x10, r);
}
void bios_int16(BiosMachine& m, Registers& r) { run_service(m, 0x16, r); }
void bios_int1a(BiosMachine& m, Registers& r) { run_service(m, 0x1A, r); }

void bios_teletype(BiosMachine& m, std::string_view text) {
    Registers r;
    for (char c : text) {
        // The cast keeps codes above 7Fh from being sign-extended. Each character is a full INT
        // 10h call with its time, so a text of ten costs ten calls.
        r.ax = pair(0x0E, static_cast<std::uint8_t>(c));
        bios_int10(m, r);
    }
}

}  // namespace machine
