// SPDX-License-Identifier: MIT
#ifndef CENTURIO_PLATFORM_ERRORS_H
#define CENTURIO_PLATFORM_ERRORS_H

namespace dos {

// Records the error of a failed call for perror; gives -1.
int fail(int error);
const char* error_text(int error);

}  // namespace dos

#endif
