// SPDX-License-Identifier: MIT
#include "dos/process.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "dos/guest.h"
#include "dos/break_and_critical_error.h"
#include "dosapi/rules.h"
#include "hw/memory.h"

namespace machine {
namespace {

using dosapi::kPspParagraphs;
// DOS's records are copied as they stand in the PC's memory.
static_assert(std::endian::native == std::endian::little);
// Loads program images into the PC's memory and takes that memory back when they end. dos_load
// cuts an environment block and a program block from the arena, has load_mz or load_com fill the
// second and set the starting registers, then marks both with the PSP as owner and writes the PSP
// last. dos_end reads that PSP back to restore three vectors, then frees by the same owner. The
// arena's state lives only in guest memory, so its functions walk the headers afresh, and a Header
// kept across a change can be stale.
constexpr std::size_t kEnvironmentLimit = 0x8000;

// One header of the arena, as it stands in memory.
struct Header {
    std::uint16_t at = 0;  // the header's own paragraph; the block follows it
    bool last = false;
    std::uint16_t owner = 0;
    std::uint16_t size = 0;
    std::uint16_t block() const { return static_cast<std::uint16_t>(at + 1); }
    std::uint16_t next() const { return static_cast<std::uint16_t>(at + 1 + size); }
};

constexpr std::uint16_t kArenaStart = kFirstProgramSegment - 1;
// DOS's own owner mark, for a block not yet handed to its program.
constexpr std::uint16_t kArenaSystem = 0x0008;

std::optional<Header> header_at(Hardware& hw, std::uint16_t at) {
    std::uint8_t bytes[5];
    guest_read(hw, at, 0, bytes, sizeof bytes);
    if (bytes[0] != 'M' && bytes[0] != 'Z') return std::nullopt;
    Header h{at, bytes[0] == 'Z', static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8),
             static_cast<std::uint16_t>(bytes[3] | bytes[4] << 8)};
    // The sum is taken in 32 bits: a header at 0x9000 with size 0x8000 gives 0x11001, which 16
    // bits would cut to a plausible 0x1001. The last block must end exactly at kMemoryTop.
    if (std::uint32_t{h.at} + 1 + h.size > kMemoryTop || (h.last && h.next() != kMemoryTop)) return std::nullopt;
    return h;
}

void put_header(Hardware& hw, const Header& h) {
    std::uint8_t bytes[16] = {static_cast<std::uint8_t>(h.last ? 'Z' : 'M'), static_cast<std::uint8_t>(h.owner),
                              static_cast<std::uint8_t>(h.owner >> 8), static_cast<std::uint8_t>(h.size),
                              static_cast<std::uint8_t>(h.size >> 8)};
    guest_write(hw, h.at, 0, bytes, sizeof bytes);
}

// The whole chain, or nothing when it no longer holds together.
std::optional<std::vector<Header>> arena_chain(Hardware& hw) {
    std::vector<Header> chain;
    std::uint16_t at = kArenaStart;
    for (;;) {
        auto h = header_at(hw, at);
        if (!h) return std::nullopt;
        chain.push_back(*h);
        if (h->last) return chain;
        // Even an empty block moves this on by its header's paragraph, so the walk ends however
        // the headers were overwritten.
        at = h->next();
        if (at >= kMemoryTop) return std::nullopt;
    }
}

// Free neighbours become one block.
void merge_free(Hardware& hw) {
    auto chain = arena_chain(hw);
    if (!chain) return;
    for (std::size_t i = 0; i + 1 < chain->size();) {
        Header& h = (*chain)[i];
        const Header& n = (*chain)[i + 1];
        // After a join the index stays, so a run of three free blocks becomes one. The second
        // header's own paragraph is gained: sizes 4 and 3 make 8.
        if (h.owner == 0 && n.owner == 0) {
            h.size = static_cast<std::uint16_t>(h.size + 1 + n.size);
            h.last = n.last;
            put_header(hw, h);
            chain->erase(chain->begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

// Cuts `h` to `size` paragraphs, the rest a free block after it.
void split(Hardware& hw, Header& h, std::uint16_t size) {
    // The size asked for must not exceed h.size. The new header costs one paragraph: a block at
    // 0x07FF of size 0x9800 cut to 0x10 leaves a header at 0x0810 with size 0x97EF. One spare
    // paragraph leaves a free block of size 0; an exact fit leaves none. The caller's h is updated
    // too, so it can be written again later.
    if (h.size > size) {
        Header rest{static_cast<std::uint16_t>(h.at + 1 + size), h.last, 0,
                    static_cast<std::uint16_t>(h.size - size - 1)};
        h.last = false;
        put_header(hw, rest);
    }
    h.size = size;
    put_header(hw, h);
}

// The largest free block (DOS gives a program that one), or none.
std::optional<Header> largest_free(Hardware& hw) {
    auto chain = arena_chain(hw);
    if (!chain) return std::nullopt;
    std::optional<Header> best;
    // Of equally large blocks the lowest one is kept.
    for (const Header& h : *chain)
        if (h.owner == 0 && (!best || h.size > best->size)) best = h;
    return best;
}

// The caller makes sure that both bytes lie inside the span.
std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put_word(Hardware& hw, std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    guest_write(hw, segment, offset, bytes, 2);
}

// Rounds up, so 40 bytes take 3 paragraphs.
std::uint16_t paragraphs(std::size_t bytes) { return static_cast<std::uint16_t>((bytes + 15) / 16); }

// The variables, an empty string, a count of one and the program's path.
std::string environment_block(const LoadRequest& request) {
    // With the one variable A=1 the bytes are A=1, 0, 0, 1, 0, the path and a closing 0. With no
    // variables a second zero is added, so the block still opens with two. The count is built with
    // its length given, as its zero byte would otherwise end the string. args must hold the path,
    // or at() throws.
    std::string block;
    for (const std::string& variable : request.environment) block += variable + '\0';
    if (block.empty()) block += '\0';
    block += '\0';
    block += std::string("\x01\x00", 2);
    block += request.args.at(0) + '\0';
    return block;
}

dosapi::FarPtr far_ptr(FarPointer p) { return {p.offset, p.segment}; }
FarPointer far_pointer(dosapi::FarPtr p) { return {p.segment, p.offset}; }

void build_psp(Hardware& hw, const Process& p, const LoadRequest& request) {
    dosapi::Psp psp{};
    // INT 20h at PSP:0000, where the zero word that load_com leaves on the stack sends a near RET.
    psp.int20[0] = 0xCD;
    psp.int20[1] = 0x20;
    psp.memory_end = p.end;
    // What DOS puts back when the program ends.
    psp.terminate_vector = far_ptr(get_vector(hw, 0x22));
    psp.break_vector = far_ptr(get_vector(hw, 0x23));
    psp.critical_vector = far_ptr(get_vector(hw, 0x24));
    psp.parent = request.parent_psp;
    // Handle table: the console three times, AUX, PRN, the rest free.
    std::fill(std::begin(psp.handles), std::end(psp.handles), dosapi::kClosedHandle);
    const std::uint8_t standard[] = {1, 1, 1, 0, 2};
    std::copy(std::begin(standard), std::end(standard), psp.handles);
    psp.environment = p.environment;
    psp.handle_count = dosapi::kPspHandles;
    psp.handle_table = {offsetof(dosapi::Psp, handles), p.psp};
    // INT 21h followed by a far return, so a program can reach DOS by a far call into its PSP.
    psp.dos_call[0] = 0xCD;
    psp.dos_call[1] = 0x21;
    psp.dos_call[2] = 0xCB;
    // Two unopened FCBs on the default drive with blank names.
    std::fill(psp.fcb1 + 1, psp.fcb1 + 12, ' ');
    std::fill(psp.fcb2 + 1, psp.fcb2 + 12, ' ');
    // The words a and b give a tail of length 4, a space before each. The carriage return stored
    // after it is not counted in tail_length.
    std::string tail = command_tail(request.args).substr(0, dosapi::kTailLimit);
    psp.tail_length = static_cast<std::uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), psp.tail);
    psp.tail[tail.size()] = '\r';
    guest_write(hw, p.psp, 0, &psp, sizeof psp);
}

// Nothing for a file shorter than the header or without the MZ mark; dos_load then takes it for a
// .COM file.
std::optional<dosapi::MzHeader> mz_header(std::span<const std::uint8_t> file) {
    dosapi::MzHeader h{};
    if (file.size() < sizeof h) return std::nullopt;
    std::memcpy(&h, file.data(), sizeof h);
    if (!dosapi::is_mz(h)) return std::nullopt;
    return h;
}

// Capped rather than cut to 32 bits, so a huge file cannot pass for a small one.
std::uint32_t file_bytes(std::span<const std::uint8_t> file) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(file.size(), 0xFFFFFFFFu));
}

// `p.end` is where the free memory from the PSP on ends; each loader takes
// what its program asks for of it.
Loaded load_mz(Hardware& hw, Process p, std::span<const std::uint8_t> file, const dosapi::MzHeader& h) {
    // The plan is made against all the paragraphs from the PSP to the end of the free block; p.end
    // then shrinks to what the plan takes, and dos_load frees the rest.
    const dosapi::LoadPlan plan = dosapi::mz_plan(h, file_bytes(file), static_cast<std::uint16_t>(p.end - p.psp));
    if (plan.error != 0) return {{}, plan.error};
    std::span<const std::uint8_t> image = file.subspan(plan.image_offset, plan.image_bytes);
    p.end = static_cast<std::uint16_t>(p.psp + plan.paragraphs);

    auto load = static_cast<std::uint16_t>(p.psp + plan.load);
    // Linear addresses let the image run past 64 KiB, where a 16-bit offset would wrap.
    for (std::size_t i = 0; i < image.size(); ++i)
        memory_write(hw, linear(load, 0) + static_cast<std::uint32_t>(i), image[i]);
    // Each table entry is an offset and a segment relative to the image, and the word found there
    // gets the load segment added. With load 0x0900, entry 0010:0004 and a word of 0x0020, the
    // word at 0910:0004 becomes 0x0920. The image must be in memory before this runs.
    for (std::size_t i = 0; i < h.relocations; ++i) {
        std::size_t entry = h.relocation_table + 4 * i;
        if (entry + 4 > file.size()) return {{}, doserr::kInvalidFormat};
        auto segment = static_cast<std::uint16_t>(load + word_at(file, entry + 2));
        std::uint16_t offset = word_at(file, entry);
        std::uint8_t bytes[2];
        guest_read(hw, segment, offset, bytes, 2);
        put_word(hw, segment, offset, static_cast<std::uint16_t>((bytes[0] | bytes[1] << 8) + load));
    }
    // The header gives CS and SS relative to the image, so they are moved by the load segment as
    // well; IP and SP stand as they are.
    p.cs = static_cast<std::uint16_t>(load + h.cs);
    p.ip = h.ip;
    p.ss = static_cast<std::uint16_t>(load + h.ss);
    p.sp = h.sp;
    return {p, 0};
}

Loaded load_com(Hardware& hw, Process p, std::span<const std::uint8_t> file) {
    const dosapi::LoadPlan plan = dosapi::com_plan(file_bytes(file), static_cast<std::uint16_t>(p.end - p.psp));
    if (plan.error != 0) return {{}, plan.error};
    for (std::size_t i = 0; i < file.size(); ++i)
        memory_write(hw, linear(p.psp, 0x100) + static_cast<std::uint32_t>(i), file[i]);
    p.end = static_cast<std::uint16_t>(p.psp + plan.paragraphs);
    // Code and stack share the PSP's segment, so the image needs no relocation.
    p.cs = p.ss = p.psp;
    p.ip = 0x100;
    p.sp = dosapi::com_stack(plan.paragraphs);
    put_word(hw, p.ss, p.sp, 0);  // what a near RET takes to PSP:0000
    return {p, 0};
}

}  // namespace

