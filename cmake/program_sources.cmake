# SPDX-License-Identifier: MIT
# The program's sources over the platform interface, and the shared platform
# layers: one list for every build of the program (centurio-pc's library,
# the real-mode DOS program, the fuzzers). Each adds its own back end.
get_filename_component(_centurio_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
file(GLOB CENTURIO_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${_centurio_root}/SOURCE/*.cpp ${_centurio_root}/SOURCE/probe/*.cpp ${_centurio_root}/SOURCE/files/*.cpp
  ${_centurio_root}/SOURCE/screens/*.cpp ${_centurio_root}/SOURCE/platform/*.cpp)
# The shared platform layers alone, for the floppy's other programs.
file(GLOB CENTURIO_PLATFORM_SOURCES CONFIGURE_DEPENDS ${_centurio_root}/SOURCE/platform/*.cpp)
