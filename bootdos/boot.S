// SPDX-License-Identifier: MIT
// The floppy's boot sector. It keeps the FAT12 parameter block that the
// formatter writes, finds CENTDOS.SYS in the first sector of the root
// directory and, as DOS system files are, expects it written in one run of
// sectors, which it reads to 0070:0000 and enters with DL the boot drive.
// Everything from the entry to cpu_checked runs on any 8086, so an older
// processor is told in words what the floppy needs instead of hanging on
// the kernel's 32-bit code (cmake/dos/check_8086.sh holds it to that).
    .code16
    .section .text, "ax", @progbits
    .globl _start
_start:
    jmp main
    nop
oem:            .ascii "CENTDOS "
bytes_per_sector: .word 512
sectors_per_cluster: .byte 1
reserved:       .word 1
fats:           .byte 2
root_entries:   .word 224
total_sectors:  .word 2880
media:          .byte 0xF0
sectors_per_fat: .word 9
sectors_per_track: .word 18
heads:          .word 2
hidden:         .long 0
total_large:    .long 0
drive:          .byte 0
                .byte 0
                .byte 0x29
serial:         .long 0
label:          .ascii "CENTURIO   "
fs_type:        .ascii "FAT12   "

    .equ ROOT_BUFFER, 0x0500
    .equ KERNEL_SEGMENT, 0x0070

main:
    cli
    xor %ax, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov $0x7C00, %sp
    sti
    cld

    // FLAGS bits 12-15 tell the processors apart: an 8086 or 80186 keeps
    // them set, an 80286 in real mode keeps them clear, a 386 takes what
    // is written.
    pushf
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je old_processor
    mov $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    popf
    test $0x7000, %ax
    jnz cpu_checked
old_processor:
    mov $cpu_message, %si
say:
    lodsb
    test %al, %al
    jz wait_key
    mov $0x0E, %ah
    mov $0x0007, %bx
    int $0x10
    jmp say
wait_key:
    xor %ax, %ax
    int $0x16
    int $0x19

cpu_checked:
    mov %dl, drive

    // The root directory follows the reserved sectors and the FATs; the
    // data area follows the root directory.
    mov fats, %al
    cbw
    mulw sectors_per_fat
    add reserved, %ax
    mov %ax, %si                  // the root directory's first sector
    mov root_entries, %bx
    add $15, %bx
    shr $4, %bx
    add %ax, %bx
    mov %bx, data_start
    mov $ROOT_BUFFER, %bx
    call read_sector

    mov $ROOT_BUFFER, %bx
find:
    mov %bx, %si
    mov $kernel_name, %di
    mov $11, %cx
    repe cmpsb
    je found
    add $32, %bx
    cmp $ROOT_BUFFER + 512, %bx
    jb find
    jmp no_system

found:
    cmpw $0, 30(%bx)              // more than 64 KiB: not ours
    jne no_system
    mov 28(%bx), %cx
    add $511, %cx
    shr $9, %cx                   // sectors to read
    jz no_system
    mov 26(%bx), %ax
    sub $2, %ax
    mov sectors_per_cluster, %dl
    xor %dh, %dh
    mul %dx
    add data_start, %ax
    mov $KERNEL_SEGMENT, %dx
    mov %dx, %es
    xor %bx, %bx
load:
    push %ax
    push %cx
    call read_sector
    pop %cx
    pop %ax
    inc %ax
    mov %es, %dx
    add $0x20, %dx
    mov %dx, %es
    loop load
    mov drive, %dl
    ljmp $KERNEL_SEGMENT, $0

// Sector AX (counted from 0) to ES:BX, with retries and a reset between.
read_sector:
    xor %dx, %dx
    divw sectors_per_track
    mov %dl, %cl
    inc %cl                       // sector, from 1
    xor %dx, %dx
    divw heads
    mov %dl, %dh                  // head
    mov %al, %ch                  // cylinder, low bits
    shl $6, %ah
    or %ah, %cl                   // cylinder, high bits
    mov drive, %dl
    mov $5, %di
retry:
    mov $0x0201, %ax
    push %dx
    push %cx
    int $0x13
    pop %cx
    pop %dx
    jnc read_done
    xor %ah, %ah
    int $0x13
    dec %di
    jnz retry
    jmp no_system
read_done:
    ret

no_system:
    mov $message, %si
    jmp say

kernel_name:    .ascii "CENTDOS SYS"
cpu_message:    .asciz "\r\nThis floppy needs an 80386 or later processor.\r\n"
message:        .asciz "\r\nNon-system disk or disk error\r\nReplace and press any key when ready\r\n"
data_start:     .word 0

    .org 510
    .word 0xAA55

    .section .note.GNU-stack, "", @progbits
