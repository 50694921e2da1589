// SPDX-License-Identifier: MIT
// centurio-pc's version, and the version of its report's layout: a field
// that changes meaning or goes away raises the schema.
#pragma once

namespace machine {

inline constexpr const char* kVersion = "1.1.0";
inline constexpr int kReportSchema = 2;

}  // namespace machine
