// Test support: a count of every heap allocation the test binary makes through
// operator new (all its forms), for "no allocation here" tests; the engine's own
// start-up tables, taken with calloc, are not counted.
#pragma once

#include <cstdint>

// Allocations made so far by the whole process (any thread).
[[nodiscard]] uint64_t allocations_so_far();
