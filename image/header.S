// The headers of the file (Microsoft, "PE Format"). image.ld works out the offsets and sizes.
// Every file offset is also the RVA of the same byte.

#define IMAGE_FILE_MACHINE_ARM64                0xaa64
#define IMAGE_FILE_EXECUTABLE_IMAGE             0x0002
#define IMAGE_FILE_LINE_NUMS_STRIPPED           0x0004
#define IMAGE_FILE_DEBUG_STRIPPED               0x0200
#define IMAGE_SUBSYSTEM_EFI_APPLICATION         10
#define IMAGE_DLLCHARACTERISTICS_NX_COMPAT      0x0100
#define IMAGE_SCN_CNT_CODE                      0x00000020
#define IMAGE_SCN_CNT_INITIALIZED_DATA          0x00000040
#define IMAGE_SCN_MEM_DISCARDABLE               0x02000000
#define IMAGE_SCN_MEM_EXECUTE                   0x20000000
#define IMAGE_SCN_MEM_READ                      0x40000000
#define IMAGE_SCN_MEM_WRITE                     0x80000000

        .macro  section_header name, offset, memory_size, file_size, characteristics
0:      .ascii  "\name"
        .org    0b + 8
        .long   \memory_size                    // VirtualSize
        .long   \offset                         // VirtualAddress
        .long   \file_size                      // SizeOfRawData
        .long   \offset                         // PointerToRawData
        .long   0, 0, 0                         // no relocations, no line numbers
        .long   \characteristics
        .endm

        .section .header, "a"

// Doubles as the DOS header, and lets a tool find the payload without running the image.
ZimgHeader:
        .ascii  "MZ\0\0"                        // dos_signature
        .ascii  "zimg"                          // image_magic
        .long   payload_offset
        .long   payload_size
        .quad   0                               // reserved
        .ascii  "zstd"                          // compression_name
        .org    ZimgHeader + 0x38
        .long   0x818223cd                      // kernel_marker
        .long   pe_header - ZimgHeader          // pe_header_offset

pe_header:
        .ascii  "PE\0\0"
        .short  IMAGE_FILE_MACHINE_ARM64
        .short  3                               // NumberOfSections
        .long   0                               // TimeDateStamp
        .long   0, 0                            // PointerToSymbolTable, NumberOfSymbols
        .short  section_table - optional_header // SizeOfOptionalHeader
        .short  IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LINE_NUMS_STRIPPED | \
                IMAGE_FILE_DEBUG_STRIPPED

optional_header:
        .short  0x20b                           // Magic: PE32+
        .byte   0, 0                            // linker version
        .long   text_size                       // SizeOfCode
        .long   data_memory_size                // SizeOfInitializedData
        .long   0                               // SizeOfUninitializedData
        .long   entry_offset                    // AddressOfEntryPoint
        .long   text_offset                     // BaseOfCode
        .quad   0                               // ImageBase
        .long   section_alignment
        .long   file_alignment
        .short  0, 0                            // operating-system version
        .short  3, 0                            // image version
        .short  0, 0                            // subsystem version
        .long   0                               // Win32VersionValue
        .long   image_size                      // SizeOfImage
        .long   text_offset                     // SizeOfHeaders
        .long   0                               // CheckSum
        .short  IMAGE_SUBSYSTEM_EFI_APPLICATION
        .short  IMAGE_DLLCHARACTERISTICS_NX_COMPAT
        .quad   0, 0, 0, 0                      // stack and heap sizes
        .long   0                               // LoaderFlags
        .long   6                               // NumberOfRvaAndSizes
        .quad   0, 0, 0, 0                      // export, import, resource, exception
        .quad   0                               // certificates: filled in by the signing
        .quad   0                               // base relocations

section_table:
        section_header .text, text_offset, text_size, text_size, \
                (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ)
        section_header .sbat, sbat_offset, sbat_size, sbat_size, \
                (IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_DISCARDABLE | IMAGE_SCN_MEM_READ)
        section_header .data, data_offset, data_memory_size, data_file_size, \
                (IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE)
