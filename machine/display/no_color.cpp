// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "display/palette.h"

namespace machine::display {

// Reads the environment at each call; any non-empty value counts, even 0.
bool colour_refused() {
    const char* no_colour = std::getenv("NO_COLOR");
    return no_colour != nullptr && *no_colour != '\0';
}

}  // namespace machine::display
