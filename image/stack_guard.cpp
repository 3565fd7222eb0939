// The packaged libraries are compiled with a stack protector. The guard is a constant, so it
// catches accidents only.
#include <cstdint>

extern "C" {

extern const uint64_t __stack_chk_guard = 0x6f2d'a4c1'93e5'7b00;

[[noreturn]] void __stack_chk_fail() { __builtin_trap(); }

}  // extern "C"
