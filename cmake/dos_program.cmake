# SPDX-License-Identifier: MIT
# The real-mode DOS program: CENTRIO.EXE, RESET.COM and YEARSHFT.EXE, built by a sub-build
# of cmake/dos with the toolchain file cmake/i386-dos.cmake, their checks and
# the DOSBox run. Gives CENTURIO_DOS_EXE, CENTURIO_RESET_COM, CENTURIO_YEARSHIFT_EXE, CENTURIO_FRESH_AUTOEXEC
# (a fresh disk's boot file) and the target dos_binaries.
include(ExternalProject)

set(CENTURIO_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(CENTURIO_DOS_EXE ${CENTURIO_DOS_DIR}/CENTRIO.EXE)
set(CENTURIO_RESET_COM ${CENTURIO_DOS_DIR}/RESET.COM)
set(CENTURIO_YEARSHIFT_EXE ${CENTURIO_DOS_DIR}/YEARSHFT.EXE)
set(CENTURIO_FRESH_AUTOEXEC ${CENTURIO_DOS_DIR}/AUTOEXEC.BAT)

ExternalProject_Add(dos_program
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/dos
  BINARY_DIR ${CENTURIO_DOS_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/i386-dos.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
  # The sub-build knows its own sources; it decides what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CENTURIO_DOS_EXE} ${CENTURIO_RESET_COM} ${CENTURIO_YEARSHIFT_EXE} ${CENTURIO_FRESH_AUTOEXEC} ${CENTURIO_DOS_DIR}/centrio.elf ${CENTURIO_DOS_DIR}/yearshft.elf
                   ${CENTURIO_DOS_DIR}/SCRDUMP.COM ${CENTURIO_DOS_DIR}/KEYS.COM
                   ${CENTURIO_DOS_DIR}/KEYSNAP.COM ${CENTURIO_DOS_DIR}/CLOCKS.COM ${CENTURIO_DOS_DIR}/RTCPROBE.COM ${CENTURIO_DOS_DIR}/CRIT.COM ${CENTURIO_DOS_DIR}/DOSOPS.COM ${CENTURIO_DOS_DIR}/ATBIOS.COM ${CENTURIO_DOS_DIR}/TSCPROBE.COM ${CENTURIO_DOS_DIR}/TSCRESET.COM ${CENTURIO_DOS_DIR}/TSCVIDEO.COM
                   ${CENTURIO_DOS_DIR}/CENTDOS.SYS ${CENTURIO_DOS_DIR}/BOOTSECT.BIN ${CENTURIO_DOS_DIR}/centdos.elf)
add_custom_target(dos_binaries ALL DEPENDS dos_program)
if(TARGET centurio_tests)
  target_compile_definitions(centurio_tests PRIVATE CENTURIO_BOOT_SECTOR="${CENTURIO_DOS_DIR}/BOOTSECT.BIN")
  add_dependencies(centurio_tests dos_binaries)
endif()

add_test(NAME dos_binaries COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/check_binaries.sh ${CENTURIO_DOS_DIR})
add_test(NAME dos_boot_8086 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/boot_8086_test.sh)
set_tests_properties(dos_boot_8086 PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME dos_dosbox_run COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/dosbox_run.sh --binaries ${CENTURIO_DOS_DIR})
add_test(NAME dos_dosbox_image COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/dosbox_run.sh --binaries ${CENTURIO_DOS_DIR} --image)
set_tests_properties(dos_dosbox_run dos_dosbox_image PROPERTIES TIMEOUT 60)
# The dosbox machine against DOSBox itself; skipped (77) where DOSBox is not installed.
add_test(NAME dos_dosbox_predicts
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_compare.sh ${CENTURIO_DOS_DIR} $<TARGET_FILE:centurio-pc>)
set_tests_properties(dos_dosbox_predicts PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
# The same on a monochrome adapter: DOSBox's Hercules against display=mono.
add_test(NAME dos_dosbox_predicts_mono
  COMMAND ${CMAKE_COMMAND} -E env DISPLAY_ADAPTER=mono
          bash ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_compare.sh ${CENTURIO_DOS_DIR} $<TARGET_FILE:centurio-pc>)
set_tests_properties(dos_dosbox_predicts_mono PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)
add_test(NAME dos_dosbox_40_columns COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_40col.sh ${CENTURIO_DOS_DIR})
set_tests_properties(dos_dosbox_40_columns PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
# The whole test from the image with the floppy's own DOS on QEMU and on
# Bochs, and the qemu-seabios and bochs machines' predictions of them;
# skipped (77) where the emulator is not installed.
# QEMU's machine time follows its instruction count and each key is typed
# with the machine stopped, so a run gives the same result on any host.
add_test(NAME dos_qemu_run
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>)
add_test(NAME dos_bochs_run
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} bochs $<TARGET_FILE:centurio-pc>)
# The same on Bochs with the BIOS reporting 512 KiB of conventional memory.
add_test(NAME dos_bochs_512k
  COMMAND ${CMAKE_COMMAND} -E env MEMORY_KIB=512
          bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} bochs $<TARGET_FILE:centurio-pc>)
# The same from a 5.25-inch 1.2 MB and a 3.5-inch 720 KB image. Bochs times
# its drives' seeks and the machine does not, so there the run is held to
# the test's own results only (a 1.2 MB disk's reads took it 11 s more).
foreach(format 1200 720)
  add_test(NAME dos_qemu_run_${format}k
    COMMAND ${CMAKE_COMMAND} -E env FLOPPY_FORMAT=${format}
            bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>)
  add_test(NAME dos_bochs_run_${format}k
    COMMAND ${CMAKE_COMMAND} -E env FLOPPY_FORMAT=${format}
            bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} bochs)
  set_tests_properties(dos_qemu_run_${format}k dos_bochs_run_${format}k PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()
# From starts at the test's edges, held against the prediction: QEMU's last
# start that runs the test and its first that finds 2000 already there (its
# POST takes 6.30 s), QEMU from the last seconds of an hour (the end clocks
# in the next), and Bochs from the last seconds of 28 February.
add_test(NAME dos_qemu_run_last_start
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>
          --start "1999-12-31 23:59:48")
add_test(NAME dos_qemu_run_too_late
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>
          --start "1999-12-31 23:59:49")
add_test(NAME dos_qemu_run_hour_edge
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>
          --start "1999-11-20 10:59:50")
add_test(NAME dos_bochs_run_leap_edge
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} bochs $<TARGET_FILE:centurio-pc>
          --start "1999-02-28 23:59:50")
# A PC of today: the floppy moves the date back for the test and forward
# again, and the PC ends on the day it started.
add_test(NAME dos_qemu_run_2027
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} qemu $<TARGET_FILE:centurio-pc>
          --start "2027-01-04 10:00:00")
