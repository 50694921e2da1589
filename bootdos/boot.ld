/* SPDX-License-Identifier: MIT */
/* The boot sector runs where the BIOS puts it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x7C00;
    .text : { *(.text) }
    ASSERT(SIZEOF(.text) == 512, "the boot sector is 512 bytes")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) *(.data) *(.bss) }
}
