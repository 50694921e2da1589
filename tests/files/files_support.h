// SPDX-License-Identifier: MIT
// Helpers shared by the boot-file and saved-time tests.
#pragma once

#include <string>

#include "text/floppy_fault.h"
#include "support.h"

namespace files_test {

// The text with every "\n" as CR LF, as text-mode writing stores it.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline std::string out_text(testing_support::TestMachine& m) { return {m.pc().out.text.data(), m.pc().out.length}; }
inline std::string err_text(testing_support::TestMachine& m) { return {m.pc().err.text.data(), m.pc().err.length}; }

// Sets a fault as centurio-pc's --fault would.
inline void set_fault(testing_support::TestMachine& m, const std::string& value) {
    std::string error;
    auto faults = machine::parse_floppy_fault(value, &error);
    if (!faults) throw std::invalid_argument(error);
    m.pc().floppy.faults = *faults;
}

}  // namespace files_test
