# SPDX-License-Identifier: MIT
# gdb's script for scripts/boot.sh: types keys into QEMU at the waits of the
# floppy's DOS while the machine stands still, so a wait costs no machine time
# whatever the host is doing. A wait is the BIOS's read-key call (INT 16h
# AH 00h or 10h, at its fixed entry F000:E82E) with the keyboard buffer empty;
# the key goes into the BIOS's buffer as its keyboard interrupt would put it
# (QEMU drops input events while the machine is stopped). Each wait is
# written to the log, "wait N" and whether a key was typed.
# Environment: QEMU_GDB (the gdb socket), QEMU_KEYS (BIOS key words in hex,
# comma-separated), QEMU_KEYS_LOG (the log).
import os

import gdb

ENTRY = 0xFE82E
keys = [int(k, 16) for k in os.environ["QEMU_KEYS"].split(",") if k]
log = open(os.environ["QEMU_KEYS_LOG"], "a", buffering=1)
memory = gdb.selected_inferior


def word(address):
    return int.from_bytes(memory().read_memory(address, 2).tobytes(), "little")


def put_word(address, value):
    memory().write_memory(address, (value & 0xFFFF).to_bytes(2, "little"))


def register(name):
    return int(gdb.parse_and_eval("$" + name)) & 0xFFFFFFFF


def type_key(key):
    tail = word(0x41C)
    put_word(0x400 + tail, key)
    tail += 2
    if tail >= word(0x482):
        tail = word(0x480)
    put_word(0x41C, tail)


gdb.execute("set pagination off")
gdb.execute("target remote " + os.environ["QEMU_GDB"])
# In real mode QEMU reports IP as the PC but places breakpoints by linear
# address, so gdb does not know the stop as its own: it steps past by hand.
gdb.execute("break *%#x" % ENTRY)
waits = 0
while True:
    try:
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break  # QEMU ended
    if register("cs") != 0xF000 or register("eip") & 0xFFFF != ENTRY & 0xFFFF:
        continue
    if (register("eax") >> 8) & 0xEF == 0 and word(0x41A) == word(0x41C):
        waits += 1
        if waits <= len(keys):
            type_key(keys[waits - 1])
        log.write("wait %d %s\n" % (waits, "typed" if waits <= len(keys) else "none left"))
    gdb.execute("disable")
    gdb.execute("stepi", to_string=True)
    gdb.execute("enable")
