// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

// Reads one byte at a time and records each delivery and eof() after it.
struct Step {
    // Bytes are held as 0 to 255, so a delivered 0xFF cannot be mistaken for the -1.
    int delivered;  // the byte, or -1 for a read that gave 0
    int eof_after;
    friend bool operator==(const Step&, const Step&) = default;
};

std::vector<Step> read_bytes(int fd, int reads) {
    std::vector<Step> steps;
    for (int i = 0; i < reads; ++i) {
        unsigned char c = 0;
        int n = dos::read(fd, &c, 1);
        // eof() is asked after each read because it can turn 1 together with the last byte, as for
        // the b of "a\nb", or only on the next read, when a Ctrl-Z or a dropped CR is still ahead.
        steps.push_back({n == 1 ? c : -1, dos::eof(fd)});
    }
    return steps;
}

TEST(TextFiles, OneByteReadsFollowTextModeRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Step> expected;
    };
    // A CR is dropped and the byte after it is delivered unexamined: in CR CR LF the second CR
    // comes through, and in CR Ctrl-Z the Ctrl-Z does not end the file. That last literal is split
    // because a hex escape would otherwise take in the b as another digit.
    const Case cases[] = {
        {"CR LF lines then Ctrl-Z", "A\r\nB\r\n\x1A", {{'A', 0}, {'\n', 0}, {'B', 0}, {'\n', 0}, {-1, 1}, {-1, 1}}},
        {"CR LF lines, no Ctrl-Z", "A\r\nB\r\n", {{'A', 0}, {'\n', 0}, {'B', 0}, {'\n', 1}, {-1, 1}}},
        {"CR CR LF: the byte after a CR stands in", "A\r\r\n", {{'A', 0}, {'\r', 0}, {'\n', 1}, {-1, 1}}},
        {"Ctrl-Z hides what follows", "x\x1Ay", {{'x', 0}, {-1, 1}, {-1, 1}}},
        {"bare LF lines", "a\nb", {{'a', 0}, {'\n', 0}, {'b', 1}, {-1, 1}}},
        {"a CR as the last byte is dropped", "a\r", {{'a', 0}, {-1, 1}}},
        {"a CR before Ctrl-Z delivers it",
         "\r\x1A"
         "b",
         {{0x1A, 0}, {'b', 1}}},
        {"empty file", "", {{-1, 1}}},
    };
    for (const Case& c : cases) {
        TestMachine tm;
        tm.put_file("T.TXT", c.bytes);
        int fd = dos::open("a:\\t.txt", dos::MODE_TEXT);
        ASSERT_GE(fd, 0) << c.name;
        // The expected list also sets how many reads are made, so its trailing -1 entries are
        // reads past the end.
        EXPECT_EQ(read_bytes(fd, static_cast<int>(c.expected.size())), c.expected) << c.name;
        EXPECT_EQ(dos::close(fd), 0);
    }
}

TEST(TextFiles, WritingPutsCrBeforeLfAndReturnsTheCallersCount) {
    TestMachine tm;
    int fd = dos::creat("A:\\OUT.TXT", dos::MODE_TEXT);
    ASSERT_GE(fd, 0);
    // Three bytes reach the file here and four in the next write, yet each call reports the two it
    // was given.
    EXPECT_EQ(dos::write(fd, "X\n", 2), 2);
    EXPECT_EQ(dos::write(fd, "\n\n", 2), 2);
    EXPECT_EQ(dos::close(fd), 0);
    EXPECT_EQ(tm.file("OUT.TXT"), "X\r\n\r\n\r\n");
}

TEST(TextFiles, BinaryModeIsUntranslated) {
    TestMachine tm;
    // There is no terminating zero, so every string made from this array is given its length.
    const char bytes[] = {'\r', '\n', 0x1A, 'z'};
    int fd = dos::creat("a:\\bin.dat", dos::MODE_BINARY);
    ASSERT_EQ(dos::write(fd, bytes, 4), 4);
    dos::close(fd);
    EXPECT_EQ(tm.file("BIN.DAT"), std::string(bytes, 4));
    fd = dos::open("a:\\BIN.dat", dos::MODE_BINARY);
    char back[8] = {};
    // Asking for 8 bytes gives the 4 there are, and the Ctrl-Z in third place does not stop the
    // read.
    EXPECT_EQ(dos::read(fd, back, 8), 4);
    EXPECT_EQ(std::string(back, 4), std::string(bytes, 4));
    EXPECT_EQ(dos::eof(fd), 1);
    dos::close(fd);
}

TEST(TextFiles, CreatEmptiesAnExistingFileWhateverTheCaseOfItsName) {
    TestMachine tm;
    tm.put_file("autoexec.bat", "old text");
    int fd = dos::creat("A:\\AUTOEXEC.BAT", dos::MODE_TEXT);
    ASSERT_GE(fd, 0);
    dos::close(fd);
    EXPECT_EQ(tm.file("autoexec.bat"), "");
    // Fails only if the capital spelling is found and the lower-case one is not.
    EXPECT_FALSE(tm.has_file("AUTOEXEC.BAT") && !tm.has_file("autoexec.bat"));
}

TEST(TextFiles, BadDescriptorsAndMissingFilesFail) {
    TestMachine tm;
    char c = 0;
    EXPECT_EQ(dos::read(99, &c, 1), -1);
    // Nothing has been opened in this test, so the small numbers 3 and 5 are as invalid as 99.
    EXPECT_EQ(dos::write(3, &c, 1), -1);
    EXPECT_EQ(dos::close(5), -1);
    EXPECT_EQ(dos::open("a:\\missing.dat", dos::MODE_BINARY), -1);
    EXPECT_EQ(dos::remove("a:\\missing.dat"), -1);
}

}  // namespace
