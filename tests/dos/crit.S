// SPDX-License-Identifier: MIT
// CRIT.COM W|C: a program with no handlers of its own, for DOS's defaults.
// W creates A:\CRIT.TXT (on a write-protected disk: a critical error, DOS's
// own INT 24h asks) and ends with 0, or with the error code if the create
// failed. C reads a key with Ctrl-C checked (01h) and ends with its code; a
// Ctrl-C there ends the program through DOS's own INT 23h.
    .code16
    .text
start:
#define AT(label) (label - start + 0x100)
    mov $0x81, %si
skip:
    lodsb
    cmp $' ', %al
    je skip
    cmp $'C', %al
    je console
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $AT(name), %dx
    int $0x21
    jc done
    mov %ax, %bx
    mov $0x3E, %ah
    int $0x21
    xor %al, %al
    jmp done
console:
    mov $0x01, %ah
    int $0x21
done:
    mov $0x4C, %ah
    int $0x21
name:
    .asciz "A:\\CRIT.TXT"

    .section .note.GNU-stack, "", @progbits
