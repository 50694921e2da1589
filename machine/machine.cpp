/*
 * Keeps the one machine the program's services act on, with small helpers over its state. attach
 * has to come before current, which dereferences the stored pointer.
 */
#include "machine.h"

#include <algorithm>

#include "snapshot.h"

namespace machine {
namespace {
Machine* attached = nullptr;
}

Machine& current() { return *attached; }

void attach(Machine* m) { attached = m; }

TrueTime true_now(const Machine& m) { return m.power_on + now(m.clock); }

void log_stream(StreamLog& log, std::string_view text) {
    // With 4090 bytes held, a 10-byte text keeps its first 6 and sets cut, which later calls leave
    // set.
    std::size_t room = log.text.size() - log.length;
    std::size_t take = std::min(room, text.size());
    std::copy_n(text.begin(), take, log.text.begin() + static_cast<std::ptrdiff_t>(log.length));
    log.length += take;
    log.cut = log.cut || take < text.size();
}

void on_key_wait(Machine& m) {
    if (m.snapshots.directory[0] != '\0') write_snapshot(m.video.cells, m.snapshots.directory.data(), ++m.snapshots.taken);
}

}  // namespace machine
