// SPDX-License-Identifier: MIT
// Linked before the program's objects: where the span of their data begins.
extern "C" {
__attribute__((used)) unsigned char centrio_state_begin[1] = {1};
}
