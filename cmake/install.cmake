# SPDX-License-Identifier: MIT
# What cmake --install puts in place: centurio-pc, its man page, the DOS
# program files, a ready floppy image and the bash completion. The page and
# the image need tools the run alone does not (help2man, mtools); without
# them the build goes on and installs the rest. The target `installable`
# builds every file installed here (scripts/run.sh builds it), and the install
# first checks that each is there, so that a missing one stops it before any
# file is copied rather than half-way.
include(GNUInstallDirs)
set(CENTURIO_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/centurio)
set(CENTURIO_BUILT_FILES ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC})
set(CENTURIO_BUILT_TARGETS centurio-pc dos_binaries)

# centurio-pc(1), from the built program's --help, --version and --list-machines.
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
  set(CENTURIO_MAN_PAGE ${CMAKE_BINARY_DIR}/centurio-pc.1)
  add_custom_command(OUTPUT ${CENTURIO_MAN_PAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/man_page.sh $<TARGET_FILE:centurio-pc> ${CENTURIO_MAN_PAGE}
    DEPENDS centurio-pc ${CMAKE_SOURCE_DIR}/scripts/man_page.sh ${CMAKE_SOURCE_DIR}/docs/centurio-pc.h2m
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${CENTURIO_MAN_PAGE})
  list(APPEND CENTURIO_BUILT_FILES ${CENTURIO_MAN_PAGE})
  list(APPEND CENTURIO_BUILT_TARGETS man_page)
else()
  message(STATUS "No man page: help2man is not installed (scripts/setup.sh installs it)")
endif()

# The floppy image, as scripts/floppy.sh writes it from this build's DOS files;
# the build's own output, written afresh (a log a run left on it included).
find_program(MFORMAT_PROGRAM mformat)
if(MFORMAT_PROGRAM)
  set(CENTURIO_FLOPPY_IMAGE ${CMAKE_BINARY_DIR}/centurio.img)
  add_custom_command(OUTPUT ${CENTURIO_FLOPPY_IMAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/floppy.sh --binaries ${CENTURIO_DOS_DIR} --out ${CENTURIO_FLOPPY_IMAGE} --force
    DEPENDS dos_binaries ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC}
            ${CENTURIO_DOS_DIR}/CENTDOS.SYS ${CENTURIO_DOS_DIR}/BOOTSECT.BIN ${CMAKE_SOURCE_DIR}/scripts/floppy.sh
    VERBATIM)
  add_custom_target(floppy_image ALL DEPENDS ${CENTURIO_FLOPPY_IMAGE})
  list(APPEND CENTURIO_BUILT_FILES ${CENTURIO_FLOPPY_IMAGE})
  list(APPEND CENTURIO_BUILT_TARGETS floppy_image)
else()
  message(STATUS "No floppy image: mtools is not installed (scripts/setup.sh --floppy installs it)")
endif()

add_custom_target(installable DEPENDS ${CENTURIO_BUILT_TARGETS})

# The check runs first: install() rules run in the order given, and this
# file's are the project's only ones.
install(CODE "
  foreach(file \"$<TARGET_FILE:centurio-pc>\" ${CENTURIO_BUILT_FILES})
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"\${file} is not built, so nothing was installed: build the target installable first (cmake --build ${CMAKE_BINARY_DIR} --target installable; scripts/run.sh does)\")
    endif()
  endforeach()")
install(TARGETS centurio-pc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What a DOS floppy of one's own needs: the program, the restart, the year shift and the boot file.
install(FILES ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC}
        DESTINATION ${CENTURIO_SHARE_DIR}/dos)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/completion/centurio-pc.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME centurio-pc)
if(HELP2MAN_PROGRAM)
  install(FILES ${CENTURIO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(MFORMAT_PROGRAM)
  install(FILES ${CENTURIO_FLOPPY_IMAGE} DESTINATION ${CENTURIO_SHARE_DIR})
endif()

# The page renders with every section and status; an install holds every file
# and its centurio-pc runs; after building only what scripts/run.sh builds, the
# install finds every file it names. Each is skipped (77) when its tool is
# missing. The last rebuilds the page and the image, so the three take turns.
add_test(NAME man_page COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/man_page_test.sh
         $<TARGET_FILE:centurio-pc> ${CMAKE_BINARY_DIR}/centurio-pc.1)
add_test(NAME install_tree COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
add_test(NAME install_after_run COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/after_run_test.sh
         ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CENTURIO_BUILT_FILES})
set_tests_properties(man_page install_tree install_after_run PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK built_install_files)
