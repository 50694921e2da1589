// SPDX-License-Identifier: MIT
// The --fault values of centurio-pc: write-protect, disk-full=BYTES and
// fail=OP:N, turned into the floppy's faults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/floppy.h"

namespace machine {

// The faults a value names; nullopt, with *error saying why (naming the
// value), when it names none.
std::optional<FloppyFaults> parse_floppy_fault(std::string_view value, std::string* error);

}  // namespace machine
