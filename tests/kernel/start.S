        .section .start, "ax"
        .globl  kernel_start
kernel_start:
        mrs     x4, cntvct_el0          // first of all, for the benchmark
        b       1f
        .long   code_size               // at offset 8, for whoever packs this kernel
size:   .long   kernel_size

1:      adr     x5, kernel_start
        ldr     w6, size
        bl      report_boot             // on the loader's stack, with x0 to x3 as they came

        movz    x0, #0x8400, lsl #16    // PSCI SYSTEM_OFF
        movk    x0, #0x0008
        hvc     #0
        b       .

// Makes the kernel several zstd blocks long, and gives its checksum something to cover.
        .section .ballast, "aw"
        .set    word, 1
        .rept   0x10000
        .set    word, (word * 1103515245 + 12345) & 0x7fffffff
        .long   (word >> 8) & 0x1f3f7f
        .endr

// Holds a whole zstd block wherever it starts. Such a block is unpacked with memset.
        .fill   0x40000, 1, 0x5a
