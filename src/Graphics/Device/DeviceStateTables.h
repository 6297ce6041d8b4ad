// The device's default states, as the cache takes them after device creation
// and after each reset, with the names the self-test prints.
#pragma once

#include <d3d9.h>

namespace DeviceStateTables
{
struct RenderStateDefault
{
    D3DRENDERSTATETYPE state;
    DWORD value;
    const char* pszName;
};

struct StageTypeName
{
    D3DTEXTURESTAGESTATETYPE type;
    const char* pszName;
};

// The states drawing code uses, with the values of a freshly created device.
// Where the default depends on the device or the present parameters the value
// of a usual device is taken (depth buffer on, point size 1, largest point 64).
extern const RenderStateDefault g_RenderStates[];
extern const size_t g_RenderStateCount;

// The remaining render states Direct3D 9 defines, at their device defaults.
// Without them a change of, say, SRCBLENDALPHA to 0 would look like no change.
extern const RenderStateDefault g_OtherRenderStates[];
extern const size_t g_OtherRenderStateCount;

// The texture-stage types the cache initialises.
extern const StageTypeName g_StageTypes[];
extern const size_t g_StageTypeCount;
} // namespace DeviceStateTables
