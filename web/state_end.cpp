// SPDX-License-Identifier: MIT
// Linked after the program's objects: where the span of their data ends.
extern "C" {
__attribute__((used)) unsigned char centrio_state_end[1] = {1};
}
