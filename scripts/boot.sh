#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots a floppy image headless on QEMU (SeaBIOS), Bochs (its own BIOS),
# DOSBox (its own BIOS, the image started by its BOOT command) or v86 (in
# Node, emulators/v86_run.mjs, with Debian's SeaBIOS) or DOSBox-X (in Node,
# emulators/dosboxx_run.mjs: no debug port, keys by time), types the keys
# at the waits the floppy's DOS reports on its debug console (port E9h; on
# QEMU gdb types them at the BIOS's key wait, the machine stopped; on DOSBox,
# which has no such port, COM1 over a socket; on v86 its COM1), follows the restarts, and ends when the boot file has ended and
# DOS waits at its prompt with no keys left, when a program waits for a key
# with none left, or at the time limit. Prints what the debug console
# carried (the console's text, the run's events, each screen the DOS dumped,
# code page 437 shown as UTF-8), then the test log the program keeps on the
# floppy (A:\CENTURIO.LOG, read with mtools), so a run needs no debug port to
# be read; last, on standard error, one line with the verdict.
# The image is used in place, as a floppy would be: it keeps what the run
# writes.
#
# Usage: scripts/boot.sh IMAGE --on qemu|bochs|dosbox|v86|dosbox-x [--start "YYYY-MM-DD HH:MM:SS"]
#                        [--keys LIST] [--log FILE] [--time-limit SECONDS]
#                        [--write-protect] [--memory KIB] [--bios FILE] [--verbose]
#   --start       the clock at power-on, UTC (default: now); DOSBox-X takes
#                 only its time of day (it boots on 24 July 1998)
#   --keys        enter, esc, space, tab, f1..f12, up, down, left, right,
#                 ctrl-c or a single character, separated by commas
#   --log         also write the log to FILE
#   --time-limit  wall-clock seconds before the run is stopped (default 300)
#   --write-protect  the floppy's write protection on (the image is not written);
#                 not on DOSBox or v86, whose floppy images are always writable
#   --memory      Bochs only: the conventional memory the BIOS reports (its
#                 word at 0040:0013, INT 12h), set after each POST
#   --bios        boot with this BIOS image instead of the emulator's own
#                 (QEMU's -bios, Bochs's romimage)
#   --verbose     the debug console whole: every event and each screen's
#                 attribute rows (the --log file always holds them, as sent)
# Exit status: when the boot file ran to its end, the test's own: the status
# of CENTRIO.EXE's last run, 0-31 when the test completed (the failed
# tests' bits: 1 CMOSRol, 2 BIOSAccept, 4 BIOSFix, 8 BIOSLeap, 16 CMOSLeap),
# 80 refused, 81 quit, 82 stopped, 83 restart failed (82 too when DOS ended
# the program at a Ctrl-C or an Abort, or when the PC restarted into a boot
# file that did not run the second part). boot.sh's
# own outcomes, none of them a test's:
#   64  a usage error
#   90  a tool it needs is missing (the emulator, gdb, socat, faketime, node)
#   91  no such image
#   92  a program waited for a key and --keys had none left
#   93  the time limit came first
#   94  the emulator ended by itself, or could not be started or driven
#   95  the boot file ended without a run of CENTRIO.EXE ending
set -euo pipefail
usage="usage: $0 IMAGE --on qemu|bochs|dosbox|v86|dosbox-x [--start \"YYYY-MM-DD HH:MM:SS\"] [--keys LIST] [--log FILE] [--time-limit SECONDS] [--write-protect] [--memory KIB] [--bios FILE] [--verbose]"
image=""
on=""
start=""
keys=""
log_out=""
limit=300
protect=""
memory=""
bios_image=""
verbose=""
while [ $# -gt 0 ]; do
  case "$1" in
    --on|--start|--keys|--log|--time-limit|--memory|--bios)
      [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; exit 64; }
      case "$1" in
        --on) on=$2 ;;
        --start) start=$2 ;;
        --keys) keys=$2 ;;
        --log) log_out=$2 ;;
        --time-limit) limit=$2 ;;
        --memory) memory=$2 ;;
        --bios) bios_image=$2 ;;
      esac
      shift 2 ;;
    --write-protect) protect=yes; shift ;;
    --verbose) verbose=yes; shift ;;
    -h|--help) sed -n '/^# Usage:/,/^set -euo pipefail/{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "$usage" >&2; exit 64 ;;
    *) [ -z "$image" ] || { echo "$usage" >&2; exit 64; }; image=$1; shift ;;
  esac
