// SPDX-License-Identifier: MIT
#include "display/status_fit.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace machine::display {
namespace {

// Works in two passes: the first takes fields in rank order and marks those that still fit, the
// second joins the marked ones in their given order. Both must charge the same gap, or the line
// could outgrow the width. Sizes are counted in bytes.
constexpr std::size_t kGap = 3;

}  // namespace

std::string fit_status(std::span<const StatusField> fields, int columns) {
    std::vector<std::size_t> by_rank(fields.size());
    std::iota(by_rank.begin(), by_rank.end(), std::size_t{0});
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](std::size_t a, std::size_t b) { return fields[a].rank < fields[b].rank; });
    std::vector<bool> shown(fields.size(), false);
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) : 0;
    std::size_t used = 0;
    for (std::size_t i : by_rank) {
        const std::size_t size = fields[i].text.size();
        if (size == 0) continue;
        // In 20 columns, sizes 10, 8 and 5 by rank: 10 fits, 10+3+8=21 does not, 10+3+5=18 does.
        const std::size_t needed = used == 0 ? size : used + kGap + size;
        if (needed > room) continue;
        used = needed;
        shown[i] = true;
    }
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!shown[i]) continue;
        if (!line.empty()) line.append(kGap, ' ');
        line += fields[i].text;
    }
    return line;
}

}  // namespace machine::display
