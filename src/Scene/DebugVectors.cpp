/*
 * Holds one length for debug vectors, 0.01 until set.
 */
#include "Engine/DebugVectors.h"

namespace
{
float g_fDebugVectorLength = 0.01f;
}

void SetDebugVectorLength(float length)
{
    g_fDebugVectorLength = length;
}

float GetDebugVectorLength()
{
    return g_fDebugVectorLength;
}
