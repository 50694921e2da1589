// SPDX-License-Identifier: MIT
// What the core names but the web build leaves out: the emulated 386, the
// floppy image's boot and the PNG snapshots. The page never asks for them
// (it refuses --cpu x86, --image and --screens), so reaching one is a fault.
#include <stdexcept>

#include "cpu/x86.h"
#include "display/snapshot.h"
#include "pc/image_boot.h"

namespace machine {
namespace {

[[noreturn]] void left_out(const char* what) { throw std::logic_error(std::string(what) + ": not in the web build"); }

}  // namespace

namespace cpu {
class Engine {};
X86ProgramLoader::X86ProgramLoader(std::function<void()>) {}
X86ProgramLoader::~X86ProgramLoader() = default;
ProgramRun X86ProgramLoader::run(DosMachine&, const std::vector<std::string>&) { left_out("the emulated 386"); }
ProgramRun X86ProgramLoader::run_child(DosMachine&, const std::vector<std::string>&) { left_out("the emulated 386"); }
void X86ProgramLoader::call_handler(DosMachine&, std::uint8_t, FarPointer, Registers&, std::uint16_t) {
    left_out("the emulated 386");
}
}  // namespace cpu

bool write_snapshot(const ScreenView&, const char*, int, std::string*) { left_out("snapshots"); }
bool note_snapshot_time(const char*, int, MachineTime, const char*, std::string*) { left_out("snapshots"); }

ImageBoots boot_image_until_done(Machine&, FloppyDrive&, Session&, int) { left_out("the floppy image's boot"); }

}  // namespace machine
