// SPDX-License-Identifier: MIT
// Globals that escape the span: a section of their own and one a thread.
__attribute__((section(".planted_state"))) int planted_in_own_section = 1;
thread_local int planted_per_thread;

int planted_touch(int n) {
    planted_per_thread += n;
    return planted_in_own_section++ + planted_per_thread;
}
