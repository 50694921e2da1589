// SPDX-License-Identifier: MIT
#include "cli/stream_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace machine::cli {

namespace {

// A table of every machine and key fits many times over.
char held_output[4 << 20];

}  // namespace

void hold_standard_output() {
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, held_output, _IOFBF, sizeof held_output);
}

std::optional<std::string> standard_stream_error() {
    errno = 0;
    std::cout.flush();
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
    // The error of an earlier write is gone by now; a flush that fails says its own.
    const int out_errno = errno;
    if (out_failed)
        return std::string("cannot write to standard output: ") +
               (out_errno != 0 ? std::strerror(out_errno) : "a write failed");
    std::cerr.flush();
    if (std::ferror(stderr) || !std::cerr) return std::string("cannot write to standard error");
    return std::nullopt;
}

}  // namespace machine::cli
