/* SPDX-License-Identifier: MIT */
/* The program's own data (every global of the program library) in one
   place, so that centurio-pc can run the program in its own process and
   still start each run from fresh data, as DOS starts each program. Only
   writable data: read-only tables stay where they are. The back end that
   joins it to the PC marks its own share of it with .bss.centrio_state. */
SECTIONS
{
  centrio_state :
  {
    __centrio_state_start = .;
    *libcentrio_program.a:*(.data .data.[!r]* .data.rel .data.rel.local .data.rel.local.* .bss .bss.* COMMON)
    *(.bss.centrio_state)
    __centrio_state_end = .;
  }
}
INSERT AFTER .data;
