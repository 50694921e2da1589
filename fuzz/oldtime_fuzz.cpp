// SPDX-License-Identifier: MIT
// ReadOldTime on any file: a whole count from 1980 to 2037 or a failed
// read that leaves the count alone; carried forward by the most the second
// part adds and set with stime, it gives a date DOS holds, with no overflow
// (the sanitizers watch).
#include <cstdint>
#include <string>

#include "check.h"
#include "files/oldtime.h"
#include "memory_platform.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) return 0;
    fuzzing::reset_platform(2000, 1, 1);
    // The empty input stands for no file at all.
    if (size > 0) fuzzing::disk()["OLDTIME.DAT"] = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t count = 12345;
    int result = ReadOldTime("A:\\OLDTIME.DAT", &count);
    if (result != 0) {
        CHECK(result == -1 && count == 12345);
        return 0;
    }
    CHECK(size >= 5);  // a leading byte, then the file's four
    uint32_t bits = data[1] | data[2] << 8 | data[3] << 16 | static_cast<uint32_t>(data[4]) << 24;
    CHECK(count == static_cast<int32_t>(bits));
    // Both carries at their largest, and the three seconds of the forced re-check.
    int32_t carried = count + 2 * 86399 + 3;
    dos::stime(&carried);
    auto set = fuzzing::last_set();
    CHECK(set && set->year >= 1980 && set->year <= 2038 && set->month >= 1 && set->month <= 12 && set->day >= 1 &&
          set->day <= 31);
    return 0;
}