add_test(NAME dos_bochs_run_2027
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} bochs $<TARGET_FILE:centurio-pc>
          --start "2027-01-04 10:00:00")
set_tests_properties(dos_qemu_run_last_start dos_qemu_run_too_late dos_qemu_run_hour_edge dos_bochs_run_leap_edge
  dos_qemu_run_2027 dos_bochs_run_2027
                     PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
add_test(NAME dos_floppy_dos COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/floppy_dos_test.sh ${CENTURIO_DOS_DIR})
# CENTRIO.EXE's own status for a test that did not complete, on QEMU.
add_test(NAME dos_qemu_status COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/status_test.sh ${CENTURIO_DOS_DIR})
set_tests_properties(dos_qemu_run dos_bochs_run dos_bochs_512k dos_floppy_dos dos_qemu_status PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
# Its machine time is counted in instructions: a busy host makes it slower, never different.
set_tests_properties(dos_qemu_run PROPERTIES TIMEOUT 360)
add_test(NAME dos_boot_bios COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/boot_bios_test.sh)
# boot.sh's verdicts and statuses, from logs a stand-in emulator writes.
add_test(NAME dos_boot_verdicts COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/boot_verdict_test.sh)
set_tests_properties(dos_boot_verdicts PROPERTIES SKIP_RETURN_CODE 77)
# The whole test from the image with the floppy's own DOS on DOSBox's BIOS,
# whose tick count runs past a day's ticks with no midnight flag.
# Held against dosbox-bios, the machine of the floppy's DOS on DOSBox's BIOS,
# booting the same image.
add_test(NAME dos_dosbox_boot_run
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} dosbox $<TARGET_FILE:centurio-pc>)
set_tests_properties(dos_dosbox_boot_run PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77)
# The same on v86 in Node (emulators/, npm ci by scripts/setup.sh), held
# against the v86 machine booting the same image; skipped only where node is
# missing.
add_test(NAME dos_v86_run
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} v86 $<TARGET_FILE:centurio-pc>)
set_tests_properties(dos_v86_run PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
# And on DOSBox-X in Node, read from the floppy (it has no debug console),
# held against the dosbox-x machine booting the same image.
add_test(NAME dos_dosboxx_run
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/dosboxx_run.sh ${CENTURIO_DOS_DIR} $<TARGET_FILE:centurio-pc>)
set_tests_properties(dos_dosboxx_run PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
# Both take their machine time and keys from the host's clock, and each keeps
# a core busy: run alone, they neither slow the other runs on the host's
# clock (Bochs's) nor are slowed by them.
set_tests_properties(dos_v86_run dos_dosboxx_run PROPERTIES RUN_SERIAL TRUE)
# From 2027: its chip ignores writes, so the test refuses the moved date; the
# date comes back all the same.
add_test(NAME dos_dosbox_boot_run_2027
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/emulator_run.sh ${CENTURIO_DOS_DIR} dosbox --start "2027-01-04 10:00:00")
set_tests_properties(dos_dosbox_boot_run_2027 PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77)
add_test(NAME dos_floppy_image COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/floppy_test.sh ${CENTURIO_DOS_DIR})
