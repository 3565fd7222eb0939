// The packaged libraries are compiled with a stack protector. There is no source of randomness
// this early, so the guard catches accidents only.
#include <cstdint>

extern "C" {

extern const uint64_t __stack_chk_guard = 0x6f2d'a4c1'93e5'7b00;

[[noreturn]] void __stack_chk_fail() { __builtin_trap(); }

}  // extern "C"
