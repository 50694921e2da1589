// SPDX-License-Identifier: MIT
// PNG files of rendered screens.
#pragma once

#include <string>

#include "display/pixels.h"

namespace machine::display {

// Writes an 8-bit RGB PNG; false with `error` set when it cannot.
bool write_png(const std::string& path, const Image& image, std::string* error);

}  // namespace machine::display
