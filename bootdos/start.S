// SPDX-License-Identifier: MIT
// CENTDOS.SYS's entry, its interrupt entries and the switches between the
// kernel and a program. The boot sector enters at 0070:0000 with DL the boot
// drive; from then on CS, DS, ES and SS are the kernel's segment whenever
// kernel code runs, and ESP's upper half is clear.
    .code16

    .section .text.entry, "ax", @progbits
    .globl _start
_start:
    cli
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    movl $__stack_top, %esp
    cld
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb
    movl $__stack_top, kstack_top
    mov %ds, kernel_segment
    sti
    movzbl %dl, %eax
    calll kernel_main             // never returns

// INT 21h. The caller's SS:ESP and registers go onto the kernel stack as a
// Frame (kernel.h); the dispatcher may change them; they go back on return.
// A program that EXEC runs gets the stack below its parent's frames, so
// calls nest.
    .section .text.int21, "ax", @progbits
    .globl int21_entry
int21_entry:
    mov %ss, %cs:entry_ss
    movl %esp, %cs:entry_esp
    mov %cs:kernel_segment, %ss
    movl %cs:kstack_top, %esp
    pushw %cs:entry_ss
    pushl %cs:entry_esp
    push %ds
    push %es
    pushal
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    sti
    cld
    movl %esp, %eax
    calll int21_dispatch
    cli
    popal
    pop %es
    pop %ds
    lssl (%esp), %esp
    iret

// INT 20h: end the program, status 0.
    .globl int20_entry
int20_entry:
    mov $0x4C00, %ax
    jmp int21_entry

// INT 0Dh is both the processor's general-protection fault (in real mode:
// an access past the 64 KiB end of a segment) and IRQ 5. With IRQ 5 not in
// service at the interrupt controller it is the fault: the program is ended
// through INT 21h function FEh, which tells the debug console where.
    .globl int0d_entry
int0d_entry:
    push %ax
    mov $0x0B, %al
    out %al, $0x20
    in $0x20, %al
    test $0x20, %al
    pop %ax
    jnz 1f
    mov $0xFE00, %ax
    jmp int21_entry
1:  ljmp *%cs:old_int0d

// INT 22h's vector names the place a program returns to; EXEC returns by the
// kernel stack instead, so nothing jumps here.
    .globl int22_entry
int22_entry:
    hlt
    jmp int22_entry

// The default Ctrl-C handler: a far return with the carry set ends the program.
    .globl int23_entry
int23_entry:
    stc
    lret

// The default critical-error handler is the kernel's own question; this
// entry only answers "fail" to a program that calls the vector itself.
    .globl int24_entry
int24_entry:
    mov $3, %al
    iret

// uint16_t call_vector(uint32_t vector, uint16_t ax, uint16_t di): calls a
// handler of INT 23h or 24h as DOS calls it; call_carry gets the carry it
// returned with. The handler may call INT 21h: its frames go below ours.
    .section .text.call_vector, "ax", @progbits
    .globl call_vector
call_vector:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    pushl kstack_top
    movl %eax, far_target
    leal -64(%esp), %ebx
    movl %ebx, kstack_top
    movl %esp, saved_call_esp
    mov %dx, %ax
    mov %cx, %di
    clc
    pushf
    lcallw *%cs:far_target
    mov %cs, %bx
    mov %bx, %ds
    mov %bx, %es
    setc call_carry
    cli
    mov %bx, %ss
    movl saved_call_esp, %esp
    sti
    cld
    popl kstack_top
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    movzwl %ax, %eax
    retl

// uint16_t enter_program(ProgramStart* start): runs a loaded program; comes
// back through leave_program with its status.
    .section .text.enter_program, "ax", @progbits
    .globl enter_program
enter_program:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    pushl kstack_top
    movl %esp, (%eax)
    leal -32(%esp), %ebx
    movl %ebx, kstack_top
    mov %ax, %si
    cli
    lss 8(%si), %sp
    pushw $0x0202
    pushw 6(%si)
    pushw 4(%si)
    pushw 12(%si)
    pushw 14(%si)
    mov 16(%si), %ax
    xor %bx, %bx
    xor %cx, %cx
    xor %dx, %dx
    xor %si, %si
    xor %di, %di
    xor %bp, %bp
    pop %es
    pop %ds
    iret

// void leave_program(uint32_t esp, uint16_t status): back to the kernel
// stack as enter_program left it.
    .globl leave_program
leave_program:
    cli
    mov %cs, %bx
    mov %bx, %ss
    movl %eax, %esp
    sti
    popl kstack_top
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    movzwl %dx, %eax
    retl

    .section .bss.start, "aw", @nobits
    .balign 4
    .globl kstack_top
kstack_top:
    .skip 4
entry_esp:
    .skip 4
saved_call_esp:
    .skip 4
far_target:
    .skip 4
entry_ss:
    .skip 2
    .globl old_int0d
old_int0d:
    .skip 4
    .globl kernel_segment
kernel_segment:
    .skip 2
    .globl call_carry
call_carry:
    .skip 1

    .section .note.GNU-stack, "", @progbits
