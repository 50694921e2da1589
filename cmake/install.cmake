# What cmake --install puts in place: centurio-pc, its man page, the DOS
# program files, a ready floppy image and the bash completion. The page and
# the image need tools the run alone does not (help2man, mtools); without
# them the build goes on and installs the rest.
include(GNUInstallDirs)

install(TARGETS centurio-pc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(CENTURIO_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/centurio)
# What a DOS floppy of one's own needs: the program, the restart, the year shift and the boot file.
install(FILES ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC}
        DESTINATION ${CENTURIO_SHARE_DIR}/dos)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/completion/centurio-pc.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME centurio-pc)

# centurio-pc(1), from the built program's --help, --version and --list-machines.
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
  set(CENTURIO_MAN_PAGE ${CMAKE_BINARY_DIR}/centurio-pc.1)
  add_custom_command(OUTPUT ${CENTURIO_MAN_PAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/man_page.sh $<TARGET_FILE:centurio-pc> ${CENTURIO_MAN_PAGE}
    DEPENDS centurio-pc ${CMAKE_SOURCE_DIR}/scripts/man_page.sh ${CMAKE_SOURCE_DIR}/docs/centurio-pc.h2m
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${CENTURIO_MAN_PAGE})
  install(FILES ${CENTURIO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "No man page: help2man is not installed (scripts/setup.sh installs it)")
endif()

# The floppy image, as scripts/floppy.sh writes it from this build's DOS files.
find_program(MFORMAT_PROGRAM mformat)
if(MFORMAT_PROGRAM)
  set(CENTURIO_FLOPPY_IMAGE ${CMAKE_BINARY_DIR}/centurio.img)
  add_custom_command(OUTPUT ${CENTURIO_FLOPPY_IMAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/floppy.sh --binaries ${CENTURIO_DOS_DIR} --out ${CENTURIO_FLOPPY_IMAGE}
    DEPENDS dos_binaries ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC}
            ${CENTURIO_DOS_DIR}/CENTDOS.SYS ${CENTURIO_DOS_DIR}/BOOTSECT.BIN ${CMAKE_SOURCE_DIR}/scripts/floppy.sh
    VERBATIM)
  add_custom_target(floppy_image ALL DEPENDS ${CENTURIO_FLOPPY_IMAGE})
  install(FILES ${CENTURIO_FLOPPY_IMAGE} DESTINATION ${CENTURIO_SHARE_DIR})
else()
  message(STATUS "No floppy image: mtools is not installed (scripts/setup.sh --floppy installs it)")
endif()

# The page renders with every section and status; an install holds every file
# and its centurio-pc runs. Each is skipped (77) when its tool is missing.
add_test(NAME man_page COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/man_page_test.sh
         $<TARGET_FILE:centurio-pc> ${CMAKE_BINARY_DIR}/centurio-pc.1)
add_test(NAME install_tree COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(man_page install_tree PROPERTIES SKIP_RETURN_CODE 77)
