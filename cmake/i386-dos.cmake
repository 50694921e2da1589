# SPDX-License-Identifier: MIT
# Real-mode DOS with the system g++: 16-bit code (operand-size prefixes, so a
# 386 or later), no floating point, nothing from the hosted C or C++ library.
# The program is linked by its own linker script into a flat image; see
# cmake/dos/CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing here can be linked without our linker script, so the compiler
# checks stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(_centurio_dos_flags
  "-m16 -march=i386 -mtune=i386 -mno-sse -mno-mmx -mno-80387 -ffreestanding -fno-pie -fno-pic"
  " -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none"
  # A loop that fills or copies stays a loop instead of a call to memset or memcpy.
  " -fno-tree-loop-distribute-patterns"
  # The assembler refuses anything after the 386 and pads with one-byte NOPs.
  " -Wa,-march=i386")
string(CONCAT _centurio_dos_flags ${_centurio_dos_flags})
set(CMAKE_C_FLAGS_INIT "${_centurio_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "${_centurio_dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_centurio_dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -nostartfiles -static -no-pie -Wl,--build-id=none")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
