// SPDX-License-Identifier: MIT
// The MZ sizing rule both DOSes load by: a file shorter than its header says
// is refused as damaged ("invalid format"), a longer one loads.
#include <gtest/gtest.h>

#include "dosapi/rules.h"

namespace {

// Fields not set here stay zero, so the sizes rest on the page count, last page and header length
// alone.
dosapi::MzHeader header(std::uint16_t pages, std::uint16_t last_page_bytes, std::uint16_t header_paragraphs) {
    dosapi::MzHeader h{};
    h.signature = 0x5A4D;
    h.pages = pages;
    h.last_page_bytes = last_page_bytes;
    h.header_paragraphs = header_paragraphs;
    return h;
}

TEST(MzSizes, AFileShorterThanItsHeaderSaysIsInvalidFormat) {
    struct Case {
        const char* what;
        std::uint16_t pages, last_page_bytes, header_paragraphs;
        std::uint32_t file_bytes;
        std::uint16_t error;
    };
    constexpr std::uint16_t kBad = doserr::kInvalidFormat;
    // Pages are 512 bytes and a last-page count of 0 means a full one, so 2 pages with 100 in the
    // last give 512 + 100 = 612 bytes. A header of 8 paragraphs is 128 bytes, more than the 100
    // the header gives the whole file, so it is refused even with 600 bytes there.
    const Case cases[] = {
        {"whole pages, whole file", 2, 0, 2, 1024, 0},
        {"whole pages, one byte short", 2, 0, 2, 1023, kBad},
        {"a part page, whole file", 2, 100, 2, 612, 0},
        {"a part page, one byte short", 2, 100, 2, 611, kBad},
        {"a part page, cut at the page before", 2, 100, 2, 512, kBad},
        {"more than the header says (an overlay)", 2, 100, 2, 2000, 0},
        {"the centrio size cut to 20480", 43, 110, 2, 20480, kBad},
        {"no pages", 0, 0, 2, 600, kBad},
        {"a header longer than the file it gives", 1, 100, 8, 600, kBad},
        {"a header that is the whole file", 1, 32, 2, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dosapi::mz_load_error(header(c.pages, c.last_page_bytes, c.header_paragraphs), c.file_bytes),
                  c.error);
    }
    // 42 whole pages and 110 bytes make 42 * 512 + 110 = 21614, so the file cut to 20480 above is
    // too short.
    EXPECT_EQ(dosapi::mz_file_bytes(header(43, 110, 2)), 21614u);
    EXPECT_EQ(dosapi::mz_file_bytes(header(2, 0, 2)), 1024u);
}

}  // namespace
