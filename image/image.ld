/* The layout of the file. It is linked at 0, so an address here is a file offset and an RVA. */

ENTRY(efi_image_entry)

section_alignment = 0x1000;
file_alignment = 0x200;

SECTIONS {
  .header 0 : { KEEP(*(.header)) }

  /* These four make up the PE section ".text". */
  .text ALIGN(section_alignment) : {
    *(.text .text.*)
    . = ALIGN(8);
  } =0
  .payload : { KEEP(*(.payload)) }
  /* Text needs no alignment, so it can follow the trailer without a gap. */
  .rodata.text : { *(.rodata.str1.1) }
  .rodata : {
    *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*)
    KEEP(*(.code_region_size))
  }

  .sbat ALIGN(section_alignment) : {
    KEEP(*(.sbat))
    . = ALIGN(section_alignment);
  }

  /* These two make up the PE section ".data". The firmware zeroes what the file leaves out. */
  .data : {
    *(.data .data.*)
    . = ALIGN(file_alignment);
  }
  .bss : {
    *(.bss .bss.*)
    . = ALIGN(file_alignment);
  }

  INCLUDE no_fixups.ld
}

/* For header.S. */
entry_offset = ABSOLUTE(efi_image_entry);
payload_offset = ABSOLUTE(payload_start);
payload_size = ABSOLUTE(payload_end - payload_start);
text_offset = ABSOLUTE(ADDR(.text));
sbat_offset = ABSOLUTE(ADDR(.sbat));
data_offset = ABSOLUTE(ADDR(.data));
text_size = sbat_offset - text_offset;
sbat_size = SIZEOF(.sbat);
data_file_size = SIZEOF(.data);
image_size = ABSOLUTE(ADDR(.bss)) + SIZEOF(.bss);
data_memory_size = image_size - data_offset;