// Skips args[0], the program's path; without further words the tail is empty.
std::string command_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (std::size_t i = 1; i < args.size(); ++i) tail += " " + args[i];
    return tail;
}

// Runs of spaces and tabs count as one gap, and blanks at either end give no word. An argument
// that itself holds a blank comes back from command_tail's text as several words.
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

void arena_reset(Hardware& hw) {
    // One free block over everything: 0xA000 - 0x07FF - 1 = 0x9800 paragraphs, 608 KiB. Whatever
    // chain stood there before is forgotten.
    put_header(hw, {kArenaStart, true, 0, static_cast<std::uint16_t>(kMemoryTop - kArenaStart - 1)});
}

std::uint16_t arena_resize(Hardware& hw, std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t* largest) {
    auto chain = arena_chain(hw);
    if (!chain) return doserr::kArenaTrashed;
    // The segment must be the exact start of a block in use, one paragraph above its header.
    auto it = std::find_if(chain->begin(), chain->end(), [&](const Header& h) { return h.block() == segment; });
    if (it == chain->end() || it->owner == 0) return doserr::kInvalidBlock;
    Header h = *it;
    if (paragraphs > h.size) {
        // Growing takes from a free block right after it, if any.
        auto next = std::next(it);
        // One neighbour is enough to look at, since merge_free leaves no two free blocks side by
        // side. With h.size 0x10 and a free 0x20 after it, room is 0x31, the neighbour's header
        // included. A request beyond that changes nothing in the arena.
        bool grows = next != chain->end() && next->owner == 0;
        std::uint32_t room = h.size + (grows ? 1u + next->size : 0u);
        if (paragraphs > room) {
            *largest = static_cast<std::uint16_t>(room);
            return doserr::kInsufficientMemory;
        }
        // The neighbour is taken whole here; the split below gives back what was not asked for.
        if (grows) {
            h.size = static_cast<std::uint16_t>(room);
            h.last = next->last;
        }
    }
    // When a block shrinks, the piece cut off may lie before a free block, so the two are joined.
    split(hw, h, paragraphs);
    merge_free(hw);
    return 0;
}

