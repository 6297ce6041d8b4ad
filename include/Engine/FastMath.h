// Table-driven square root for distances in per-particle and per-object work.
#pragma once

#include <cstdint>

// Mantissas of square roots: [0, 32768) for even exponents (2..4),
// [32768, 65536) for odd ones (1..2). Filled before the program's entry runs.
extern uint32_t g_FastSqrtTable[65536];

// For x >= 0; relative error about 1 / 65536.
float FastSqrt(float x);