done
[ -n "$image" ] || { echo "$usage" >&2; exit 64; }
[ -f "$image" ] || { echo "$0: no image '$image' (scripts/floppy.sh writes one)" >&2; exit 91; }
case "$on" in qemu|bochs|dosbox|v86|dosbox-x) ;; *) echo "$usage" >&2; exit 64 ;; esac
[ "$on" != dosbox ] || [ -z "$protect" ] || { echo "$0: --write-protect: DOSBox cannot write-protect a floppy image" >&2; exit 64; }
[ "$on" != v86 ] && [ "$on" != dosbox-x ] || [ -z "$protect" ] || { echo "$0: --write-protect: $on cannot write-protect a floppy image" >&2; exit 64; }
[[ "$limit" =~ ^[0-9]+$ ]] || { echo "$0: --time-limit takes whole seconds" >&2; exit 64; }
if [ -n "$memory" ]; then
  [[ "$memory" =~ ^[0-9]+$ ]] && [ "$memory" -ge 64 ] && [ "$memory" -le 640 ] || { echo "$0: --memory takes 64 to 640 (KiB)" >&2; exit 64; }
  [ "$on" = bochs ] || { echo "$0: --memory needs --on bochs (QEMU's SeaBIOS reports 639 KiB, and its monitor cannot write memory)" >&2; exit 64; }
fi
if [ -n "$bios_image" ]; then
  [ "$on" != dosbox ] && [ "$on" != dosbox-x ] || { echo "$0: --bios: DOSBox's BIOS is built in; it takes no BIOS image" >&2; exit 64; }
  [ -f "$bios_image" ] || { echo "$0: --bios: no such file: $bios_image" >&2; exit 64; }
  [ -r "$bios_image" ] || { echo "$0: --bios: cannot read $bios_image" >&2; exit 64; }
  [ -s "$bios_image" ] || { echo "$0: --bios: $bios_image is empty" >&2; exit 64; }
  bios_image=$(cd "$(dirname "$bios_image")" && pwd)/$(basename "$bios_image")
fi
if [ -z "$start" ]; then
  start=$(date -u '+%Y-%m-%d %H:%M:%S')
fi
epoch=$(date -u -d "$start" +%s 2>/dev/null) || { echo "$0: --start: not a date: $start" >&2; exit 64; }
image=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")

IFS=, read -r -a key_list <<< "$keys"
for key in ${key_list[@]+"${key_list[@]}"}; do
  case "$key" in
    enter|esc|space|tab|up|down|left|right|f[1-9]|f1[0-2]|ctrl-c|?) ;;
    *) echo "$0: --keys: not a key: $key" >&2; exit 64 ;;
  esac
done

# The floppy's log lines before the run: those after them are this run's.
log_lines() {
  command -v mtype > /dev/null || return 0
  MTOOLS_SKIP_CHECK=1 mtype -i "$image" ::/CENTURIO.LOG 2>/dev/null | tr -d '\r' | grep -c . || true
}
lines_before=$(log_lines)

