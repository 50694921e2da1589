# SPDX-License-Identifier: MIT
# What centurio-pc links: the target centurio_pc_libraries. Statically where
# it can (not under the sanitizers, which need the shared C library): with no
# shared libraries to load and relocate, a whole test as a process takes a
# few milliseconds; the emulated CPU's shared library alone takes tens of
# them to load.
option(CENTURIO_STATIC "Link centurio-pc statically" ON)
add_library(centurio_pc_libraries INTERFACE)
if(CENTURIO_SANITIZE OR NOT CENTURIO_STATIC)
  # An object library's objects reach only the target that links it directly.
  target_link_libraries(centurio_pc_libraries INTERFACE centurio_sim $<TARGET_OBJECTS:centurio_sim>)
  return()
endif()

foreach(lib png16 z gif ncursesw tinfo unicorn)
  find_library(CENTURIO_STATIC_${lib} NAMES lib${lib}.a REQUIRED)
endforeach()
# Unicorn's own crc32 is zlib's function under zlib's name; weakened in a
# copy, the two link together and zlib's is the one kept.
set(CENTURIO_UNICORN_WEAK ${CMAKE_BINARY_DIR}/static/libunicorn.a)
add_custom_command(OUTPUT ${CENTURIO_UNICORN_WEAK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/static
  COMMAND ${CMAKE_OBJCOPY} --weaken-symbol=crc32 ${CENTURIO_STATIC_unicorn} ${CENTURIO_UNICORN_WEAK}
  DEPENDS ${CENTURIO_STATIC_unicorn} VERBATIM)
add_custom_target(centurio_static_unicorn DEPENDS ${CENTURIO_UNICORN_WEAK})

# The program's pieces go in as files: as targets they would bring their
# shared libraries with them.
target_include_directories(centurio_pc_libraries INTERFACE ${CMAKE_SOURCE_DIR}/SOURCE ${CMAKE_SOURCE_DIR}/machine)
target_link_libraries(centurio_pc_libraries INTERFACE
  $<TARGET_OBJECTS:centurio_sim> $<TARGET_FILE:centrio_program> $<TARGET_FILE:centurio_machine>
  ${CENTURIO_UNICORN_WEAK} ${CENTURIO_STATIC_png16} ${CENTURIO_STATIC_z} ${CENTURIO_STATIC_gif} ${CENTURIO_STATIC_ncursesw}
  ${CENTURIO_STATIC_tinfo} Threads::Threads m)
target_link_options(centurio_pc_libraries INTERFACE -static "LINKER:-T,${CMAKE_SOURCE_DIR}/cmake/program_state.ld")
set_property(TARGET centurio_pc_libraries APPEND PROPERTY INTERFACE_LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/program_state.ld)
add_dependencies(centurio_pc_libraries centurio_sim centrio_program centurio_machine centurio_static_unicorn)
