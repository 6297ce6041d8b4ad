// Format names and the log's description of adapters and devices.
#include "Engine/DisplayAdapters.h"

#include "Engine/Log.h"

namespace
{
struct FormatName
{
    D3DFORMAT format;
    const char* pszName;
};

#define TORVELLA_FORMAT(f) {D3DFMT_##f, "D3DFMT_" #f}

const FormatName kFormatNames[] = {
    TORVELLA_FORMAT(UNKNOWN),      TORVELLA_FORMAT(R8G8B8),        TORVELLA_FORMAT(A8R8G8B8),
    TORVELLA_FORMAT(X8R8G8B8),     TORVELLA_FORMAT(R5G6B5),        TORVELLA_FORMAT(X1R5G5B5),
    TORVELLA_FORMAT(A1R5G5B5),     TORVELLA_FORMAT(A4R4G4B4),      TORVELLA_FORMAT(R3G3B2),
    TORVELLA_FORMAT(A8),           TORVELLA_FORMAT(A8R3G3B2),      TORVELLA_FORMAT(X4R4G4B4),
    TORVELLA_FORMAT(A8P8),         TORVELLA_FORMAT(P8),            TORVELLA_FORMAT(L8),
    TORVELLA_FORMAT(A8L8),         TORVELLA_FORMAT(A4L4),          TORVELLA_FORMAT(V8U8),
    TORVELLA_FORMAT(L6V5U5),       TORVELLA_FORMAT(X8L8V8U8),      TORVELLA_FORMAT(Q8W8V8U8),
    TORVELLA_FORMAT(V16U16),       TORVELLA_FORMAT(UYVY),          TORVELLA_FORMAT(YUY2),
    TORVELLA_FORMAT(DXT1),         TORVELLA_FORMAT(DXT2),          TORVELLA_FORMAT(DXT3),
    TORVELLA_FORMAT(DXT4),         TORVELLA_FORMAT(DXT5),          TORVELLA_FORMAT(D16_LOCKABLE),
    TORVELLA_FORMAT(D32),          TORVELLA_FORMAT(D15S1),         TORVELLA_FORMAT(D24S8),
    TORVELLA_FORMAT(D24X8),        TORVELLA_FORMAT(D24X4S4),       TORVELLA_FORMAT(D16),
    TORVELLA_FORMAT(L16),          TORVELLA_FORMAT(D32_LOCKABLE),  TORVELLA_FORMAT(S8_LOCKABLE),
    TORVELLA_FORMAT(VERTEXDATA),   TORVELLA_FORMAT(INDEX16),       TORVELLA_FORMAT(INDEX32),
    TORVELLA_FORMAT(Q16W16V16U16), TORVELLA_FORMAT(R16F),          TORVELLA_FORMAT(G16R16F),
    TORVELLA_FORMAT(A16B16G16R16F), TORVELLA_FORMAT(R32F),         TORVELLA_FORMAT(G32R32F),
    TORVELLA_FORMAT(A32B32G32R32F), TORVELLA_FORMAT(CxV8U8),       TORVELLA_FORMAT(MULTI2_ARGB8),
};

// The depth formats are listed under their own names, two of which the
// general name table does not carry.
const FormatName kDepthFormats[] = {
    TORVELLA_FORMAT(D16_LOCKABLE), TORVELLA_FORMAT(D32),  TORVELLA_FORMAT(D15S1),
    TORVELLA_FORMAT(D24S8),        TORVELLA_FORMAT(D16),  TORVELLA_FORMAT(D24X8),
    TORVELLA_FORMAT(D24X4S4),      TORVELLA_FORMAT(D32F_LOCKABLE), TORVELLA_FORMAT(D24FS8),
};

#undef TORVELLA_FORMAT

const D3DFORMAT kTextureFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A8P8,
    D3DFMT_P8,       D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A4L4,     D3DFMT_V8U8,     D3DFMT_L6V5U5,
    D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16,   D3DFMT_UYVY,     D3DFMT_YUY2,     D3DFMT_DXT1,
    D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,
};
} // namespace

const char* GetD3DFormatName(D3DFORMAT format)
{
    for (const FormatName& f : kFormatNames)
        if (f.format == format)
            return f.pszName;
    return "UNKNOWN FORMAT";
}

bool IsDepthFormatSupported(IDirect3D9* pD3D, D3DFORMAT displayFormat, D3DFORMAT depthFormat)
{
    return SUCCEEDED(pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, depthFormat));
}

