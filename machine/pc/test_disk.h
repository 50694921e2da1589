// SPDX-License-Identifier: MIT
// The test floppy: a host directory made into a fresh test disk when it is
// empty or new, used as it is otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// The boot file of a fresh disk: the block in its starting content, CR LF
// lines, as the real-mode build wrote it beside CENTRIO.EXE.
extern const char kFreshAutoexec[];

// The folder there, made when it is new (its parent must be), and one this
// run can read and write; nullopt, or why not.
std::optional<std::string> ready_floppy_folder(const std::filesystem::path& dir);
// Why no file can be made in the folder (a full or read-only mount, /proc),
// found by making one; nullopt when one can.
std::optional<std::string> cannot_hold_test(const std::filesystem::path& dir);
// Nullopt when the directory is ready; otherwise why it cannot be used. A
// folder that holds no disk (nothing, or only what a run cut short left
// under names DOS cannot see) is made a fresh disk, each file whole or none
// at all.
std::optional<std::string> prepare_test_disk(const std::filesystem::path& dir);

// Where a temporary disk goes: $TMPDIR when set, else memory (/dev/shm)
// where there is one, as a disk's files there cost no journal.
std::filesystem::path temporary_disk_root();

}  // namespace machine