work=$(mktemp -d)
child=""
drain=""
cleanup() {
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  [ -z "$drain" ] || kill "$drain" 2>/dev/null || true
  [ -z "$child" ] || wait "$child" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
log="$work/debug.log"
: > "$log"

# QEMU: the key as the BIOS's keyboard interrupt leaves it in its buffer,
# scan code and character in one word, in hex.
bios_key() {
  local scan ascii c=$1
  case "$c" in
    enter) scan=0x1C ascii=13 ;; esc) scan=0x01 ascii=27 ;; space|' ') scan=0x39 ascii=32 ;; tab) scan=0x0F ascii=9 ;;
    up) scan=0x48 ascii=0 ;; down) scan=0x50 ascii=0 ;; left) scan=0x4B ascii=0 ;; right) scan=0x4D ascii=0 ;;
    f1[0-2]) scan=$((0x85 + ${c#f} - 11)) ascii=0 ;;
    f[1-9]) scan=$((0x3B + ${c#f} - 1)) ascii=0 ;;
    ctrl-c) scan=0x2E ascii=3 ;;
    *)
      local row lower
      lower=$(printf '%s' "$c" | tr '[:upper:]' '[:lower:]')
      # The main block's rows, each from its first scan code.
      for row in "0x02 1234567890-=" "0x10 qwertyuiop[]" "0x1E asdfghjkl;'\`" "0x2B \\zxcvbnm,./"; do
        local chars=${row#* } at
        at=$(awk -v s="$chars" -v c="$lower" 'BEGIN { print index(s, c) }')
        if [ "$at" -gt 0 ]; then scan=$(( ${row%% *} + at - 1 )); break; fi
      done
      [ "$c" = : ] && scan=0x27
      ascii=$(printf '%d' "'$c") ;;
  esac
  printf '%04x' $(( scan << 8 | ascii ))
}

# Bochs: its VNC server takes key events (RFB 3.3, no authentication).
rfb_keysym() {
  case "$1" in
    enter) echo $((0xFF0D)) ;; esc) echo $((0xFF1B)) ;; space) echo 32 ;; tab) echo $((0xFF09)) ;;
    left) echo $((0xFF51)) ;; up) echo $((0xFF52)) ;; right) echo $((0xFF53)) ;; down) echo $((0xFF54)) ;;
    f[0-9]*) echo $((0xFFBE + ${1#f} - 1)) ;;
    *) printf '%d' "'$1" ;;
  esac
}
rfb_key() {
  local sym
  if [ "$1" = ctrl-c ]; then
    printf '\x04\x01\x00\x00\x00\x00\xff\xe3' >&5    # Control held
    rfb_key c
    printf '\x04\x00\x00\x00\x00\x00\xff\xe3' >&5
    return
  fi
  sym=$(rfb_keysym "$1")
  local bytes
  bytes=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((sym >> 24 & 255)) $((sym >> 16 & 255)) $((sym >> 8 & 255)) $((sym & 255)))
  printf "\\x04\\x01\\x00\\x00$bytes" >&5
  sleep 0.05
  printf "\\x04\\x00\\x00\\x00$bytes" >&5
}
# The ports our Bochs listens on (another Bochs may hold 5900): from ss(8)
# by the process ids under ours; without ss, every port Bochs may take.
rfb_ports() {
  local pids="$child" more p found=""
  for _ in 1 2 3; do
    more=""
    for p in $pids; do more="$more $(pgrep -P "$p" || true)"; done
    pids="$pids $more"
  done
  command -v ss > /dev/null || { seq 5900 5949; return; }
  for p in $pids; do
    found="$found $(ss -ltnpH 2>/dev/null | grep "pid=$p," | awk '{ n = split($4, a, ":"); print a[n] }')"
  done
  echo $found | tr ' ' '\n' | sort -u
}
rfb_connect() {
  local port
  for port in $(rfb_ports); do
    # Braced: a bare exec would keep the 2>/dev/null for the rest of the script.
    { exec 5<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null || continue
    # Byte by byte: a buffered read would take what comes after.
    local version
    version=$(dd bs=1 count=12 status=none <&5)
    case "$version" in RFB\ 003.*) ;; *) exec 5>&-; continue ;; esac
    printf 'RFB 003.003\n' >&5
    dd bs=1 count=4 status=none <&5 > /dev/null    # security: none
    printf '\x01' >&5                               # shared
    dd bs=1 count=20 status=none <&5 > /dev/null   # size and pixel format
    local name_length
    name_length=$(dd bs=1 count=4 status=none <&5 | od -An -tu1 | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    dd bs=1 count="$name_length" status=none <&5 > /dev/null
    cat <&5 > /dev/null &
    drain=$!
    return 0
  done
  return 1
}

