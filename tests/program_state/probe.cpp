// SPDX-License-Identifier: MIT
// A binary linked as centurio-pc links the program: its globals placed by
// cmake/program_state.ld. It is only read, never run.
int kept_touch(int n);
int planted_touch(int n);

int main(int argc, char**) { return kept_touch(argc) + planted_touch(argc); }
