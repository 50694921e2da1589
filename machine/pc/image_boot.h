// SPDX-License-Identifier: MIT
// A PC that boots a floppy image as a PC/AT does: POST, INT 19h reads the
// boot sector to 0000:7C00 and jumps to it, and the emulated 386 runs the
// floppy's own DOS and everything it runs. The BIOS's vectors point at small
// stubs in the ROM that trap to the simulated BIOS; what the guest installs
// in the vector table runs as its own code. The timer's IRQ 0 comes at
// 18.2 Hz of machine time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bios/disk_services.h"
#include "dos/command.h"
#include "pc/machine.h"

namespace machine {

struct ImageBoots {
    std::string crash;                     // why the CPU stopped the PC; empty when it did not
    bool disk_changed = false;             // the change line was raised for the fault
    std::vector<std::string> debug_lines;  // what the floppy's DOS wrote to port E9h, a line each
};

class ImageCpu;

// Boots `drive`'s disk until the PC no longer restarts (its last halt stays
// in m.halt), at most `max_boots` times; the machine is powered on already.
// The session is what the floppy's DOS told of its runs, as the simulated
// DOS records them; a power cut is followed by the power coming back.
ImageBoots boot_image_until_done(Machine& m, FloppyDrive& drive, Session& session, int max_boots = 32);

}  // namespace machine
