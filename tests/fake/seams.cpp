/*
 * Replaces the processor registers, cache maintenance, the branch to the kernel and the linked
 * payload with functions over the globals processor and payload. The maintenance calls append text
 * to processor.operations, so a test can check their order. A test wraps the code in
 * run_until_jump, which has to be active when branch_to_kernel runs, since the branch returns into
 * it.
 */
#include "tests/fake/seams.h"

#include <zstd.h>

#include <csetjmp>
#include <sstream>

#include "boot/payload.h"
#include "boot/processor.h"

namespace {

std::jmp_buf kernel_entered;
Outcome jump;

}  // namespace

uint64_t read_ctr_el0() { return processor.ctr_el0; }
uint64_t read_clidr_el1() { return processor.clidr_el1; }
uint64_t read_id_aa64mmfr0_el1() { return processor.id_aa64mmfr0_el1; }

void clean_data_cache_lines(uint64_t first, uint64_t line_bytes, uint64_t count) {
  std::ostringstream text;
  // std::hex affects only what follows it: count and line size come out in decimal, the address in
  // hex without 0x.
  text << "dc civac " << count << " x " << line_bytes << " from " << std::hex << first;
  processor.operations.push_back(text.str());
}
void invalidate_instruction_caches() { processor.operations.emplace_back("ic ialluis"); }
void issue_data_barrier() { processor.operations.emplace_back("dsb ish"); }
void issue_instruction_barrier() { processor.operations.emplace_back("isb"); }

// Like the real branch, and unlike an exception, this runs no destructors.
void branch_to_kernel(uint64_t entry, uint64_t devicetree) {
  // longjmp carries only an int, so the details travel in this static; status stays zero.
  jump = {.has_jumped = true, .entry = entry, .devicetree = to_pointer(devicetree)};
  std::longjmp(kernel_entered, 1);
}

Outcome run_until_jump(const std::function<EFI_STATUS()>& code) {
  // setjmp gives 0 when called directly and 1 after the branch.
  if (setjmp(kernel_entered) != 0) return jump;
  return {.status = code()};
}

std::span<const uint8_t> get_payload_with_trailer() { return payload.frame_and_trailer; }
uint32_t get_kernel_code_region_size() { return payload.code_size; }

Bytes compress_kernel(const Bytes& kernel, uint32_t trailer) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
  Bytes frame(ZSTD_compressBound(kernel.size()));
  // The bound is just an upper limit, so the buffer shrinks to the real frame before the trailer
  // follows.
  frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), kernel.data(), kernel.size()));
  ZSTD_freeCCtx(context);
  return frame + bytes_at(&trailer, sizeof(trailer));
}
