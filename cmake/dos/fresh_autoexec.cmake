# SPDX-License-Identifier: MIT
# Turns the block's lines copied out of the object (IN: LF line ends and the
# string's terminating NUL) into the boot file DOS reads (OUT: CR LF).
#   cmake -DIN=... -DOUT=... -P fresh_autoexec.cmake
file(SIZE ${IN} size)
math(EXPR size "${size} - 1")
file(READ ${IN} text LIMIT ${size})
if(NOT text MATCHES "(^|\n)REM [^\n]*\n(.*\n)?REM [^\n]*\n" OR NOT text MATCHES "\n$")
  message(FATAL_ERROR "${IN} holds no boot block")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