bool IsTextureFormatSupported(IDirect3D9* pD3D, DWORD dwUsage, D3DFORMAT displayFormat, D3DFORMAT textureFormat)
{
    return SUCCEEDED(pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat, dwUsage,
                                             D3DRTYPE_TEXTURE, textureFormat));
}

UINT ListBackBufferFormats(IDirect3D9* pD3D, DWORD dwUsage, D3DFORMAT displayFormat)
{
    UINT nCount = 0;
    for (D3DFORMAT format : kTextureFormats)
    {
        if (IsTextureFormatSupported(pD3D, dwUsage, displayFormat, format))
        {
            LogPrintf(&g_Log, "%s\n", GetD3DFormatName(format));
            ++nCount;
        }
    }
    return nCount;
}

UINT ListDepthFormats(IDirect3D9* pD3D, D3DFORMAT displayFormat)
{
    UINT nCount = 0;
    for (const FormatName& f : kDepthFormats)
    {
        if (IsDepthFormatSupported(pD3D, displayFormat, f.format))
        {
            LogPrintf(&g_Log, "%s\n", f.pszName);
            ++nCount;
        }
    }
    return nCount;
}

void LogDeviceCapabilities(const D3DCAPS9& c)
{
#define TORVELLA_CAP_U(field) LogPrintf(&g_Log, #field " = %u\n", static_cast<unsigned>(c.field))
#define TORVELLA_CAP_I(field) LogPrintf(&g_Log, #field " = %i\n", static_cast<int>(c.field))
#define TORVELLA_CAP_F(field) LogPrintf(&g_Log, #field " = %f\n", static_cast<double>(c.field))
    TORVELLA_CAP_U(Caps);
    TORVELLA_CAP_U(Caps2);
    TORVELLA_CAP_U(Caps3);
    TORVELLA_CAP_U(CursorCaps);
    TORVELLA_CAP_U(DevCaps);
    TORVELLA_CAP_U(PrimitiveMiscCaps);
    TORVELLA_CAP_U(RasterCaps);
    TORVELLA_CAP_U(ZCmpCaps);
    TORVELLA_CAP_U(SrcBlendCaps);
    TORVELLA_CAP_U(DestBlendCaps);
    TORVELLA_CAP_U(AlphaCmpCaps);
    TORVELLA_CAP_U(ShadeCaps);
    TORVELLA_CAP_U(TextureCaps);
    TORVELLA_CAP_U(TextureFilterCaps);
    TORVELLA_CAP_U(CubeTextureFilterCaps);
    TORVELLA_CAP_U(VolumeTextureFilterCaps);
    TORVELLA_CAP_U(TextureAddressCaps);
    TORVELLA_CAP_U(VolumeTextureAddressCaps);
    TORVELLA_CAP_U(LineCaps);
    TORVELLA_CAP_U(MaxTextureWidth);
    TORVELLA_CAP_U(MaxTextureHeight);
    TORVELLA_CAP_U(MaxVolumeExtent);
    TORVELLA_CAP_U(MaxTextureRepeat);
    TORVELLA_CAP_U(MaxTextureAspectRatio);
    TORVELLA_CAP_U(MaxAnisotropy);
    TORVELLA_CAP_F(MaxVertexW);
    LogPrintf(&g_Log, "GuardBand Left,Top,Right,Botton = %f,%f,%f,%f\n", static_cast<double>(c.GuardBandLeft),
              static_cast<double>(c.GuardBandTop), static_cast<double>(c.GuardBandRight),
              static_cast<double>(c.GuardBandBottom));
    TORVELLA_CAP_F(ExtentsAdjust);
    TORVELLA_CAP_U(StencilCaps);
    TORVELLA_CAP_U(FVFCaps);
    TORVELLA_CAP_U(TextureOpCaps);
    TORVELLA_CAP_U(MaxTextureBlendStages);
    TORVELLA_CAP_U(MaxSimultaneousTextures);
    TORVELLA_CAP_U(VertexProcessingCaps);
    TORVELLA_CAP_U(MaxActiveLights);
    TORVELLA_CAP_U(MaxUserClipPlanes);
    TORVELLA_CAP_U(MaxVertexBlendMatrices);
    TORVELLA_CAP_U(MaxVertexBlendMatrixIndex);
    TORVELLA_CAP_U(MaxPointSize);
    TORVELLA_CAP_U(MaxPrimitiveCount);
    TORVELLA_CAP_U(MaxVertexIndex);
    TORVELLA_CAP_U(MaxStreams);
    TORVELLA_CAP_U(MaxStreamStride);
    LogPrintf(&g_Log, "VertexShaderVersion = %u.%u\n", static_cast<unsigned>((c.VertexShaderVersion >> 8) & 0xFF),
              static_cast<unsigned>(c.VertexShaderVersion & 0xFF));
    TORVELLA_CAP_U(MaxVertexShaderConst);
    LogPrintf(&g_Log, "PixelShaderVersion = %u.%u\n", static_cast<unsigned>((c.PixelShaderVersion >> 8) & 0xFF),
              static_cast<unsigned>(c.PixelShaderVersion & 0xFF));
    TORVELLA_CAP_F(PixelShader1xMaxValue);
    TORVELLA_CAP_U(DevCaps2);
    TORVELLA_CAP_U(MasterAdapterOrdinal);
    TORVELLA_CAP_U(AdapterOrdinalInGroup);
    TORVELLA_CAP_U(NumberOfAdaptersInGroup);
    TORVELLA_CAP_U(DeclTypes);
    TORVELLA_CAP_U(NumSimultaneousRTs);
    TORVELLA_CAP_U(StretchRectFilterCaps);
    TORVELLA_CAP_U(VS20Caps.Caps);
    TORVELLA_CAP_I(VS20Caps.DynamicFlowControlDepth);
    TORVELLA_CAP_I(VS20Caps.NumTemps);
    TORVELLA_CAP_I(VS20Caps.StaticFlowControlDepth);
    TORVELLA_CAP_U(PS20Caps.Caps);
    TORVELLA_CAP_I(PS20Caps.DynamicFlowControlDepth);
    TORVELLA_CAP_I(PS20Caps.NumTemps);
    TORVELLA_CAP_I(PS20Caps.StaticFlowControlDepth);
    TORVELLA_CAP_I(PS20Caps.NumInstructionSlots);
    TORVELLA_CAP_U(VertexTextureFilterCaps);
    TORVELLA_CAP_U(MaxVShaderInstructionsExecuted);
    TORVELLA_CAP_U(MaxPShaderInstructionsExecuted);
    TORVELLA_CAP_U(MaxVertexShader30InstructionSlots);
    TORVELLA_CAP_U(MaxPixelShader30InstructionSlots);
    LogPrintf(&g_Log, "\n");
#undef TORVELLA_CAP_U
#undef TORVELLA_CAP_I
#undef TORVELLA_CAP_F
}

