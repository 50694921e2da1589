// SPDX-License-Identifier: MIT
// KEYS.COM TEXT: puts keystrokes into the BIOS keyboard buffer for the next
// program to read, one for each character of TEXT; ^X stands for Ctrl-X, so
// ^M is Enter and ^[ is Esc. Blanks only separate.
    .code16
    .text
    mov $0x81, %si
next:
    lodsb
    cmp $'\r', %al
    je done
    cmp $' ', %al
    je next
    cmp $'^', %al
    jne store
    lodsb
    and $0x1F, %al
store:
    mov %al, %cl
    xor %ch, %ch
    mov $0x05, %ah
    int $0x16
    jmp next
done:
    mov $0x4C00, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
