// PLACEHOLDER until the terminal view lands.
#include "front.h"

namespace machine::cli {

std::unique_ptr<Front> open_front(Machine&, std::string* error) {
    *error = "the interactive terminal view is not built yet; use --keys";
    return nullptr;
}

}  // namespace machine::cli
