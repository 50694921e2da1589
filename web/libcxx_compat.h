// SPDX-License-Identifier: MIT
// What emscripten's C++ library (LLVM 14) lacks of C++20 and the core uses:
// std::atomic_ref, stored and loaded through. The web build has one thread.
#pragma once

#include <atomic>
#include <version>

#ifndef __cpp_lib_atomic_ref
namespace std {
template <class T>
class atomic_ref {
public:
    explicit atomic_ref(T& object) : object_(object) {}
    void store(T value, memory_order = memory_order_seq_cst) const {
        __atomic_store(&object_, &value, __ATOMIC_SEQ_CST);
    }
    T load(memory_order = memory_order_seq_cst) const {
        T value;
        __atomic_load(&object_, &value, __ATOMIC_SEQ_CST);
        return value;
    }

private:
    T& object_;
};
}  // namespace std
#endif
