// SPDX-License-Identifier: MIT
// SCRDUMP.COM NAME: writes the 80x25 text screen (B800:0000, or B000:0000 in mode 7, 4000 bytes of
// character and attribute) to the file NAME, so a run in an emulator can be
// checked afterwards. Exit code 0, or 1 when the file cannot be written.
    .code16
    .text
start:
    mov $0x81, %si
skip_blanks:
    lodsb
    cmp $' ', %al
    je skip_blanks
    lea -1(%si), %dx              // the name starts here
find_end:
    cmp $' ', %al
    jbe name_end
    lodsb
    jmp find_end
name_end:
    movb $0, -1(%si)
    mov $0x3C00, %ax
    xor %cx, %cx
    int $0x21
    jc failed
    mov %ax, %bx
    push %ds
    mov $0x40, %ax                // mode 7 (the BIOS data area says): B000
    mov %ax, %ds
    mov $0xB800, %ax
    cmpb $7, 0x49
    jne 1f
    mov $0xB000, %ax
1:
    mov %ax, %ds
    xor %dx, %dx
    mov $4000, %cx
    mov $0x4000, %ax
    int $0x21
    pop %ds
    jc failed
    cmp $4000, %ax
    jne failed
    mov $0x3E00, %ax
    int $0x21
    jc failed
    mov $0x4C00, %ax
    int $0x21
failed:
    mov $0x4C01, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
