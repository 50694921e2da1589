#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install into an empty prefix puts every file in place, and what it
# installed works from there: centurio-pc runs a whole test with no build
# tree beside it, the floppy image holds the program, the completion
# completes. The man page and the image need help2man and mtools; where one
# is missing the rest is checked and the test is skipped (77).
#
# Usage: tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; exit 1; }

failed=0
skipped=""
fail() { echo "FAIL: $*"; failed=1; }
# A file that needs a tool to be made is skipped over where the tool is missing.
need() {
  local file=$1 tool=${2-}
  if [ -s "$prefix/$file" ]; then return 0; fi
  if [ -n "$tool" ] && ! command -v "$tool" > /dev/null; then skipped+=" $file ($tool is not installed)"; return 1; fi
  fail "not installed: $file"
  return 1
}

if need bin/centurio-pc; then
  [ -x "$prefix/bin/centurio-pc" ] || fail "bin/centurio-pc is not executable"
  version=$("$prefix/bin/centurio-pc" --version) || fail "bin/centurio-pc --version failed"
  [[ "$version" == "centurio-pc "* ]] || fail "bin/centurio-pc --version says '$version'"
  # The test floppy comes from inside the program: nothing of the build is needed.
  status=0
  (cd "$work" && "$prefix/bin/centurio-pc" --machine bios-no-leap --keys enter,enter,enter --quiet) || status=$?
  [ "$status" = 8 ] || fail "the installed centurio-pc ended the bios-no-leap test with $status, not 8 (BIOSLeap)"
fi
for file in CENTRIO.EXE RESET.COM AUTOEXEC.BAT; do
  need "share/centurio/dos/$file" && { cmp -s "$build/dos/$file" "$prefix/share/centurio/dos/$file" || fail "share/centurio/dos/$file is not the build's"; }
done
if need share/man/man1/centurio-pc.1 help2man; then
  grep -q '^\.SH "EXIT STATUS"$' "$prefix/share/man/man1/centurio-pc.1" || fail "the man page has no EXIT STATUS"
fi
if need share/centurio/centurio.img mformat; then
  image=$prefix/share/centurio/centurio.img
  [ "$(stat -c %s "$image")" = 1474560 ] || fail "centurio.img is not a 1.44 MB floppy: $(stat -c %s "$image") bytes"
  if command -v mcopy > /dev/null; then
    MTOOLS_SKIP_CHECK=1 mcopy -i "$image" ::/CENTRIO.EXE "$work/from-image.exe" || fail "centurio.img has no CENTRIO.EXE"
    cmp -s "$work/from-image.exe" "$build/dos/CENTRIO.EXE" || fail "centurio.img's CENTRIO.EXE is not the build's"
  fi
fi
if need share/bash-completion/completions/centurio-pc && [ -x "$prefix/bin/centurio-pc" ]; then
  completion=$prefix/share/bash-completion/completions/centurio-pc
  offered=$(bash -c 'source "$1"; COMP_LINE="$2 --mach"; COMP_POINT=${#COMP_LINE}; COMP_WORDS=("$2" --mach); COMP_CWORD=1
                     _centurio_pc; printf "%s\n" "${COMPREPLY[@]}"' - "$completion" "$prefix/bin/centurio-pc")
  [ "$offered" = --machine ] || fail "the installed completion offers '$offered' for --mach"
fi

[ "$failed" = 0 ] || { echo "--- installed:"; (cd "$prefix" && find . | sort); exit 1; }
[ -z "$skipped" ] || { echo "skipped:$skipped"; exit 77; }
echo "cmake --install put every file in place"
