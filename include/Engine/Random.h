// Uniform random numbers from the C library generator (seeded by the shell).
#pragma once

// min..max, both ends reachable.
float RandomFloat(float fMin, float fMax);

// -1..1, both ends reachable.
float RandomSigned();
