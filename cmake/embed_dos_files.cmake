# Writes OUT, a C++ source that holds the bytes of CENTRIO_EXE and RESET_COM,
# so centurio-pc carries the real program files for a fresh test disk.
#   cmake -DOUT=... -DCENTRIO_EXE=... -DRESET_COM=... -P embed_dos_files.cmake
function(byte_array path name out)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${path} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  set(${out} "const std::uint8_t ${name}[] = {\n    ${bytes}\n};\n" PARENT_SCOPE)
endfunction()

byte_array(${CENTRIO_EXE} kCentrioExe centrio)
byte_array(${RESET_COM} kResetCom reset)
file(WRITE ${OUT} "// Generated from the real-mode build by cmake/embed_dos_files.cmake.
#include \"host/dos_files.h\"

namespace machine {
namespace {

${centrio}
${reset}
}  // namespace

std::span<const std::uint8_t> centrio_exe_file() { return kCentrioExe; }
std::span<const std::uint8_t> reset_com_file() { return kResetCom; }

}  // namespace machine
")
