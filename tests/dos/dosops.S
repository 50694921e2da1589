// SPDX-License-Identifier: MIT
// DOSOPS.COM STEPS: DOS's file calls and a wait, a letter a step, in the
// order of its command tail:
//   N  appends a line to NEW.LOG, creating the file when there is none
//   A  appends 40 bytes to LOG.TXT, which must be there
//   R  renames OLD.TXT to REN.TXT
//   D  deletes DEL.TXT
//   W  waits 40 BIOS ticks (about 2.2 s) of the count at 0040:006C
// Exit code 0, or the place (from 1) of the step that failed.
    .code16
    .text
start:
    jmp main

#define AT(label) (label - start + 0x100)

new_name:
    .asciz "NEW.LOG"
log_name:
    .asciz "LOG.TXT"
old_name:
    .asciz "OLD.TXT"
ren_name:
    .asciz "REN.TXT"
del_name:
    .asciz "DEL.TXT"
line:
    .ascii "new line\r\n"
line_end:
block:
    .ascii "0123456789abcdefghijklmnopqrstuvwxyzABCD"
block_end:

// CX bytes at SI to the end of the file named at DX; AL nonzero: the file
// is created when it is not there. Carry set when a call failed.
append:
    push %cx
    push %ax
    mov $0x3D02, %ax
    int $0x21
    pop %cx                       // CL: whether to create
    jnc opened
    test %cl, %cl
    stc
    jz appended
    mov $0x3C00, %ax
    xor %cx, %cx
    int $0x21
    jc appended
opened:
    mov %ax, %bx
    mov $0x4202, %ax
    xor %cx, %cx
    xor %dx, %dx
    int $0x21
    jc appended
    pop %cx
    push %cx
    mov %si, %dx
    mov $0x40, %ah
    int $0x21
    jc appended
    pop %cx
    push %cx
    cmp %cx, %ax
    stc
    jne appended
    mov $0x3E, %ah
    int $0x21
appended:
    pop %cx
    ret

// 40 changes of the tick count; the count's own wrap at midnight is one too.
wait_ticks:
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov $40, %cx
    mov 0x6C, %dx
tick:
    mov 0x6C, %ax
    cmp %ax, %dx
    je tick
    mov %ax, %dx
    loop tick
    pop %ds
    clc
    ret

main:
    mov $0x81, %si
    xor %bp, %bp
next:
    lodsb
    cmp $0x0D, %al
    je done
    cmp $' ', %al
    je next
    inc %bp
    push %si
    cmp $'N', %al
    je step_new
    cmp $'A', %al
    je step_append
    cmp $'R', %al
    je step_rename
    cmp $'D', %al
    je step_delete
    cmp $'W', %al
    je step_wait
    stc
    jmp stepped
step_new:
    mov $AT(new_name), %dx
    mov $AT(line), %si
    mov $line_end - line, %cx
    mov $1, %al
    call append
    jmp stepped
step_append:
    mov $AT(log_name), %dx
    mov $AT(block), %si
    mov $block_end - block, %cx
    xor %al, %al
    call append
    jmp stepped
step_rename:
    mov $AT(old_name), %dx
    mov $AT(ren_name), %di
    mov $0x5600, %ax
    int $0x21
    jmp stepped
step_delete:
    mov $AT(del_name), %dx
    mov $0x4100, %ax
    int $0x21
    jmp stepped
step_wait:
    call wait_ticks
stepped:
    pop %si
    jnc next
    mov %bp, %ax
    mov $0x4C, %ah
    int $0x21
done:
    mov $0x4C00, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
