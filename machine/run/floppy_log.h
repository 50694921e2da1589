// SPDX-License-Identifier: MIT
// CENTURIO.LOG, the line of text each test that began leaves on the floppy:
// what a run added to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/floppy.h"

namespace machine {

// The log's size in bytes; 0 when the floppy has none.
std::uintmax_t floppy_log_size(const Floppy& f);
// The last whole line written past `before` bytes, without its line end;
// nothing when the run added no line. A log that shrank is read whole.
std::optional<std::string> floppy_log_line(const Floppy& f, std::uintmax_t before);

}  // namespace machine
