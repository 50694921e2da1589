// SPDX-License-Identifier: MIT
// The trace's one writer: it stamps each line with machine time and the true
// date and time, holds a line back while like events add to it, and writes
// every line whole. The describers of each layer say what happened through it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dos/dos_machine.h"
#include "trace/trace_state.h"

namespace machine {

class TraceWriter {
public:
    TraceWriter(TraceState& state, DosMachine& m) : t_(state), m_(m) {}

    TraceState& state() { return t_; }
    DosMachine& machine() { return m_; }

    // A line of its own, now (what is held goes out first).
    void line(std::string_view text);
    // A line stamped at `at`, without flushing what is held.
    void line_at(MachineTime at, std::string_view text);
    // Like events in a row make one line: `key`, then the value, or the
    // first and last values and how many.
    void grouped(std::string_view key, std::string_view value);
    // Text a program wrote to standard output (1) or error (2), a line of the
    // trace per line of text.
    void output(std::uint8_t stream, std::string_view text);
    // The tally of a handle's file I/O while it goes on in a row; nullptr for
    // a handle out of range.
    HandleIo* file_io(int handle);
    void flush();
    void header();

private:
    TraceState& t_;
    DosMachine& m_;
};

// The trace's fixed text fields: cut to fit, and read up to their end.
template <std::size_t N>
void put(std::array<char, N>& to, std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, to.begin());
    to[n] = '\0';
}

template <std::size_t N>
std::string_view view(const std::array<char, N>& text) {
    return std::string_view(text.data(), ::strnlen(text.data(), N));
}

// Text a program wrote, as one line: controls shown, nothing long.
std::string shown_text(std::string_view text);
std::string hex2(unsigned value);

}  // namespace machine