# DOSBox and v86: each key over COM1 as INT 16h gives it, the character,
# then the scan code.
serial_key() {
  local char scan i rows=(
    '1234567890-=' '!@#$%^&*()_+' 2
    'qwertyuiop[]' 'QWERTYUIOP{}' 16
    "asdfghjkl;'\`" 'ASDFGHJKL:"~' 30
    '\zxcvbnm,./' '|ZXCVBNM<>?' 43)
  case "$1" in
    enter) char=13 scan=28 ;; esc) char=27 scan=1 ;; space|' ') char=32 scan=57 ;; tab) char=9 scan=15 ;;
    ctrl-c) char=3 scan=46 ;;
    up) char=0 scan=72 ;; down) char=0 scan=80 ;; left) char=0 scan=75 ;; right) char=0 scan=77 ;;
    f1[12]) char=0 scan=$((133 + ${1#f} - 11)) ;;
    f[0-9]*) char=0 scan=$((59 + ${1#f} - 1)) ;;
    *)
      char=$(printf '%d' "'$1") scan=0
      for ((i = 0; i < ${#rows[@]}; i += 3)); do
        local at=${rows[i]%%"$1"*} shifted=${rows[i + 1]%%"$1"*}
        if [ "$at" != "${rows[i]}" ]; then scan=$((rows[i + 2] + ${#at})); break; fi
        if [ "$shifted" != "${rows[i + 1]}" ]; then scan=$((rows[i + 2] + ${#shifted})); break; fi
      done ;;
  esac
  printf "\\x$(printf %02x "$char")\\x$(printf %02x "$scan")" >&3
}

case "$on" in
  qemu)
    command -v qemu-system-i386 > /dev/null || { echo "$0: qemu-system-i386 is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    command -v gdb > /dev/null || { echo "$0: gdb is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    words=""
    for key in ${key_list[@]+"${key_list[@]}"}; do words="$words$(bios_key "$key"),"; done
    # Machine time on the instruction count, 1 us an instruction, not on the
    # host's clock: a busy host slows the run, never the machine's clock.
    # sleep=off: while the CPU halts the clock jumps to the next timer
    # (the BIOS's next tick) instead of waiting for it in real time; a key
    # wait would then run the clock on for as long as a typist on the host
    # took, so gdb stops the machine at each wait and types the key into it
    # (scripts/qemu_keys.py). The chip runs on the same clock (clock=vm).
    # Only the devices the test needs: no sound, network or window.
    qemu-system-i386 -nodefaults -no-user-config -machine pc,pcspk-audiodev=silent -audiodev none,id=silent \
      -icount shift=10,sleep=off -m 4 -vga std -display none -nic none \
      -drive "file=$image,format=raw,if=floppy${protect:+,readonly=on}" -boot a \
      -rtc "base=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%S),clock=vm" \
      -debugcon "file:$log" -global isa-debugcon.iobase=0xe9 \
      -S -gdb "unix:$work/gdb,server=on,wait=off" \
      ${bios_image:+-bios "$bios_image"} \
      > "$work/emulator.out" 2>&1 &
    child=$!
    for _ in $(seq 1 100); do [ -S "$work/gdb" ] || sleep 0.1; done
    QEMU_GDB="$work/gdb" QEMU_KEYS="$words" QEMU_KEYS_LOG="$work/keys.log" \
      gdb -batch -nx -x "$(dirname "$0")/qemu_keys.py" > "$work/gdb.out" 2>&1 &
    drain=$!
    # gdb types each key at its wait; the log only tells this loop that it did.
    send_key() { :; }
    ;;
  bochs)
    command -v bochs > /dev/null || { echo "$0: bochs is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    bios=${bios_image:-/usr/share/bochs/BIOS-bochs-latest}
    vgabios=/usr/share/vgabios/vgabios.bin
    [ -f "$bios" ] && [ -f "$vgabios" ] || { echo "$0: bochsbios or vgabios is missing (scripts/setup.sh installs them)" >&2; exit 90; }
    # The drive the image fits, as its size tells.
    case $(stat -c %s "$image") in
      1228800) drive_type=1_2 ;; 737280) drive_type=720k ;; *) drive_type=1_44 ;;
    esac
    cat > "$work/bochsrc" <<CONF
megs: 4
romimage: file=$bios
vgaromimage: file=$vgabios
floppya: $drive_type="$image", status=inserted${protect:+, write_protected=1}
boot: floppy
clock: sync=none, time0=$epoch
display_library: rfb, options="timeout=0"
port_e9_hack: enabled=1
mouse: enabled=0
# No host device: no sound (without a sound device its ALSA thread aborts),
# no network card; the display is its VNC server, which takes the keys.
sound: driver=dummy
speaker: enabled=0
log: $work/bochs.log
panic: action=fatal
CONF
    # Its debugger stops at power-on and at every reset: one "continue" each.
    # With --memory it also stops where the BIOS enters the boot sector, once
    # a boot (the breakpoint is then off until the next reset), and puts the
    # size there, as a BIOS with that much memory would have left it.
    if [ -z "$memory" ]; then
      for _ in $(seq 1 16); do echo c; done > "$work/bochs.rc"
    else
      { echo "pb 0x7c00"; echo c
        for _ in $(seq 1 16); do printf 'setpmem 0x413 2 %d\nbpd 1\nc\nbpe 1\nc\n' "$memory"; done; } > "$work/bochs.rc"
    fi
    # Its port E9h goes to its standard output, held back in a buffer unless
    # that is a terminal: a pseudo-terminal of script(1) gives it line by line.
    # Bochs reads time0 and converts the chip's registers in the host's local time: UTC here.
    TZ=UTC script -qfec "bochs -q -f '$work/bochsrc' -rc '$work/bochs.rc'" "$work/emulator.out" < /dev/null > /dev/null 2>&1 &
    child=$!
    send_key() {
      if [ -z "$drain" ]; then rfb_connect || { echo "$0: cannot reach Bochs's VNC server" >&2; return 1; }; fi
      rfb_key "$1"
    }
    ;;
  v86)
    command -v node > /dev/null || { echo "$0: node is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    emulators=$(cd "$(dirname "$0")/../emulators" && pwd)
    [ -d "$emulators/node_modules/v86" ] || { echo "$0: v86 is missing (scripts/setup.sh installs it: npm ci in emulators/)" >&2; exit 90; }
    bios=${bios_image:-/usr/share/seabios/bios.bin}
    vgabios=/usr/share/vgabios/vgabios.bin
    [ -f "$bios" ] && [ -f "$vgabios" ] || { echo "$0: seabios or vgabios is missing (scripts/setup.sh installs them)" >&2; exit 90; }
    # v86's COM1 goes to the log; the keys to COM1 through a pipe the driver
    # reads (the floppy's DOS takes keys from COM1 once greeted).
    mkfifo "$work/keys"
    exec 3<>"$work/keys"
    node "$emulators/v86_run.mjs" "$image" "$epoch" "$log" "$bios" "$vgabios" < "$work/keys" > "$work/emulator.out" 2>&1 &
    child=$!
    send_key() { serial_key "$1"; }
    ;;
  dosbox-x)
    command -v node > /dev/null || { echo "$0: node is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    emulators=$(cd "$(dirname "$0")/../emulators" && pwd)
    [ -d "$emulators/node_modules/emulators" ] || { echo "$0: DOSBox-X is missing (scripts/setup.sh installs it: npm ci in emulators/)" >&2; exit 90; }
    for tool in faketime mtype; do
      command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    done
    # DOSBox-X boots on 24 July 1998 with the host's time of day, whatever
    # the host's date: --start gives that time of day, faked.
    TZ=UTC faketime -f "@$(date -u -d "@$epoch" '+%F %T')" node "$emulators/dosboxx_run.mjs" "$image" "$keys" "${lines_before:-0}" \
      > "$work/emulator.out" 2>&1 &
    child=$!
    ;;
  dosbox)
    for tool in dosbox faketime socat; do
      command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2; exit 90; }
    done
    mkdir -p "$work/home"
    dosbox_runs=0
    dosbox_began=$(date +%s)
    # One DOSBox a power-on: RESET.COM's jump to the BIOS's restart ends
    # DOSBox ("Reboot requested"), and the next power-on is a new one on the
    # same image, its clock the start's plus the time since. Its COM1 is a
    # null modem connected to socat, which hands the DOS's output to the log
    # and the keys to the DOS; the harness's hello waits in the pipe for the
    # DOS to read at boot, led by more '@' than the receiver the DOS empties
    # first can have taken in (a 16550's FIFO).
    dosbox_start() {
      dosbox_runs=$((dosbox_runs + 1))
      [ "$dosbox_runs" -le 8 ] || { echo "$0: more than 8 power-ons on DOSBox" >&2; return 1; }
      rm -f "$work/keys"
      mkfifo "$work/keys"
      exec 3<>"$work/keys"
      printf '%s@@harness\n' "$(printf '@%.0s' $(seq 30))" >&3
      : > "$work/socat.err"
      socat -d -d TCP-LISTEN:0,bind=127.0.0.1 "PIPE:$work/keys!!OPEN:$log,append" 2> "$work/socat.err" &
      drain=$!
      local port="" i
      for i in $(seq 1 100); do
        port=$(grep -a -o 'listening on AF=2 127.0.0.1:[0-9]*' "$work/socat.err" | grep -o '[0-9]*$' || true)
        [ -z "$port" ] || break
        sleep 0.05
      done
      [ -n "$port" ] || { echo "$0: socat did not listen: $(cat "$work/socat.err")" >&2; return 1; }
      cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=normal
cycles=fixed 3000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=nullmodem server:127.0.0.1 port:$port transparent:1
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
IMGMOUNT A "$image" -t floppy
BOOT -l A
CONF
      local clock
      clock=$(date -u -d "@$((epoch + $(date +%s) - dosbox_began))" '+%F %T')
      HOME="$work/home" TZ=UTC SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        faketime -f "@$clock" dosbox -conf "$work/dosbox.conf" > "$work/dosbox.out" 2>&1 &
      # faketime runs DOSBox as its child: that is the one to follow and stop.
      child=$!
      dosbox_faketime=$child
      local dosbox_pid=""
      for i in $(seq 1 100); do
        dosbox_pid=$(pgrep -P "$child" || true)
        [ -z "$dosbox_pid" ] && kill -0 "$child" 2>/dev/null || break
        sleep 0.05
      done
      [ -z "$dosbox_pid" ] || child=$dosbox_pid
    }
    # Restarted when it ended on the DOS's restart, not otherwise.
    dosbox_restart() {
      kill -0 "$child" 2>/dev/null && return 0
      wait "$dosbox_faketime" 2>/dev/null || true
      if grep -q 'Reboot requested' "$work/dosbox.out"; then
        dosbox_start
      else
        echo "$0: DOSBox ended by itself:" >&2
        tail -5 "$work/dosbox.out" >&2
      fi
    }
    dosbox_start || exit 94
    send_key() { serial_key "$1"; }
    ;;
esac

# Bochs's debug console: its output from the first boot on, without the
# terminal's carriage returns.
debug_console() {
  [ -f "$work/emulator.out" ] || return 0
  LC_ALL=C sed -n -e 's/\r$//' -e '/^@@boot/,$p' "$work/emulator.out" | grep -a -v -E '^(Script done|\(0\)|Next at t=|<bochs:)' > "$log" || true
}

# Follow the log: a key at each wait while keys are left. How the run ended:
# prompt (the boot file ended and DOS waits at its prompt with no keys left),
# keys (a program waited for a key with none left), limit, emulator.
ended=limit
next_key=0
seen=0
last_event=""
deadline=$((SECONDS + limit))
# DOSBox-X: no console to follow; its driver types the keys and ends when
# the floppy's log has the test's line (3: not in time).
if [ "$on" = dosbox-x ]; then
  while kill -0 "$child" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  if ! kill -0 "$child" 2>/dev/null; then
    driver=0
    wait "$child" 2>/dev/null || driver=$?
    # Its back end may crash as it is taken down: after the test's line that
    # is the end of a run, not a failure.
    case $driver in
      0) ended=prompt ;;
      3) ended=limit ;;
      *) if [ "$(log_lines)" -gt "${lines_before:-0}" ]; then ended=prompt; else ended=emulator; fi ;;
    esac
  fi
fi
while [ "$on" != dosbox-x ] && [ $SECONDS -lt $deadline ]; do
  if [ "$on" = dosbox ]; then dosbox_restart || { ended=emulator; break; }; fi
  if ! kill -0 "$child" 2>/dev/null; then ended=emulator; break; fi
  [ "$on" = qemu ] || [ "$on" = v86 ] || debug_console
  mapfile -t events < <(grep -a '^@@[a-z]' "$log" || true)
  while [ $seen -lt ${#events[@]} ]; do
    event=${events[$seen]}
    seen=$((seen + 1))
    case "$event" in
      @@key-wait*)
        if [ $next_key -lt ${#key_list[@]} ]; then
          send_key "${key_list[$next_key]}" || { ended=emulator; break 2; }
          next_key=$((next_key + 1))
        elif [ "$last_event" = prompt ]; then
          ended=prompt
          break 2
        else
          ended=keys
          break 2
        fi ;;
      @@prompt*) last_event=prompt ;;
      @@screen*) ;;
      *) last_event=other ;;
    esac
  done
  sleep 0.1
done
kill "$child" 2>/dev/null || true
wait "$child" 2>/dev/null || true
[ "$on" = qemu ] || [ "$on" = v86 ] || [ "$on" = dosbox-x ] || debug_console
[ -z "$log_out" ] || cp "$log" "$log_out"

# The debug console for a person: code page 437 as UTF-8, control
# characters as blanks (none of the PC's bytes reaches the terminal as a
# control sequence), each screen under a heading with its empty rows at the
# bottom left out; the attribute rows and the key waits' tick counts only
# with --verbose, which shows every line as it came.
LC_ALL=C awk -v verbose="$verbose" '
  function flush_blank() { while (blank > 0) { print ""; blank-- } }
  /^@@\|/ && !verbose {
    row = substr($0, 4); sub(/ +$/, "", row)
    if (row == "") { blank++; next }
    flush_blank(); print "  " row; next
  }
  verbose { print; next }
  /^@@#/ || /^@@key-(wait|taken)/ { next }
  { blank = 0 }
  /^@@screen/ { print "--- screen " ++screens " ---"; next }
  { print }
' "$log" | tr -d '\r\000' | tr '\001-\010\013-\037' ' ' | iconv -f CP437 -t UTF-8 | sed 's/\x7f/\xe2\x8c\x82/g'
# The floppy's own record of each test.
log_line=""
log_note=""
if ! command -v mtype > /dev/null; then
  log_note="mtools is missing: the floppy's CENTURIO.LOG is not shown"
elif MTOOLS_SKIP_CHECK=1 mdir -i "$image" ::/CENTURIO.LOG > /dev/null 2>&1; then
  echo "--- A:\CENTURIO.LOG ---"
  MTOOLS_SKIP_CHECK=1 mtype -i "$image" ::/CENTURIO.LOG | tr -d '\r\000' | tr '\001-\010\013-\037' ' ' | iconv -f CP437 -t UTF-8
  [ "$(log_lines)" -le "${lines_before:-0}" ] ||
    log_line=$(MTOOLS_SKIP_CHECK=1 mtype -i "$image" ::/CENTURIO.LOG | tr -d '\r' | grep . | tail -n 1 | LC_ALL=C tr -c '\040-\176\n' '?')
else
  log_note="the floppy has no CENTURIO.LOG"
fi

# The test's run: CENTRIO.EXE's last, and how it ended (its status, DOS's
# end of it at a Ctrl-C or an Abort, or the restart it asked for), the boots
# and the clocks last reported.
read -r ran test_status ended_by restarted boots clock <<< "$(LC_ALL=C awk '
  { sub(/\r$/, "") }
  /^@@boot/ { boots++ }
  /^@@clock / { clock = substr($0, 9); gsub(/ /, "_", clock) }
  toupper($0) ~ /^@@RUN ([A-Z]:)?(\\)?CENTRIO(\.EXE)?( |$)/ { ran = 1; inside = 1; status = "-"; by = "-"; restarted = 0; next }
  inside && /^@@run / { if (toupper($0) ~ /RESET\.COM/) restarted = 1; inside = 0; next }
  inside && /^@@exit / { status = $2; by = ($3 == "" ? "-" : $3); inside = 0 }
  END { printf "%d %s %s %d %d %s\n", ran, (status == "" ? "-" : status), (by == "" ? "-" : by), restarted, boots, (clock == "" ? "-" : clock) }
' "$log")"
clock=${clock//_/ }
# An emulator that ended by itself once the boot file had ended after the
# test's last run (v86's Node may go down at the end) ended after the
# results: the run's end, said so, not a failure.
if [ "$ended" = emulator ] && [[ "$test_status" =~ ^[0-9]+$ ]] &&
  [ "$(grep -a -E '^@@(run|exit|prompt)' "$log" | tail -n 1 | tr -d '\r')" = "@@prompt" ]; then
  ended=prompt
  echo "boot.sh: $on ended by itself after the boot file had ended: the run is complete" >&2
fi
# DOSBox-X's run is known from the floppy's log alone: the test's line and
# its status; the boots its driver counted.
if [ "$on" = dosbox-x ]; then
  boots=$(sed -n 's/^boots //p' "$work/emulator.out" | tail -n 1)
  boots=${boots:-0}
  if [ -n "$log_line" ]; then
    ran=1
    test_status=$(sed -n 's/.*  status *\([0-9]*\)  .*/\1/p' <<< "$log_line")
    test_status=${test_status:--}
  fi
fi
failed_names() {
  local bits=$1 names="" bit name
  for bit in "1 CMOSRol" "2 BIOSAccept" "4 BIOSFix" "8 BIOSLeap" "16 CMOSLeap"; do
    name=${bit#* }
    (( bits & ${bit%% *} )) && names+="${names:+, }$name"
  done
  echo "$names"
}
# The test's verdict when the boot file ran to its end; boot.sh's own when not.
case $ended in
  prompt)
    if [ "$ended_by" != - ]; then
      # Its status then is DOS's, not the program's: never a pass.
      status=82
      verdict="stopped: status 82, DOS ended CENTRIO.EXE ($([ "$ended_by" = break ] && echo "Ctrl-C" || echo "Abort at a disk error"))"
    elif [[ "$test_status" =~ ^[0-9]+$ ]]; then
      status=$test_status
      case $status in
        80) verdict="refused: status 80, the test did not run" ;;
        81) verdict="quit: status 81, Esc at the welcome screen: nothing was tested" ;;
        82) verdict="stopped: status 82, the test stopped before its results" ;;
        83) verdict="restart failed: status 83, the first part could not restart the PC" ;;
        *)
          if [ "$status" -le 31 ]; then
            names=$(failed_names "$status")
            verdict="completed: status $status, ${names:+failed $names}"
            [ -n "$names" ] || verdict+="every test passed"
          else
            verdict="ended: status $status, not a status of the test (CENTRIO.EXE's own)"
          fi ;;
      esac
    elif [ "$ran" = 1 ] && [ "$restarted" = 1 ]; then
      status=82
      verdict="stopped: status 82, the PC restarted but the boot file did not run the second part"
    else
      status=95
      verdict="no test: status 95, the boot file ended without a run of CENTRIO.EXE ending"
    fi ;;
  keys) status=92; verdict="out of keys: status 92, a program waited for a key and --keys had none left" ;;
  limit) status=93; verdict="timed out: status 93, stopped at the time limit of $limit s" ;;
  emulator)
    status=94
    verdict="emulator ended: status 94, $on ended by itself"
    [ ! -s "$work/emulator.out" ] || verdict+=" ($(tail -n 1 "$work/emulator.out" | tr -d '\r' | LC_ALL=C tr -c '\040-\176\n' '?' | cut -c1-120))" ;;
esac
if [ "$ended" != prompt ] && [ "$ran" = 1 ]; then
  if [[ "$test_status" =~ ^[0-9]+$ ]]; then verdict+=" (CENTRIO.EXE's last run had ended with status $test_status)"
  else verdict+=" (CENTRIO.EXE had not ended)"; fi
fi
verdict+="; on $on, $boots boot$([ "$boots" = 1 ] || echo s), $SECONDS s"
[ "$clock" = - ] || verdict+="; the DOS clock last read ${clock/ chip /, the chip }"
[ -z "$log_line" ] || verdict+="; the floppy's log: $log_line"
[ -z "$log_note" ] || verdict+="; $log_note"
echo "boot.sh: $verdict" >&2
exit "$status"
