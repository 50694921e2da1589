// SPDX-License-Identifier: MIT
// TSCPROBE.COM: the processor's time-stamp counter and the BIOS tick count,
// one line "TSC=hhhhhhhhhhhhhhhh TICKS=hhhhhhhh", for scripts/measure_emulators.sh,
// which times a run by the emulator's own machine clock (QEMU's -icount counts
// it in nanoseconds, Bochs in instructions since the last reset). Needs a
// processor with RDTSC. Built with THEN_RESET it restarts the PC afterwards.
// Built with VIDEO_CALLS (TSCVIDEO.COM) it writes a line, then asks the
// video BIOS for the cursor and puts it back there VIDEO_CALLS times, as a
// program that draws its screen by cursor and memory does, then a second
// line: the calls' cost is the two lines apart.
    .code16
    .text
start:
    call stamp
#ifdef VIDEO_CALLS
    mov $VIDEO_CALLS, %si
1:  mov $0x03, %ah
    xor %bh, %bh
    int $0x10
    mov $0x02, %ah
    xor %bh, %bh
    int $0x10
    dec %si
    jnz 1b
    call stamp
#endif
#ifdef THEN_RESET
    // TSCRESET.COM: the line, then RESET.COM's own restart, so that a
    // harness times the restart's POST from its start.
#include "../../SOURCE/platform/dos/reset.S"
    .text
#else
    mov $0x4c00, %ax
    int $0x21
#endif
stamp:
    cli
    // rdtsc, which the build's i386 assembler does not take.
    .byte 0x0f, 0x31
    mov %edx, %esi
    mov %eax, %edi
    push %es
    xor %ax, %ax
    mov %ax, %es
    mov %es:0x46c, %ebp
    pop %es
    sti
    mov $(text - start + 0x100), %dx
    mov $9, %ah
    int $0x21
    mov %esi, %eax
    call hex32
    mov %edi, %eax
    call hex32
    mov $(text2 - start + 0x100), %dx
    mov $9, %ah
    int $0x21
    mov %ebp, %eax
    call hex32
    mov $(crlf - start + 0x100), %dx
    mov $9, %ah
    int $0x21
    ret
hex32:
    mov $8, %cx
1:  rol $4, %eax
    push %eax
    and $0x0F, %al
    add $'0', %al
    cmp $'9', %al
    jbe 2f
    add $7, %al
2:  mov %al, %dl
    mov $2, %ah
    int $0x21
    pop %eax
    loop 1b
    ret
text: .ascii "TSC=$"
text2: .ascii " TICKS=$"
crlf: .ascii "\r\n$"
