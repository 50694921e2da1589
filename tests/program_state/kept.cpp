// SPDX-License-Identifier: MIT
// Globals of the kinds the program has, each of which the span takes in.
int kept_data = 7;
int kept_zero;
extern "C" char kept_text[16];
char kept_text[16] = "kept";

namespace {
int kept_hidden = 3;
}

int kept_touch(int n) {
    static int kept_count = n;  // set at the first call: a guard word beside it
    kept_zero += n;
    kept_text[n & 15] = 'k';
    return kept_data + kept_zero + kept_hidden++ + kept_count++;
}
