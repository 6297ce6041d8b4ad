/*
 * Turns a D3DFORMAT value into the text of its enumerator, for example D3DFMT_A8R8G8B8 into
 * "D3DFMT_A8R8G8B8". The results are string literals, so callers neither free them nor need to
 * copy them.
 */
#include "Engine/D3DFormatName.h"

const char* GetD3DFormatName(D3DFORMAT format)
{
// The case label and the text come from the same argument, so they cannot drift apart. A new
// format needs one more line in the switch, and a value listed twice does not compile.
#define FORMAT_NAME(name)                                                                                              \
    case D3DFMT_##name:                                                                                                \
        return "D3DFMT_" #name
    // Switching on the number allows for values outside the enumeration, such as a driver's own
    // four-character codes, which end in the default text.
    switch (static_cast<DWORD>(format))
    {
        FORMAT_NAME(UNKNOWN);
        FORMAT_NAME(R8G8B8);
        FORMAT_NAME(A8R8G8B8);
        FORMAT_NAME(X8R8G8B8);
        FORMAT_NAME(R5G6B5);
        FORMAT_NAME(X1R5G5B5);
        FORMAT_NAME(A1R5G5B5);
        FORMAT_NAME(A4R4G4B4);
        FORMAT_NAME(R3G3B2);
        FORMAT_NAME(A8);
        FORMAT_NAME(A8R3G3B2);
        FORMAT_NAME(X4R4G4B4);
        FORMAT_NAME(A8P8);
        FORMAT_NAME(P8);
        FORMAT_NAME(L8);
        FORMAT_NAME(A8L8);
        FORMAT_NAME(A4L4);
        FORMAT_NAME(V8U8);
        FORMAT_NAME(L6V5U5);
        FORMAT_NAME(X8L8V8U8);
        FORMAT_NAME(Q8W8V8U8);
        FORMAT_NAME(V16U16);
        FORMAT_NAME(UYVY);
        FORMAT_NAME(YUY2);
        FORMAT_NAME(DXT1);
        FORMAT_NAME(DXT2);
        FORMAT_NAME(DXT3);
        FORMAT_NAME(DXT4);
        FORMAT_NAME(DXT5);
        FORMAT_NAME(D16_LOCKABLE);
        FORMAT_NAME(D32);
        FORMAT_NAME(D15S1);
        FORMAT_NAME(D24S8);
        FORMAT_NAME(D24X8);
        FORMAT_NAME(D24X4S4);
        FORMAT_NAME(D16);
        FORMAT_NAME(L16);
        FORMAT_NAME(D32_LOCKABLE);
        FORMAT_NAME(S8_LOCKABLE);
        FORMAT_NAME(VERTEXDATA);
        FORMAT_NAME(INDEX16);
        FORMAT_NAME(INDEX32);
        FORMAT_NAME(Q16W16V16U16);
        FORMAT_NAME(R16F);
        FORMAT_NAME(G16R16F);
        FORMAT_NAME(A16B16G16R16F);
        FORMAT_NAME(R32F);
        FORMAT_NAME(G32R32F);
        FORMAT_NAME(A32B32G32R32F);
        FORMAT_NAME(CxV8U8);
        FORMAT_NAME(MULTI2_ARGB8);
    // Differs from the "D3DFMT_UNKNOWN" returned for the listed zero format.
    default:
        return "UNKNOWN FORMAT";
    }
#undef FORMAT_NAME
}
