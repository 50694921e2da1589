// SPDX-License-Identifier: MIT
// A floppy's log on any image and any text: the image's file or a reason,
// never a read outside its bytes (the sanitizers watch); each line read
// back with fields in range or named with why.
#include <cstdint>
#include <string>

#include "check.h"
#include "fat12_image.h"
#include "image/fat12.h"
#include "run/log_line.h"

namespace {

// A log over several clusters, out of order, on an image DOS could have made.
const testing_support::FloppyImage& template_image() {
    static const testing_support::FloppyImage image = [] {
        testing_support::FloppyImage i;
        std::string log;
        while (log.size() < 1800)
            log += "1999-11-20 10:00:19  BIOS 04/21/98 FC  century 32  results 41  PFPFPNP  status  5  re-instated\r\n";
        i.add_file("CENTURIOLOG", log, {7, 3, 5, 4});
        return i;
    }();
    return image;
}

void check_file(const machine::ImageFile& f) {
    if (!f.found || !f.error.empty()) CHECK(f.bytes.empty());
}

void check_lines(const std::string& text) {
    for (const machine::NumberedLine& l : machine::log_lines(text)) {
        std::string why;
        auto line = machine::parse_log_line(l.text, &why);
        if (!line) {
            CHECK(!why.empty());
            continue;
        }
        CHECK(line->completed() || (line->status >= 80 && line->status <= 83));
        CHECK(line->row_letters().find_first_not_of("PFNTR-") == std::string::npos);
        CHECK(!line->ending.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    // The bytes as an image of their own, and as lines of a log.
    check_file(machine::fat12_root_file({data, size}, "CENTURIO.LOG"));
    check_lines(std::string(reinterpret_cast<const char*>(data), size));
    // The bytes as patches to a good image: an offset in its first 64 KiB
    // (its tables and the log's clusters) and the byte to put there.
    std::vector<std::uint8_t> image = template_image().bytes;
    for (std::size_t i = 0; i + 2 < size; i += 3) image[data[i] | data[i + 1] << 8] = data[i + 2];
    machine::ImageFile f = machine::fat12_root_file(image, "CENTURIO.LOG");
    check_file(f);
    check_lines(f.bytes);
    return 0;
}