void arena_free(Hardware& hw, std::uint16_t owner) {
    auto chain = arena_chain(hw);
    if (!chain) return;
    // The environment and the program carry the same owner, so one call frees both. A chain that
    // no longer holds together is left as it is.
    for (Header h : *chain)
        if (h.owner == owner) {
            h.owner = 0;
            put_header(hw, h);
        }
    merge_free(hw);
}

// Any failure to find or measure the file gives zero, without the fixed part. With both rates zero
// the floppy is not looked at.
MachineTime load_time_of(const Floppy& f, std::string_view dos_path, MachineTime fixed, MachineTime per_kib) {
    if (fixed == MachineTime{0} && per_kib == MachineTime{0}) return MachineTime{0};
    auto name = dos_file_name(dos_path);
    auto host = name ? floppy_find(f, *name) : std::nullopt;
    if (!host) return MachineTime{0};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*host, ec);
    if (ec) return MachineTime{0};
    // Part of a KiB counts in proportion: at 1000 ticks per KiB, 1536 bytes add 1500.
    return fixed + MachineTime{static_cast<std::int64_t>(static_cast<double>(per_kib.count()) *
                                                         static_cast<double>(size) / 1024)};
}

std::optional<std::vector<std::uint8_t>> read_program_file(const Floppy& f, std::string_view dos_path) {
    auto name = dos_file_name(dos_path);
    if (!name) return std::nullopt;
    auto host = floppy_find(f, *name);
    if (!host) return std::nullopt;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(*host, ec);
    if (ec) return std::nullopt;
    // More than memory holds cannot load anyway.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kRamSize + 1)));
    std::ifstream in(*host, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    // A read that meets the end of the file early keeps only the bytes it got, not the zeros the
    // vector was filled with.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A file without an MZ header gives 0, as a .COM file has nothing to check itself against.
std::uint16_t program_file_error(std::span<const std::uint8_t> file) {
    auto h = mz_header(file);
    return h ? dosapi::mz_load_error(*h, file_bytes(file)) : 0;
}

std::string program_file_damage(std::span<const std::uint8_t> file) {
    if (program_file_error(file) == 0) return {};
    // A nonzero error arises only from an MZ header, so h holds a value here.
    auto h = mz_header(file);
    const std::uint32_t size = file_bytes(file);
    const std::uint32_t whole = dosapi::mz_file_bytes(*h);
    if (h->pages == 0 || dosapi::mz_header_bytes(*h) > whole) return "its MZ header gives no program to load";
    return "the file holds " + std::to_string(size) + " of the " + std::to_string(whole) + " bytes its MZ header gives";
}

Loaded dos_load(Hardware& hw, const LoadRequest& request) {
    std::string environment = environment_block(request);
    // Checked before the arena is touched, so a refusal here leaves a running parent's memory
    // alone.
    if (environment.size() > kEnvironmentLimit) return {{}, doserr::kInvalidFormat};
    if (request.parent_psp == 0) arena_reset(hw);
    auto free = largest_free(hw);
    // No free block and a broken chain both come back as nothing; a second walk tells them apart.
    if (!free) return {{}, arena_chain(hw) ? doserr::kInsufficientMemory : doserr::kArenaTrashed};
    // The environment, then the program in the largest block left.
    Header env = *free;
    // Room for the environment, the program block's header and at least a PSP.
    if (env.size < paragraphs(environment.size()) + 1 + kPspParagraphs) return {{}, doserr::kInsufficientMemory};
    // The system mark keeps largest_free from choosing this block for the program. It cannot carry
    // its real owner yet, because the PSP's place is not known.
    env.owner = kArenaSystem;
    split(hw, env, paragraphs(environment.size()));
    auto block = largest_free(hw);
    // Undoes the environment block, the one change made to the arena so far: the program's block
    // stays marked free until its image has loaded.
    auto give_back = [&](std::uint16_t error) {
        env.owner = 0;
        put_header(hw, env);
        merge_free(hw);
        return Loaded{{}, error};
    };
    if (!block || block->size < kPspParagraphs) return give_back(doserr::kInsufficientMemory);
    Process p;
    p.environment = env.block();
    p.psp = block->block();
    // The loaders are offered the whole block and lower this to what the program takes.
    p.end = block->next();
    auto mz = mz_header(request.file);
    Loaded loaded = mz ? load_mz(hw, p, request.file, *mz) : load_com(hw, p, request.file);
    if (loaded.error != 0) return give_back(loaded.error);
    Header program = *block;
    program.owner = p.psp;
    split(hw, program, static_cast<std::uint16_t>(loaded.process.end - p.psp));
    // From here on arena_free finds the environment by the program's PSP.
    env.owner = p.psp;
    put_header(hw, env);
    guest_write(hw, p.environment, 0, environment.data(), environment.size());
    // Needs the process the loader returned, since its end goes into the PSP as the top of the
    // program's memory.
    build_psp(hw, loaded.process, request);
    return loaded;
}

// The vectors come from the PSP as it now stands in guest memory, and are read before its block is
// freed. Only psp is used from the process.
void dos_end(Hardware& hw, const Process& p) {
    dosapi::Psp psp;
    guest_read(hw, p.psp, 0, &psp, sizeof psp);
    set_vector(hw, 0x22, far_pointer(psp.terminate_vector));
    set_vector(hw, 0x23, far_pointer(psp.break_vector));
    set_vector(hw, 0x24, far_pointer(psp.critical_vector));
    arena_free(hw, p.psp);
}

}  // namespace machine
