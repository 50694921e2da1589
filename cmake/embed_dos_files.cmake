# SPDX-License-Identifier: MIT
# Writes OUT, a C++ source that holds the bytes of CENTRIO_EXE, RESET_COM,
# YEARSHFT_EXE and AUTOEXEC_BAT, so centurio-pc carries the real files of a
# fresh test disk.
#   cmake -DOUT=... -DCENTRIO_EXE=... -DRESET_COM=... -DYEARSHFT_EXE=... -DAUTOEXEC_BAT=... -P embed_dos_files.cmake
# type: the element type; terminator: what follows the bytes (empty for none).
function(byte_array path type name terminator out)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${path} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  set(${out} "const ${type} ${name}[] = {\n    ${bytes}${terminator}\n};\n" PARENT_SCOPE)
endfunction()

byte_array(${CENTRIO_EXE} std::uint8_t kCentrioExe "" centrio)
byte_array(${RESET_COM} std::uint8_t kResetCom "" reset)
byte_array(${YEARSHFT_EXE} std::uint8_t kYearShftExe "" yearshft)
# A string, as the boot file's text is used.
byte_array(${AUTOEXEC_BAT} char kFreshAutoexec "0x00" autoexec)
file(WRITE ${OUT} "// Generated from the real-mode build by cmake/embed_dos_files.cmake.
#include \"pc/dos_files.h\"
#include \"pc/test_disk.h\"

namespace machine {
namespace {

${centrio}
${reset}
${yearshft}
}  // namespace

${autoexec}
std::span<const std::uint8_t> centrio_exe_file() { return kCentrioExe; }
std::span<const std::uint8_t> reset_com_file() { return kResetCom; }
std::span<const std::uint8_t> yearshft_exe_file() { return kYearShftExe; }

}  // namespace machine
")
