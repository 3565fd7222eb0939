// <algorithm> needs the name, and nothing that we use from it needs more.
#pragma once

struct mbstate_t;
