// All that differs from one image to the next. tools/pack.py provides the two files and defines
// the two sizes.

        .section .payload, "a"
        .globl  payload_start, payload_end, payload_trailer_end
payload_start:
        .incbin "payload.zst"
payload_end:
        .long   KERNEL_SIZE                     // PayloadSizeTrailer
payload_trailer_end:

        .section .code_region_size, "a"
        .balign 4
        .globl  kernel_code_region_size
kernel_code_region_size:
        .long   CODE_SIZE

        .section .sbat, "a"
        .incbin "sbat.csv"
