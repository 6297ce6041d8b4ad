// The length of the normal vectors that debug drawing shows for meshes; the
// shell binds it to a tuning value.
#pragma once

void SetDebugVectorLength(float length);
float GetDebugVectorLength();
