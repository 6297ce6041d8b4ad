// The screen-space vertex of both bitmap fonts: a pre-transformed position,
// a colour and one texture coordinate.
#pragma once

#include <d3d9.h>

struct FontVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(FontVertex) == 28, "font vertices are 28 bytes");

const DWORD kFontVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
