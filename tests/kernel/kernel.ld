ENTRY(kernel_start)

SECTIONS {
  .text 0 : {
    KEEP(*(.start))
    *(.text .text.* .rodata .rodata.* .data.rel.ro .data.rel.ro.*)
    . = ALIGN(0x1000);
  }
  .data : {
    KEEP(*(.ballast))
    *(.data .data.* .bss .bss.*)
    . = ALIGN(0x1000);
  }
  INCLUDE no_fixups.ld
}

code_size = SIZEOF(.text);
kernel_size = SIZEOF(.text) + SIZEOF(.data);
