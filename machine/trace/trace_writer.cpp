// SPDX-License-Identifier: MIT
#include "trace/trace_writer.h"

#include "text/date_time.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace machine {
namespace {

using namespace std::chrono;

// The whole line goes out in one write, so that the program's thread and the
// terminal's never cut into each other's lines.
void write_line(TraceState& t, const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    // write() may take only part of the line: if 50 of 80 bytes go out, the loop sends the other
    // 30.
    while (left > 0) {
        ssize_t n = ::write(t.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so it is recorded as EIO; retrying it could loop for ever.
        // The rest of the line is dropped, and only the first error is kept.
        if (n <= 0) {
            if (t.write_error == 0) t.write_error = n < 0 ? errno : EIO;
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string stamp(const DosMachine& m, MachineTime at) {
    // The true time is the moment of power-on plus the machine time elapsed, so it does not depend
    // on what the guest's clocks say.
    TrueTime truth = m.power_on + at;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%11.6f s  ", duration<double>(at).count());
    return seconds + date_time_text(truth, 2) + "  ";
}

// Puts the tallies of all handles used in this run of file calls into one line, in handle order,
// such as "file I/O: handle 5 (A.TXT), read 612 bytes in 2 calls; handle 6, 1 seeks".
std::string io_summary(const TraceState& t) {
    std::string text = "file I/O:";
    bool first = true;
    for (std::size_t h = 0; h < t.io.size(); ++h) {
        const HandleIo& io = t.io[h];
        // Calls are counted here, not bytes, so a handle whose only read returned 0 bytes still
        // appears.
        if (io.reads + io.writes + io.seeks == 0) continue;
        text += first ? " " : "; ";
        first = false;
        std::string_view name = view(t.handle_names[h]);
        text += "handle " + std::to_string(h) + (name.empty() ? "" : " (" + std::string(name) + ")");
        if (io.reads)
            text += ", read " + std::to_string(io.bytes_read) + " bytes in " + std::to_string(io.reads) + " calls";
        if (io.writes)
            text += ", wrote " + std::to_string(io.bytes_written) + " bytes in " + std::to_string(io.writes) + " calls";
        if (io.seeks) text += ", " + std::to_string(io.seeks) + " seeks";
    }
    return text;
}

}  // namespace

// Called for every port access a trace sees: cheaper by hand than by printf.
std::string hex2(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Only the low eight bits are shown: 0x1A5 gives "0xA5".
    return {'0', 'x', kDigits[(value >> 4) & 0xFu], kDigits[value & 0xFu]};
}

std::string shown_text(std::string_view text) {
    std::string out;
    // The bytes must be unsigned: as a negative char, 0x80 and above would pass for control codes.
    for (unsigned char c : text) {
        // DOS ends lines with CR LF; dropping the CR leaves a single \n mark for each line end.
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F)
            out += hex2(c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

void TraceWriter::header() { write_line(t_, "# machine time  true date and time       event\n"); }

void TraceWriter::line_at(MachineTime at, std::string_view text) {
    write_line(t_, stamp(m_, at) + std::string(text) + "\n");
}

// Turns the held line into text, writes it and empties the slot. It is stamped with the time of
// its first event, not the time of writing.
void TraceWriter::flush() {
    HeldLine& h = t_.held;
    switch (h.kind) {
    case HeldLine::Kind::none:
        return;
    case HeldLine::Kind::grouped: {
        std::string text(view(h.key));
        // One event gives "key value", three with equal first and last values "key value (x 3)",
        // and three with different ones "key x 3: first .. last".
        if (h.count == 1) {
            if (h.first[0] != '\0') text.append(" ").append(view(h.first));
        } else if (view(h.first) == view(h.last)) {
            if (h.first[0] != '\0') text.append(" ").append(view(h.first));
            text += " (x " + std::to_string(h.count) + ")";
        } else {
            text += " x " + std::to_string(h.count) + ": " + std::string(view(h.first)) + " .. " +
                    std::string(view(h.last));
        }
        line_at(h.at, text);
        break;
    }
    case HeldLine::Kind::file_io:
        line_at(h.at, io_summary(t_));
        // The tallies live outside the held line, so resetting that below would not clear them and
        // the next summary would count these calls again.
        t_.io.fill(HandleIo{});
        break;
    case HeldLine::Kind::output:
        line_at(h.at, std::string(h.stream == 1 ? "standard output: '" : "standard error: '") +
                          shown_text(view(h.text)) + "'");
        break;
    }
    h = HeldLine{};
}

void TraceWriter::line(std::string_view text) {
    flush();
    line_at(now(m_.clock), text);
}

void TraceWriter::grouped(std::string_view key, std::string_view value) {
    HeldLine& h = t_.held;
    // The stored key is cut to 63 characters, so a longer key would not match itself and its
    // events would not be joined.
    if (h.kind == HeldLine::Kind::grouped && view(h.key) == key) {
        h.count++;
        put(h.last, value);
        return;
    }
    // The flush must come before the fields are filled, since it writes out the slot and then
    // clears it.
    flush();
    h.kind = HeldLine::Kind::grouped;
    h.at = now(m_.clock);
    h.count = 1;
    put(h.key, key);
    put(h.first, value);
    put(h.last, value);
}

void TraceWriter::output(std::uint8_t stream, std::string_view text) {
    HeldLine& h = t_.held;
    // Text from the other stream, or any other kind of event, ends the held line, so the two
    // streams are not mixed.
    if (!(h.kind == HeldLine::Kind::output && h.stream == stream)) {
        flush();
        h.kind = HeldLine::Kind::output;
        h.at = now(m_.clock);
        h.stream = stream;
    }
    // Programs often write a line in pieces: "Hello" and then " world\n" are joined here. The
    // field keeps 159 characters and drops what goes beyond.
    std::string joined = std::string(view(h.text)) + std::string(text);
    put(h.text, joined);
    // A whole line of text is a line of the trace.
    if (!text.empty() && text.back() == '\n') flush();
}

// The caller must add to the tally before anything flushes the writer, because a flush prints the
// tallies and sets them to zero.
HandleIo* TraceWriter::file_io(int handle) {
    if (handle < 0 || handle >= static_cast<int>(t_.io.size())) return nullptr;
    HeldLine& h = t_.held;
    if (h.kind != HeldLine::Kind::file_io) {
        flush();
        h.kind = HeldLine::Kind::file_io;
        h.at = now(m_.clock);
    }
    return &t_.io[static_cast<std::size_t>(handle)];
}

}  // namespace machine
