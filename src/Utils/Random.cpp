#include "Engine/Random.h"

#include <cstdlib>

// RAND_MAX is 32767 on this platform; both ends map onto the range's ends.
float RandomFloat(float fMin, float fMax)
{
    return static_cast<float>(std::rand()) / 32767.0f * (fMax - fMin) + fMin;
}

float RandomSigned()
{
    return static_cast<float>(std::rand() * 2) / 32767.0f - 1.0f;
}
