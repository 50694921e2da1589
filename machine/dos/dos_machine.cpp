// SPDX-License-Identifier: MIT
#include "dos/dos_machine.h"

#include <algorithm>

namespace machine {

// Appends text to a fixed-size log; what does not fit is dropped and marks the log as cut, which
// later calls keep.
void log_stream(StreamLog& log, std::string_view text) {
    std::size_t room = log.text.size() - log.length;
    std::size_t take = std::min(room, text.size());
    std::copy_n(text.begin(), take, log.text.begin() + static_cast<std::ptrdiff_t>(log.length));
    log.length += take;
    log.cut = log.cut || take < text.size();
}

}  // namespace machine
