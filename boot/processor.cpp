#include "boot/processor.h"

uint64_t read_ctr_el0() { return __builtin_arm_rsr64("ctr_el0"); }
uint64_t read_clidr_el1() { return __builtin_arm_rsr64("clidr_el1"); }
uint64_t read_id_aa64mmfr0_el1() { return __builtin_arm_rsr64("id_aa64mmfr0_el1"); }

void clean_data_cache_lines(uint64_t first, uint64_t line_bytes, uint64_t count) {
  for (uint64_t line = first; count > 0; count--, line += line_bytes)
    asm volatile("dc civac, %0" : : "r"(line) : "memory");
}

void invalidate_instruction_caches() { asm volatile("ic ialluis" : : : "memory"); }
void issue_data_barrier() { asm volatile("dsb ish" : : : "memory"); }
void issue_instruction_barrier() { asm volatile("isb" : : : "memory"); }

void branch_to_kernel(uint64_t entry, uint64_t devicetree) {
  asm volatile(
      "mov x0, %1\n"
      "mov x1, xzr\n"
      "mov x2, xzr\n"
      "mov x3, xzr\n"
      "blr %0\n"
      "udf #0"
      :
      : "r"(entry), "r"(devicetree)
      : "x0", "x1", "x2", "x3", "x30", "memory");
  __builtin_unreachable();
}
