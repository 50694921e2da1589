/* SPDX-License-Identifier: MIT */
/* CENTDOS.SYS: a flat image the boot sector loads at 0070:0000 and enters
   at its first byte. Code, data, buffers and stacks share one segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x1800;

SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    ASSERT(__image_end <= 24576, "the kernel file must stay within 24 KiB")

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    . = . + STACK_SIZE;
    __stack_top = .;
    /* The program arena starts on the next paragraph. */
    __kernel_end = ALIGN(16);
    ASSERT(__kernel_end <= 0xF000, "the kernel must leave its segment room")

    .linker (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .rel.*) }
    ASSERT(SIZEOF(.linker) == 0, "GOT, PLT or relocations left for run time")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
