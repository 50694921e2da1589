// PLACEHOLDER: the snapshot writer replaces this.
#include "snapshot.h"

namespace machine {

void write_snapshot(const Screen&, const char*, int) {}

}  // namespace machine
