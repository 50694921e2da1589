// SPDX-License-Identifier: MIT
// A file of a floppy image's root folder, read whole through its cluster
// chain; a damaged image gives a reason, never a read outside its bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fat12_image.h"
#include "image/fat12.h"

namespace {

using machine::fat12_root_file;
using testing_support::FloppyImage;

// Three clusters' worth and a little, so the chain runs through odd and
// even FAT entries, out of order.
std::string long_log() {
    std::string text;
    for (int i = 0; text.size() < 3 * 1024 + 100; ++i) text += std::string("line ") + std::to_string(i) + "\r\n";
    return text;
}

TEST(Fat12, ReadsAFileThroughItsChainOnEachFloppySize) {
    const std::string log = long_log();
    for (auto format : {testing_support::k144, testing_support::k120, testing_support::k720}) {
        FloppyImage image(format);
        image.add_file("OLD     LOG", "", {}, 0x20);
        image.bytes[image.root_at()] = 0xE5;  // a deleted entry before it
        image.add_file("NO NAME    ", "", {}, 0x08);
        image.add_file("CENTURIO   ", "", {}, 0x10);  // a folder of that name
        image.add_file("CENTURIOLOG", log, {9, 4, 7, 8, 5, 6, 3, 10, 11});
        auto file = fat12_root_file(image.bytes, "centurio.log");
        EXPECT_TRUE(file.found) << file.error;
        EXPECT_EQ(file.error, "");
        EXPECT_EQ(file.bytes, log);
        EXPECT_FALSE(fat12_root_file(image.bytes, "OLD.LOG").found);
        EXPECT_FALSE(fat12_root_file(image.bytes, "CENTRIO.EXE").found);
    }
}

TEST(Fat12, AnEmptyFileIsFoundAndEmpty) {
    FloppyImage image;
    image.add_file("CENTURIOLOG", "", {});
    auto file = fat12_root_file(image.bytes, "CENTURIO.LOG");
    EXPECT_TRUE(file.found);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.bytes, "");
}

// Every damage names what is wrong; none reads past the image (the
// sanitizer's builds hold this).
TEST(Fat12, ADamagedImageGivesAReason) {
    struct Case {
        const char* name;
        std::function<void(FloppyImage&)> damage;
        const char* why;
    };
    const Case cases[] = {
        {"no parameter block", [](FloppyImage& i) { std::fill(i.bytes.begin() + 3, i.bytes.begin() + 36, 0); },
         "no FAT12 parameter block"},
        {"sector size not a power of two", [](FloppyImage& i) { i.put16(11, 500); }, "no FAT12 parameter block"},
        {"more sectors than the image", [](FloppyImage& i) { i.put16(19, 5760); }, "larger than the image"},
        {"a FAT past the end", [](FloppyImage& i) { i.put16(22, 0xFFFF); }, "larger than the image"},
        {"a root folder past the end", [](FloppyImage& i) { i.put16(17, 0xFFFF); }, "larger than the image"},
        {"more sectors than the image, counted in 32 bits",
         [](FloppyImage& i) {
             i.put16(19, 0);
             i.bytes[34] = 0x01;
         },
         "larger than the image"},
        {"a chain into the FAT's end mark", [](FloppyImage& i) { i.set_fat(4, 0xFF7); }, "chain is broken"},
        {"a chain past the last cluster", [](FloppyImage& i) { i.set_fat(4, 0xFF0); }, "chain is broken"},
        {"a chain in a loop", [](FloppyImage& i) { i.set_fat(5, 3); }, "chain is broken"},
        {"a chain ended early", [](FloppyImage& i) { i.set_fat(4, 0xFFF); }, "chain is broken"},
        {"a first cluster of 0", [](FloppyImage& i) { i.put16(i.root_at() + 26, 0); }, "chain is broken"},
        {"a size past the disk", [](FloppyImage& i) { i.put16(i.root_at() + 30, 0x7FFF); }, "larger"},
    };
    for (const Case& c : cases) {
        FloppyImage image;
        image.add_file("CENTURIOLOG", long_log(), {3, 4, 5, 6, 7, 8, 9});
        c.damage(image);
        auto file = fat12_root_file(image.bytes, "CENTURIO.LOG");
        EXPECT_NE(file.error.find(c.why), std::string::npos) << c.name << ": " << file.error;
        EXPECT_TRUE(file.bytes.empty()) << c.name;
    }
    // An image cut short, and bytes that are no image at all.
    FloppyImage whole;
    whole.add_file("CENTURIOLOG", long_log(), {3, 4, 5, 6, 7, 8, 9});
    whole.bytes.resize(whole.bytes.size() / 2);
    EXPECT_NE(fat12_root_file(whole.bytes, "CENTURIO.LOG").error.find("larger than the image"), std::string::npos);
    // More clusters than twelve bits number: a FAT16 disk, read as none.
    FloppyImage fat16({5760, 1, 224, 0xF0, 17});
    EXPECT_NE(fat12_root_file(fat16.bytes, "CENTURIO.LOG").error.find("FAT16"), std::string::npos);
    FloppyImage fat12({5760, 2, 224, 0xF0, 9});
    EXPECT_EQ(fat12_root_file(fat12.bytes, "CENTURIO.LOG").error, "");
    const std::vector<std::uint8_t> tiny(100, 0xEB);
    EXPECT_NE(fat12_root_file(tiny, "CENTURIO.LOG").error.find("too small"), std::string::npos);
}

}  // namespace
