// The AArch64 instructions that C++ cannot express.
#pragma once

#include <cstdint>

uint64_t read_ctr_el0();
uint64_t read_clidr_el1();
uint64_t read_id_aa64mmfr0_el1();

// "dc civac" on each of `count` consecutive lines.
void clean_data_cache_lines(uint64_t first, uint64_t line_bytes, uint64_t count);
void invalidate_instruction_caches();  // ic ialluis
void issue_data_barrier();             // dsb ish
void issue_instruction_barrier();      // isb

// With x0 = `devicetree` and x1 = x2 = x3 = 0. A kernel that returns traps.
[[noreturn]] void branch_to_kernel(uint64_t entry, uint64_t devicetree);
