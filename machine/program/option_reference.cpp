// SPDX-License-Identifier: MIT
// The manual's table of centurio-pc's options, printed from the option table
// itself, so the page cannot drift from the program (scripts/doc_figures.sh).
#include <iostream>

#include "cli/option_table.h"

int main() {
    std::cout << machine::cli::option_reference();
    return std::cout.flush() ? 0 : 1;
}
