// SPDX-License-Identifier: MIT
// RESET.COM: restarts the PC. The keyboard controller pulses the reset line
// on command FEh once its input buffer is empty; where that does nothing,
// the jump to the processor's reset address does a warm start. A controller
// takes milliseconds to act, and a jump before it has lands in a BIOS's
// warm start that then hangs, so the jump waits three ticks of the BIOS
// clock first (110-165 ms on any processor). A clock that stands still, or
// a controller that never empties its buffer, only bounds the wait: each
// I/O read takes about a microsecond on the bus, however fast the processor.
    .code16
    .text
    sti
    xor %cx, %cx
wait_controller:
    inb $0x64, %al
    testb $0x02, %al
    loopnz wait_controller
    movb $0xFE, %al
    outb %al, $0x64
    mov $0x40, %ax
    mov %ax, %es
    mov $3, %bl
next_tick:
    mov %es:0x6C, %dx
    xor %cx, %cx
same_tick:
    inb $0x61, %al
    cmp %es:0x6C, %dx
    loope same_tick
    dec %bl
    jnz next_tick
    ljmp $0xFFFF, $0x0000

    .section .note.GNU-stack, "", @progbits
