// Names of Direct3D formats for log texts.
#pragma once

#include <d3d9.h>

// The D3DFORMAT identifier ("D3DFMT_X8R8G8B8"), "UNKNOWN FORMAT" for a value
// not in the table.
const char* GetD3DFormatName(D3DFORMAT format);
