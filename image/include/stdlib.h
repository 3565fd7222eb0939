// libfdt's headers include this one and use nothing from it. These declarations are for libc++'s
// wrapper around it; nothing defines or calls them.
#pragma once

struct ldiv_t {};
struct lldiv_t {};
extern "C" ldiv_t ldiv(long, long);
extern "C" lldiv_t lldiv(long long, long long);
