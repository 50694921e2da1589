// SPDX-License-Identifier: MIT
// CLOCKS.COM NAME: writes both clocks of the PC to the file NAME, DOS's as
// INT 21h functions 2Ah and 2Ch give it and the clock chip's as its
// registers hold it (century from 32h, BCD as it is):
//   DOS  YYYY-MM-DD HH:MM:SS.hh
//   CMOS YYYY-MM-DD HH:MM:SS
// each line ending in CR LF. Exit code 0, or 1 when the file cannot be written.
    .code16
    .text
start:
    jmp main

#define AT(label) (label - start + 0x100)

text:
    .ascii "DOS  YYYY-MM-DD HH:MM:SS.hh\r\n"
chip_text:
    .ascii "CMOS YYYY-MM-DD HH:MM:SS\r\n"
text_end:
// The chip's registers in the order they are shown.
chip_registers:
    .byte 0x32, 0x09, 0x08, 0x07, 0x04, 0x02, 0x00
    .byte 0xFF

// Two decimal digits of AL (0 to 99) at DI, and past the separator after them.
put2:
    aam
    xchg %al, %ah
    add $0x3030, %ax
    stosw
    inc %di
    ret

main:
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
    push %dx

    mov $0x2A00, %ax
    int $0x21
    mov $AT(text) + 5, %di
    push %dx
    mov %cx, %ax
    mov $100, %bl
    div %bl                       // AL the century, AH the year in it
    push %ax
    call put2
    dec %di
    pop %ax
    mov %ah, %al
    call put2
    pop %dx
    mov %dh, %al
    call put2
    mov %dl, %al
    call put2
    mov $0x2C00, %ax
    int $0x21
    mov %ch, %al
    call put2
    mov %cl, %al
    call put2
    mov %dh, %al
    call put2
    mov %dl, %al
    call put2

    // Each register's two BCD digits; the century runs straight into the year.
    mov $AT(chip_text) + 5, %di
    mov $AT(chip_registers), %si
next_register:
    lodsb
    cmp $0xFF, %al
    je chip_done
    out %al, $0x70
    in $0x71, %al
    mov %al, %ah
    shr $4, %al
    and $0x0F, %ah
    add $0x3030, %ax
    stosw
    cmp $AT(chip_text) + 7, %di
    je next_register
    inc %di
    jmp next_register
chip_done:

    pop %dx
    mov $0x3C00, %ax
    xor %cx, %cx
    int $0x21
    jc failed
    mov %ax, %bx
    mov $0x4000, %ax
    mov $text_end - text, %cx
    mov $AT(text), %dx
    int $0x21
    jc failed
    mov $0x3E00, %ax
    int $0x21
    mov $0x4C00, %ax
    int $0x21
failed:
    mov $0x4C01, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
