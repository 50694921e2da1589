#include "dos/process.h"

#include <algorithm>

#include "dos/errors.h"
#include "dos/guest.h"
#include "dos/interruptions.h"

namespace machine {
namespace {

constexpr std::uint16_t kPspParagraphs = 0x10;
constexpr std::size_t kEnvironmentLimit = 0x8000;

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put_word(Hardware& hw, std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    guest_write(hw, segment, offset, bytes, 2);
}

std::uint16_t paragraphs(std::size_t bytes) { return static_cast<std::uint16_t>((bytes + 15) / 16); }

// The variables, an empty string, a count of one and the program's path.
std::string environment_block(const LoadRequest& request) {
    std::string block;
    for (const std::string& variable : request.environment) block += variable + '\0';
    if (block.empty()) block += '\0';
    block += '\0';
    block += std::string("\x01\x00", 2);
    block += request.args.at(0) + '\0';
    return block;
}

void build_psp(Hardware& hw, const Process& p, const LoadRequest& request) {
    std::uint8_t psp[0x100] = {};
    psp[0x00] = 0xCD;  // INT 20h: a near return to offset 0 ends the program
    psp[0x01] = 0x20;
    psp[0x02] = static_cast<std::uint8_t>(p.end);
    psp[0x03] = static_cast<std::uint8_t>(p.end >> 8);
    // What DOS puts back when the program ends.
    save_exit_vectors(hw, psp + kPspExitVectors);
    psp[0x16] = static_cast<std::uint8_t>(request.parent_psp);
    psp[0x17] = static_cast<std::uint8_t>(request.parent_psp >> 8);
    // Handle table: the console three times, AUX, PRN, the rest free.
    const std::uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(handles), std::end(handles), psp + 0x18);
    psp[0x2C] = static_cast<std::uint8_t>(p.environment);
    psp[0x2D] = static_cast<std::uint8_t>(p.environment >> 8);
    psp[0x32] = 20;
    psp[0x34] = 0x18;
    psp[0x36] = static_cast<std::uint8_t>(p.psp);
    psp[0x37] = static_cast<std::uint8_t>(p.psp >> 8);
    psp[0x50] = 0xCD;  // INT 21h, RETF: the far-call entry to DOS
    psp[0x51] = 0x21;
    psp[0x52] = 0xCB;
    // Two unopened FCBs on the default drive with blank names.
    std::fill(psp + 0x5D, psp + 0x68, ' ');
    std::fill(psp + 0x6D, psp + 0x78, ' ');
    std::string tail = command_tail(request.args).substr(0, kTailLimit);
    psp[0x80] = static_cast<std::uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), psp + 0x81);
    psp[0x81 + tail.size()] = '\r';
    guest_write(hw, p.psp, 0, psp, sizeof psp);
}

struct MzHeader {
    std::uint16_t last_page_bytes, pages, relocations, header_paragraphs, min_alloc, max_alloc;
    std::uint16_t ss, sp, ip, cs, relocation_table;
};

bool is_mz(std::span<const std::uint8_t> file) {
    return file.size() >= 0x1C && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

MzHeader mz_header(std::span<const std::uint8_t> f) {
    return {word_at(f, 2),  word_at(f, 4),  word_at(f, 6),  word_at(f, 8),  word_at(f, 10), word_at(f, 12),
            word_at(f, 14), word_at(f, 16), word_at(f, 20), word_at(f, 22), word_at(f, 24)};
}

Loaded load_mz(Hardware& hw, Process p, std::span<const std::uint8_t> file) {
    MzHeader h = mz_header(file);
    std::size_t size = static_cast<std::size_t>(h.pages) * 512;
    if (h.last_page_bytes != 0 && size >= 512) size -= 512 - (h.last_page_bytes & 0x1FF);
    size = std::min(size, file.size());
    std::size_t header = static_cast<std::size_t>(h.header_paragraphs) * 16;
    if (header > size || h.pages == 0) return {{}, doserr::kInvalidFormat};
    std::span<const std::uint8_t> image = file.subspan(header, size - header);
    std::uint32_t available = kMemoryTop - p.psp;
    std::uint32_t needed = kPspParagraphs + paragraphs(image.size()) + h.min_alloc;
    if (needed > available) return {{}, doserr::kInsufficientMemory};
    std::uint32_t wanted = kPspParagraphs + paragraphs(image.size()) + h.max_alloc;
    p.end = static_cast<std::uint16_t>(p.psp + std::min(available, std::max(needed, wanted)));

    auto load = static_cast<std::uint16_t>(p.psp + kPspParagraphs);
    for (std::size_t i = 0; i < image.size(); ++i)
        memory_write(hw, linear(load, 0) + static_cast<std::uint32_t>(i), image[i]);
    for (std::size_t i = 0; i < h.relocations; ++i) {
        std::size_t entry = h.relocation_table + 4 * i;
        if (entry + 4 > file.size()) return {{}, doserr::kInvalidFormat};
        auto segment = static_cast<std::uint16_t>(load + word_at(file, entry + 2));
        std::uint16_t offset = word_at(file, entry);
        std::uint8_t bytes[2];
        guest_read(hw, segment, offset, bytes, 2);
        put_word(hw, segment, offset, static_cast<std::uint16_t>((bytes[0] | bytes[1] << 8) + load));
    }
    p.cs = static_cast<std::uint16_t>(load + h.cs);
    p.ip = h.ip;
    p.ss = static_cast<std::uint16_t>(load + h.ss);
    p.sp = h.sp;
    return {p, 0};
}

Loaded load_com(Hardware& hw, Process p, std::span<const std::uint8_t> file) {
    std::uint32_t available = kMemoryTop - p.psp;
    // The image, and room for at least a small stack above it.
    if (file.size() > 0xFF00 || paragraphs(0x100 + file.size() + 0x100) > available) return {{}, doserr::kInsufficientMemory};
    p.end = kMemoryTop;
    for (std::size_t i = 0; i < file.size(); ++i) memory_write(hw, linear(p.psp, 0x100) + static_cast<std::uint32_t>(i), file[i]);
    p.cs = p.ss = p.psp;
    p.ip = 0x100;
    p.sp = available >= 0x1000 ? 0xFFFE : static_cast<std::uint16_t>(available * 16 - 2);
    put_word(hw, p.ss, p.sp, 0);  // what a near RET takes to PSP:0000
    return {p, 0};
}

}  // namespace

std::string command_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (std::size_t i = 1; i < args.size(); ++i) tail += " " + args[i];
    return tail;
}

std::vector<std::string> command_words(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < tail.size()) {
        std::size_t start = tail.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = tail.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = tail.size();
        words.emplace_back(tail.substr(start, end - start));
        at = end;
    }
    return words;
}

Loaded dos_load(Hardware& hw, const LoadRequest& request) {
    std::string environment = environment_block(request);
    if (environment.size() > kEnvironmentLimit) return {{}, doserr::kInvalidFormat};
    Process p;
    p.environment = request.first_free;
    p.psp = static_cast<std::uint16_t>(request.first_free + paragraphs(environment.size()));
    if (p.psp >= kMemoryTop || kMemoryTop - p.psp < kPspParagraphs) return {{}, doserr::kInsufficientMemory};
    Loaded loaded = is_mz(request.file) ? load_mz(hw, p, request.file) : load_com(hw, p, request.file);
    if (loaded.error != 0) return loaded;
    guest_write(hw, p.environment, 0, environment.data(), environment.size());
    build_psp(hw, loaded.process, request);
    return loaded;
}

}  // namespace machine
