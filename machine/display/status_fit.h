// SPDX-License-Identifier: MIT
// The line under the PC's screen as fields a narrow terminal drops whole,
// the least important first, so that what is shown is never cut mid-word.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace machine::display {

struct StatusField {
    std::string text;
    int rank = 0;  // 0 matters most
    friend bool operator==(const StatusField&, const StatusField&) = default;
};
using StatusFields = std::vector<StatusField>;

// The fields in their order, three blanks apart, of as many as fit in
// `columns` taken by rank; a field that does not fit is left out whole,
// and one of a lower rank that does is still shown.
std::string fit_status(std::span<const StatusField> fields, int columns);

}  // namespace machine::display
