// SPDX-License-Identifier: MIT
// KEYSNAP.COM PREFIX: stays resident and, each time a program reads a key
// through INT 21h function 07h or 08h, writes the 80x25 text screen
// (B800:0000, or B000:0000 in mode 7, 4000 bytes of character and attribute) to PREFIX001.SCR,
// PREFIX002.SCR, ... before the key is read: one screen per key waited for,
// as centurio-pc's --screens takes them. PREFIX is a drive and path with up
// to five characters of file name, for example C:\TWO.
    .code16
    .text
start:
    jmp install

// Offsets in the program's segment, where a .COM file is loaded at 100h.
#define AT(label) (label - start + 0x100)

old_vector:
    .word 0, 0
digits:
    .word 0                       // where the number's three digits are in name
name:
    .space 80

hook:
    cmp $0x07, %ah
    je snap
    cmp $0x08, %ah
    je snap
chain:
    ljmp *%cs:AT(old_vector)
snap:
    push %ax
    push %bx
    push %cx
    push %dx
    push %si
    push %ds
    push %cs
    pop %ds
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $AT(name), %dx
    int $0x21
    jc count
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
    mov $0x3E00, %ax
    int $0x21
count:
    mov AT(digits), %si           // counts on from the last digit; 999 wraps to 000
    add $2, %si
    mov $3, %cx
next_digit:
    incb (%si)
    cmpb $'9', (%si)
    jbe counted
    movb $'0', (%si)
    dec %si
    loop next_digit
counted:
    pop %ds
    pop %si
    pop %dx
    pop %cx
    pop %bx
    pop %ax
    jmp chain
resident_end:

install:
    mov $0x81, %si
    mov $AT(name), %di
skip_blanks:
    lodsb
    cmp $' ', %al
    je skip_blanks
copy_prefix:
    cmp $' ', %al
    jbe prefix_done
    cmp $AT(name) + 64, %di
    jae prefix_done
    stosb
    lodsb
    jmp copy_prefix
prefix_done:
    mov %di, AT(digits)
    mov $AT(suffix), %si
    mov $suffix_end - suffix, %cx
    rep movsb
    mov $0x3521, %ax
    int $0x21
    mov %bx, AT(old_vector)
    mov %es, AT(old_vector) + 2
    mov $0x2521, %ax
    mov $AT(hook), %dx
    int $0x21
    mov $0x3100, %ax
    mov $(AT(resident_end) + 15) / 16, %dx
    int $0x21
suffix:
    .ascii "001.SCR\0"
suffix_end:

    .section .note.GNU-stack, "", @progbits
