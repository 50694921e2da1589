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

// Nullopt when the directory is ready; otherwise why it cannot be used.
std::optional<std::string> prepare_test_disk(const std::filesystem::path& dir);

// Where a temporary disk goes: $TMPDIR when set, else memory (/dev/shm)
// where there is one, as a disk's files there cost no journal.
std::filesystem::path temporary_disk_root();

}  // namespace machine
