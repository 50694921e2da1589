// SPDX-License-Identifier: MIT
// ATBIOS.COM: asks the BIOS's INT 15h what a DOS program may ask it, and
// watches the keyboard from a program's own INT 09h and INT 1Bh handlers
// while it reads keys through INT 16h up to Enter. Each answer is a line on
// port E9h (the emulators' debug console), in hex:
//   atbios c0 CF AH TABLE    the configuration table's ten bytes at ES:BX
//   atbios 88 CF AX          extended memory in KiB
//   atbios 4f CF AL          the keyboard intercept, asked with the carry set
//   atbios 85 CF AH          SysReq
//   atbios 86 CF AH TICKS    a wait of half a second, in BIOS ticks
//   atbios spin TICKS        BIOS ticks over about two million instructions of its own
//   atbios 24 CF AH          a function this BIOS does not have
//   atbios 05 0 AL           a 'z' put in the keyboard buffer through INT 16h 05h
//   atbios keys N irq1 N scan SS break N   (N: counts; SS: the first key's byte on port 60h)
    .code16
    .text
start:
#define AT(label) (label - start + 0x100)
    mov $0xC0, %ah
    int $0x15
    setc %dl
    mov %ah, %dh
    mov $AT(text_c0), %si
    call answer
    mov $10, %cx
1:  mov %es:(%bx), %al
    call hex
    inc %bx
    loop 1b
    call newline
    push %cs
    pop %es

    mov $0x88, %ah
    int $0x15
    setc %dl
    mov %ax, %bx
    mov $AT(text_88), %si
    call text
    call flag
    mov %bh, %al
    call hex
    mov %bl, %al
    call hex
    call newline

    mov $0x4F1C, %ax
    stc
    int $0x15
    setc %dl
    mov %al, %dh
    mov $AT(text_4f), %si
    call answer
    call newline

    mov $0x8500, %ax
    int $0x15
    setc %dl
    mov %ah, %dh
    mov $AT(text_85), %si
    call answer
    call newline

    // Half a second: 07A120h microseconds.
    push %ds
    xor %ax, %ax
    mov %ax, %ds
    mov 0x46C, %di
    pop %ds
    mov $0x86, %ah
    mov $0x0007, %cx
    mov $0xA120, %dx
    int $0x15
    setc %dl
    mov %ah, %dh
    push %ds
    xor %ax, %ax
    mov %ax, %ds
    mov 0x46C, %ax
    pop %ds
    sub %di, %ax
    mov %ax, %di
    mov $AT(text_86), %si
    call answer
    mov %di, %ax
    call hex
    call newline

    // About two million instructions, forty-one a turn.
    push %ds
    xor %ax, %ax
    mov %ax, %ds
    mov 0x46C, %di
    pop %ds
    mov $50000, %cx
1:
    .rept 40
    inc %ax
    .endr
    loop 1b
    push %ds
    xor %ax, %ax
    mov %ax, %ds
    mov 0x46C, %ax
    pop %ds
    sub %di, %ax
    mov %ax, %di
    mov $AT(text_spin), %si
    call text
    mov %di, %ax
    call hex
    call newline

    mov $0x2400, %ax
    int $0x15
    setc %dl
    mov %ah, %dh
    mov $AT(text_24), %si
    call answer
    call newline

    // The keyboard's vectors taken, the old INT 09h chained to.
    mov $0x3509, %ax
    int $0x21
    mov %bx, AT(old09)
    mov %es, AT(old09) + 2
    mov $0x351B, %ax
    int $0x21
    mov %bx, AT(old1b)
    mov %es, AT(old1b) + 2
    mov $0x2509, %ax
    mov $AT(irq1), %dx
    int $0x21
    mov $0x251B, %ax
    mov $AT(on_break), %dx
    int $0x21
    // A key put in the buffer by the program itself comes first.
    mov $0x05, %ah
    mov $0x2C7A, %cx
    int $0x16
    mov %al, %dh
    xor %dl, %dl
    mov $AT(text_05), %si
    call answer
    call newline
    xor %bp, %bp
keys:
    xor %ah, %ah
    int $0x16
    inc %bp
    cmp $0x0D, %al
    jne keys

    push %ds
    lds AT(old09), %dx
    mov $0x2509, %ax
    int $0x21
    pop %ds
    push %ds
    lds AT(old1b), %dx
    mov $0x251B, %ax
    int $0x21
    pop %ds
    mov $AT(text_keys), %si
    call text
    mov %bp, %ax
    call hex
    mov $AT(text_irq1), %si
    call text
    mov AT(irq1_count), %al
    call hex
    mov $AT(text_scan), %si
    call text
    mov AT(first_scan), %al
    call hex
    mov $AT(text_break), %si
    call text
    mov AT(break_count), %al
    call hex
    call newline
    mov $0x4C00, %ax
    int $0x21

irq1:
    incb %cs:AT(irq1_count)
    push %ax
    in $0x60, %al
    cmpb $0, %cs:AT(first_scan)
    jne 1f
    mov %al, %cs:AT(first_scan)
1:  pop %ax
    ljmp *%cs:AT(old09)
on_break:
    incb %cs:AT(break_count)
    iret

// SI's text, then the carry from DL and the byte in DH.
answer:
    call text
    call flag
    mov %dh, %al
    call hex
    ret
flag:
    mov %dl, %al
    add $'0', %al
    out %al, $0xE9
    mov $' ', %al
    out %al, $0xE9
    ret
text:
    lodsb
    test %al, %al
    jz 1f
    out %al, $0xE9
    jmp text
1:  ret
hex:
    push %ax
    shr $4, %al
    call digit
    pop %ax
    push %ax
    call digit
    mov $' ', %al
    out %al, $0xE9
    pop %ax
    ret
digit:
    and $0x0F, %al
    add $'0', %al
    cmp $'9', %al
    jbe 1f
    add $('a' - '0' - 10), %al
1:  out %al, $0xE9
    ret
newline:
    mov $'\n', %al
    out %al, $0xE9
    ret

text_c0: .asciz "atbios c0 "
text_88: .asciz "atbios 88 "
text_4f: .asciz "atbios 4f "
text_85: .asciz "atbios 85 "
text_86: .asciz "atbios 86 "
text_24: .asciz "atbios 24 "
text_spin: .asciz "atbios spin "
text_05: .asciz "atbios 05 "
text_keys: .asciz "atbios keys "
text_irq1: .asciz "irq1 "
text_scan: .asciz "scan "
text_break: .asciz "break "
old09: .word 0, 0
old1b: .word 0, 0
irq1_count: .byte 0
first_scan: .byte 0
break_count: .byte 0

    .section .note.GNU-stack, "", @progbits
