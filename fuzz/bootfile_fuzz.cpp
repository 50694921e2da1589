// SPDX-License-Identifier: MIT
// The line filter and the block rewrite on any boot file: afterwards the
// text outside the blocks is as it was, every complete block holds the new
// content, a file without one is left byte for byte, nothing is overrun
// (the sanitizers watch), and arming then resetting ends in the starting
// content.
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "files/bootfile.h"
#include "results.h"
#include "memory_platform.h"

namespace {

const std::string kStart = "REM ----- Start of Centurio -----\n";
const std::string kEnd = "REM ----- End of Centurio -----\n";
const std::string kStarting = "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \n";

// The text as text-mode reading delivers it: a CR gives way to the byte
// after it, a Ctrl-Z ends the file.
std::string text_of(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == 26) break;
        if (c == 13) {
            if (++i == bytes.size()) break;
            c = bytes[i];
        }
        text += c;
    }
    return text;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// What the rewrite should give: every start marker opens (or, inside a
// block, repeats) the content, an end marker (also one ending the file
// without a line end) closes an open block; empty
// when no block is complete, or one is left open at the end.
std::string filtered(const std::string& text, const std::string& content) {
    std::string out;
    bool open = false;
    int blocks = 0;
    for (const std::string& line : lines_of(text)) {
        if (line == kStart) {
            if (!open) out += line;
            out += content;
            open = true;
        } else if (open && (line == kEnd || line + "\n" == kEnd)) {
            // The last line may lack its line end; it gets it back.
            out += kEnd;
            open = false;
            ++blocks;
        } else if (!open) {
            out += line;
        }
    }
    if (open || blocks == 0) return {};
    return out;
}

// The new boot file's bytes: the copy makes the backup in text mode, the
// rebuild reads the backup in text mode (so a stray CR in the user's text
// is taken as text mode takes it, twice); empty when nothing is rewritten.
std::string rewritten(const std::string& boot, const std::string& content) {
    std::string text = filtered(text_of(crlf(text_of(boot))), content);
    return text.empty() ? text : crlf(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    std::uint8_t byte = static_cast<std::uint8_t>(0x40 | (data[0] & 0xBF));
    Test_Results r = ResultsFromByte(byte);
    std::string boot(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzzing::reset_platform(1999, 6, 15);
    fuzzing::disk()["AUTOEXEC.BAT"] = boot;
    std::string armed = rewritten(
        boot, "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO " + std::string(1, static_cast<char>(byte)) + "\n");
    int result = ArmAuto(r);
    auto& disk = fuzzing::disk();
    CHECK(!disk.count("AUTOEXEC.$$$"));
    CHECK(disk.at("AUTOEXEC.BAK") == crlf(text_of(boot)));
    if (armed.empty()) {
        CHECK(result == 1);
        CHECK(disk.at("AUTOEXEC.BAT") == boot);
        return 0;
    }
    CHECK(result == 0);
    CHECK(disk.at("AUTOEXEC.BAT") == armed);
    CHECK(BlockArmed() == 1);

    std::string reset = rewritten(armed, kStarting);
    CHECK(ResetAuto() == (reset.empty() ? 1 : 0));
    if (!reset.empty()) CHECK(disk.at("AUTOEXEC.BAT") == reset);
    CHECK(disk.at("AUTOEXEC.BAK") == crlf(text_of(armed)));
    CHECK(BlockArmed() == (reset.empty() ? 1 : 0));
    return 0;
}