void LogAdapterIdentifier(const D3DADAPTER_IDENTIFIER9& id, UINT64 nTotalVideoMemory)
{
    LogPrintf(&g_Log, "Adapter description: %s\n", id.Description);
    LogPrintf(&g_Log, "Free video memory: %uMB\n", static_cast<unsigned>(nTotalVideoMemory >> 20));
    LogPrintf(&g_Log, "Chipset VendorId: %u(%x)\n", static_cast<unsigned>(id.VendorId),
              static_cast<unsigned>(id.VendorId));
    LogPrintf(&g_Log, "Chipset DeviceId: %u(%x)\n", static_cast<unsigned>(id.DeviceId),
              static_cast<unsigned>(id.DeviceId));
    LogPrintf(&g_Log, "Chipset SubSysId: %u(%x)\n", static_cast<unsigned>(id.SubSysId),
              static_cast<unsigned>(id.SubSysId));
    LogPrintf(&g_Log, "Chipset Revision: %u(%x)\n", static_cast<unsigned>(id.Revision),
              static_cast<unsigned>(id.Revision));
    LogPrintf(&g_Log, "Driver description: %s\n", id.Driver);
    LogPrintf(&g_Log, "Driver WHQLLevel: %u\n", static_cast<unsigned>(id.WHQLLevel));
    const DWORD dwHigh = static_cast<DWORD>(id.DriverVersion.HighPart);
    const DWORD dwLow = id.DriverVersion.LowPart;
    LogPrintf(&g_Log, "Product ID: %u\n", static_cast<unsigned>(HIWORD(dwHigh)));
    LogPrintf(&g_Log, "Version: %u.%u\n", static_cast<unsigned>(LOWORD(dwHigh)), static_cast<unsigned>(HIWORD(dwLow)));
    LogPrintf(&g_Log, "Build: %u\n", static_cast<unsigned>(LOWORD(dwLow)));
}
