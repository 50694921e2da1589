// SPDX-License-Identifier: MIT
// CENTRIO.EXE's MZ header, its start-up and its EXEC call.
//
// One 64 KiB segment holds the PSP, code, data, bss and stack, with the
// segment base at the PSP, so every address the linker gives is an offset
// from it and the command tail is at 80h. DOS loads the image 100h past the
// PSP and enters at its start with DS = ES = PSP; the start-up then moves CS
// and SS onto the PSP as well.
    .code16

// Thirty-two bytes, never loaded; the linker script works out the sizes.
    .section .header, "a"
    .ascii "MZ"
    .word __mz_last_page_bytes
    .word __mz_pages
    .word 0                       // relocations: none
    .word 2                       // header paragraphs
    .word __mz_min_paragraphs     // bss and stack beyond the image
    .word 0xFFFF                  // as much as there is; EXEC gives it back
    .word 0                       // SS, from the load segment
    .word __mz_initial_sp
    .word 0                       // checksum, unused
    .word _start - 0x100          // IP
    .word 0                       // CS, from the load segment
    .word 0x1C                    // relocation table, empty
    .word 0                       // overlay
    .word 0, 0

    .section .text.entry, "ax", @progbits
    .globl _start
_start:
    // Up to the far return nothing here may need more than an 8086, so an
    // older processor hears why instead of crashing on a 32-bit prefix.
    pushf
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax              // an 8086 or 186 keeps flags 12-15 set
    je .Lold_processor
    mov $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0xF000, %ax             // a 286 in real mode keeps them clear
    jz .Lold_processor
    popf

    push %ds                      // the PSP
    push $.Lbased
    lret
.Lbased:
    mov %ds, %ax
    mov %ax, %es
    mov %ax, %ss                  // the next instruction runs before any interrupt
    movl $__stack_top, %esp       // upper half cleared: the code addresses with ESP
    cld
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    shr $2, %cx                   // the linker script aligns both ends
    xor %eax, %eax
    rep stosl
    calll dos_main                // never returns

.Lold_processor:
    popf
    mov $old_processor_text, %dx
    mov $0x09, %ah
    int $0x21
    mov $0x4C50, %ax              // 80: the test refused, never a result
    int $0x21

    .section .rodata.old_processor, "a"
old_processor_text:
    .ascii "Centurio needs an 80386 or later processor.\r\n$"

// int dos_exec(const char* path, const void* block), arguments on the stack:
// DOS 4B00h; gives the child's exit code, or minus the DOS error.
    .section .text.dos_exec, "ax", @progbits
    .globl dos_exec
dos_exec:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    movl %esp, %cs:saved_esp
    mov $0x4B00, %ax
    int $0x21
    // DOS 2 keeps nothing but CS:IP across EXEC; none of these touch the carry.
    mov %cs, %bx
    mov %bx, %ss
    movl %cs:saved_esp, %esp
    mov %bx, %ds
    mov %bx, %es
    cld
    jc 1f
    mov $0x4D, %ah
    int $0x21
    movzbl %al, %eax
    jmp 2f
1:  movzwl %ax, %eax
    negl %eax
2:  popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    retl

    .section .bss.saved_esp, "aw", @nobits
    .balign 4
saved_esp:
    .skip 4

// The handlers DOS calls while the program runs, on DOS's terms: any segment
// registers, only CS known to be ours.
    .section .text.interruptions, "ax", @progbits
// INT 24h: fail the call (AL = 3); keep why, as the DOS error that goes with
// the critical error code in DI's low byte (13h and up).
    .globl critical_handler
critical_handler:
    and $0x00FF, %di
    add $0x13, %di
    mov %di, %cs:critical_error_code
    mov $3, %al
    iret
// INT 23h: Ctrl-C and Ctrl-Break change nothing; DOS goes on with the call.
    .globl break_handler
break_handler:
    iret

    .section .bss.critical_error_code, "aw", @nobits
    .balign 2
    .globl critical_error_code
critical_error_code:
    .skip 2

    .section .note.GNU-stack, "", @progbits
