/* SPDX-License-Identifier: MIT */
/* CENTRIO.EXE: one segment based at the PSP. The MZ header sits just below
   100h so that a flat copy of the loadable sections is the whole file. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x1000;

SECTIONS
{
    . = 0x100 - 0x20;
    .header : { KEEP(*(.header)) }
    ASSERT(. == 0x100, "the MZ header must be 32 bytes")

    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    /* Whole double words, for the start-up to clear four bytes a store. */
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    . = ALIGN(16);
    . = . + STACK_SIZE;
    __stack_top = .;
    /* Past FFFCh a push would wrap SP while ESP's upper half stays set. */
    ASSERT(__stack_top <= 0xFFF0, "code, data and stack do not fit one segment")

    /* Sections the linker makes whatever the input; they must stay empty. */
    .linker (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .rel.*) }
    ASSERT(SIZEOF(.linker) == 0, "GOT, PLT or relocations left for run time")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

__mz_file_size = __image_end - (0x100 - 0x20);
__mz_last_page_bytes = __mz_file_size % 512;
__mz_pages = (__mz_file_size + 511) / 512;
__mz_min_paragraphs = (__stack_top - __image_end + 15) / 16;
/* SS starts at the load segment, 10h paragraphs past the PSP. */
__mz_initial_sp = __stack_top - 0x100;
