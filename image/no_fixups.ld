/*
 * The end of the layout of a program that is loaded anywhere and never fixed up. Linked with -pie,
 * it fails to link if anything in it needs an absolute address.
 *
 * The packaged libraries reach their stack guard through the GOT. The linker turns those accesses
 * into relative ones, but still emits the slots. Here they are out of any instruction's reach, so
 * an access that was left as it was is a link error.
 */
.got 0x400000000 (NOLOAD) : { *(.got) }

/* One 24-byte entry for each 8-byte slot is expected. Any more is an address held in data. */
.rela.dyn (NOLOAD) : { *(.rela.dyn) }
ASSERT(SIZEOF(.rela.dyn) == 3 * SIZEOF(.got), "the program holds an absolute address")

/* Any section that is not named, such as a list of constructors, is a link error too. */
.dynamic (NOLOAD) : { *(.dynamic .dynsym .dynstr .hash .gnu.hash) }
.symtab 0 : { *(.symtab) }
.strtab 0 : { *(.strtab) }
.shstrtab 0 : { *(.shstrtab) }
/DISCARD/ : { *(.comment .eh_frame .note.*) }
