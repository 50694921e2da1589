// RESET.COM: restarts the PC. The keyboard controller pulses the reset line
// on command FEh once its input buffer is empty; where that does nothing,
// the jump to the processor's reset address does a warm start.
    .code16
    .text
wait_controller:
    inb $0x64, %al
    testb $0x02, %al
    jnz wait_controller
    movb $0xFE, %al
    outb %al, $0x64
    ljmp $0xFFFF, $0x0000

    .section .note.GNU-stack, "", @progbits
