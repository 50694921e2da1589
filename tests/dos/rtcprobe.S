// SPDX-License-Identifier: MIT
// RTCPROBE.COM: what a PC's clock chip and BIOS do, written through DOS
// (so to the debug console of the floppy's own DOS), one line a step: the
// date and time registers (32h, 37h, 09h, 08h, 07h, 06h, 04h, 02h, 00h, 0Bh)
//   A as booted; B after 37h is written 20h (is it 32h too?);
//   C/c 31 Dec 1999 23:59:59 set with SET held, then 2 s later;
//   D 28 Feb 2000 23:59:59 set, 2 s later; E 28 Feb 1900 23:59:59 set, 2 s later;
//   F/f 15 Jun 1999 12:00:00 set, then 2 s later; G the hours written 13h
//   without SET, 2 s later; H INT 1Ah 04h's CX with 32h = 20h; I after
//   INT 1Ah 05h with 2101-01-01; J how often status A's UIP read set in
//   65535 reads; K 31 Dec 1999 23:59:59 held by SET for about 2 s, then
//   released; L a bad date (month 13h, day 45h) left for the next POST.
    .code16
    .text
start:
    jmp main
#define AT(label) (label - start + 0x100)
// al = register: print "RR=VV "
reg:
    push %ax
    call hex
    mov $'=', %dl
    call putc
    pop %ax
    out %al, $0x70
    in $0x71, %al
    call hex
    mov $' ', %dl
    call putc
    ret
wr:     // al = register, ah = value
    out %al, $0x70
    mov %ah, %al
    out %al, $0x71
    ret
hex:
    mov %al, %bl
    shr $4, %al
    call nib
    mov %bl, %al
    and $0x0F, %al
nib:
    add $'0', %al
    cmp $'9', %al
    jbe 1f
    add $7, %al
1:  mov %al, %dl
putc:
    mov $2, %ah
    int $0x21
    ret
nl:
    mov $13, %dl
    call putc
    mov $10, %dl
    jmp putc
dump:   // the date and time registers and 37h
    mov $0x32, %al
    call reg
    mov $0x37, %al
    call reg
    mov $0x09, %al
    call reg
    mov $0x08, %al
    call reg
    mov $0x07, %al
    call reg
    mov $0x06, %al
    call reg
    mov $0x04, %al
    call reg
    mov $0x02, %al
    call reg
    mov $0x00, %al
    call reg
    mov $0x0B, %al
    call reg
    jmp nl
// wait for the seconds register to change cx times
waitsec:
    push %cx
    mov $0x00, %al
    out %al, $0x70
    in $0x71, %al
    mov %al, %bh
2:  mov $0x00, %al
    out %al, $0x70
    in $0x71, %al
    cmp %al, %bh
    je 2b
    pop %cx
    loop waitsec
    ret
// set the chip with SET held to: si -> 7 bytes (32,09,08,07,04,02,00)
setchip:
    mov $0x0B, %al
    out %al, $0x70
    in $0x71, %al
    or $0x80, %al
    mov %al, %ah
    mov $0x0B, %al
    call wr
    mov $AT(regs), %di
3:  mov (%di), %al
    cmp $0xFF, %al
    je 4f
    mov (%si), %ah
    call wr
    inc %si
    inc %di
    jmp 3b
4:  mov $0x0B, %al
    out %al, $0x70
    in $0x71, %al
    and $0x7F, %al
    mov %al, %ah
    mov $0x0B, %al
    jmp wr
regs: .byte 0x32, 0x09, 0x08, 0x07, 0x04, 0x02, 0x00, 0xFF
t2000: .byte 0x20, 0x00, 0x02, 0x28, 0x23, 0x59, 0x59
t1900: .byte 0x19, 0x00, 0x02, 0x28, 0x23, 0x59, 0x59
t1999: .byte 0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59
tnoon: .byte 0x19, 0x99, 0x06, 0x15, 0x12, 0x00, 0x00
tbad:  .byte 0x19, 0x99, 0x13, 0x45, 0x23, 0x59, 0x59

main:
    mov $'A', %dl       // A: as booted
    call putc
    call dump
    mov $0x2037, %ax    // B: 37h written 20h
    call wr
    mov $'B', %dl
    call putc
    call dump
    mov $0x1937, %ax
    call wr
    mov $AT(t1999), %si     // C: 31 Dec 1999 23:59:59 with SET, 2 s later
    call setchip
    mov $'C', %dl
    call putc
    call dump
    mov $2, %cx
    call waitsec
    mov $'c', %dl
    call putc
    call dump
    mov $AT(t2000), %si     // D: 28 Feb 2000, 2 s later
    call setchip
    mov $2, %cx
    call waitsec
    mov $'D', %dl
    call putc
    call dump
    mov $AT(t1900), %si     // E: 28 Feb 1900, 2 s later
    call setchip
    mov $2, %cx
    call waitsec
    mov $'E', %dl
    call putc
    call dump
    mov $AT(tnoon), %si     // F: noon with SET, now and 2 s later
    call setchip
    mov $'F', %dl
    call putc
    call dump
    mov $2, %cx
    call waitsec
    mov $'f', %dl
    call putc
    call dump
    // G: hours written without SET: 13h, 2 s later
    mov $0x1304, %ax
    call wr
    mov $2, %cx
    call waitsec
    mov $'G', %dl
    call putc
    call dump
    // H: INT 1Ah 04h with 32h = 20h
    mov $0x2032, %ax
    call wr
    mov $0x0400, %ax
    int $0x1A
    mov $'H', %dl
    call putc
    mov %ch, %al
    call hex
    mov %cl, %al
    call hex
    call nl
    // I: INT 1Ah 05h with 2101-01-01: 32h after
    mov $0x0500, %ax
    mov $0x2101, %cx
    mov $0x0101, %dx
    int $0x1A
    mov $'I', %dl
    call putc
    call dump
    // J: UIP in 65535 reads
    xor %si, %si
    mov $0xFFFF, %cx
5:  mov $0x0A, %al
    out %al, $0x70
    in $0x71, %al
    test $0x80, %al
    jz 6f
    inc %si
6:  loop 5b
    mov $'J', %dl
    call putc
    mov %si, %ax
    xchg %ah, %al
    call hex
    mov %si, %ax
    call hex
    call nl
    // K: SET held over 2 s: seconds after release
    mov $AT(t1999), %si
    call setchip
    mov $0x0B, %al
    out %al, $0x70
    in $0x71, %al
    or $0x80, %al
    mov %al, %ah
    mov $0x0B, %al
    call wr
    mov $0x0000, %dx
    mov $40, %cx        // about 2 s of BIOS ticks
7:  push %cx
    mov $0x0000, %ax
    int $0x1A
    mov %dx, %bp
8:  mov $0x0000, %ax
    int $0x1A
    cmp %dx, %bp
    je 8b
    pop %cx
    loop 7b
    mov $0x0B, %al
    out %al, $0x70
    in $0x71, %al
    and $0x7F, %al
    mov %al, %ah
    mov $0x0B, %al
    call wr
    mov $'K', %dl
    call putc
    call dump
    // L: a bad date left for POST (month 13h, day 45h)
    mov $AT(tbad), %si
    call setchip
    mov $'L', %dl
    call putc
    call dump
    mov $0x4C00, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
