// The built-in technique texts. Within a pass the render states come first,
// then stage by stage its arguments, operations, texture, coordinates and
// addressing. Texture[n]=NULL; unbinds a stage (and counts against the
// device's limit of simultaneous textures); FogEnable has no name in the
// language, so t1 of the environment-alpha text leaves fog as it is.
#include "Graphics/Effects/ControlEffectTexts.h"

namespace ControlEffectTexts
{
const char* const Diffuse = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            AddressU[0]=Wrap; AddressV[0]=Wrap;
        ColorOp[1]=Disable; AlphaOp[1]=Disable; Texture[1]=NULL;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>; AddressU[0]=Wrap; AddressV[0]=Wrap;
        ColorArg1[1]=Diffuse; ColorArg2[1]=Current; ColorOp[1]=Modulate; AlphaArg1[1]=Current;
            AlphaArg2[1]=TFactor; AlphaOp[1]=Modulate; Texture[1]=NULL;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t2
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>; AddressU[0]=Wrap; AddressV[0]=Wrap;
        ColorArg1[1]=Diffuse; ColorArg2[1]=Current; ColorOp[1]=Modulate; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=NULL;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech atirage128
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable; Texture[1]=NULL;
    }
}
)";

const char* const DiffuseAlpha = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=TFactor;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg2[1]=Current; ColorOp[1]=SelectArg2; AlphaArg1[1]=Texture; AlphaArg2[1]=Current;
            AlphaOp[1]=Modulate; Texture[1]=<Alpha>; TexCoordIndex[1]=<ATCC>;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg2[1]=Current; ColorOp[1]=SelectArg2; AlphaArg1[1]=Texture; AlphaOp[1]=SelectArg1;
            Texture[1]=<Alpha>; TexCoordIndex[1]=<ATCC>;
        ColorArg1[2]=Diffuse; ColorArg2[2]=Current; ColorOp[2]=Modulate; AlphaArg2[2]=Current;
            AlphaOp[2]=SelectArg2;
        ColorOp[3]=Disable; AlphaOp[3]=Disable;
    }
}
tech atirage128
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg2[0]=TFactor;
            AlphaOp[0]=SelectArg2; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg2[1]=Current; ColorOp[1]=SelectArg2; AlphaArg1[1]=Texture; AlphaArg2[1]=Current;
            AlphaOp[1]=Modulate; Texture[1]=<Alpha>; TexCoordIndex[1]=<ATCC>;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech tnotsupported
{
    pass p0
    {
        ColorOp[0]=Disable; AlphaOp[0]=Disable; Texture[0]=NULL;
        ColorOp[1]=Disable; AlphaOp[1]=Disable; Texture[1]=NULL;
    }
}
)";

const char* const DiffuseLight = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Light>; TexCoordIndex[1]=<LTCC>;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Light>; TexCoordIndex[1]=<LTCC>;
        ColorArg1[2]=Diffuse; ColorArg2[2]=Current; ColorOp[2]=Modulate; AlphaArg2[2]=Current;
            AlphaOp[2]=SelectArg2;
        ColorOp[3]=Disable; AlphaOp[3]=Disable;
    }
}
tech t2
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Light>; TexCoordIndex[1]=<LTCC>;
        ColorArg1[2]=Diffuse; ColorArg2[2]=Current; ColorOp[2]=Modulate; AlphaArg2[2]=Current;
            AlphaOp[2]=SelectArg2;
        ColorOp[3]=Disable; AlphaOp[3]=Disable;
    }
}
tech atirage128
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable; Texture[1]=NULL;
    }
}
)";

const char* const DiffuseEnvironment = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Env>; TexCoordIndex[1]=CameraSpaceReflectionVector;
            TextureTransformFlags[1]=Count3;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t1
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Env>; TexCoordIndex[1]=CameraSpaceNormal;
            TextureTransformFlags[1]=Count2;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t2
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const Environment = R"(
tech t0
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceReflectionVector;
            TextureTransformFlags[0]=Count3;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const DiffuseEnvironmentAlpha = R"(
tech t0
{
    pass p0
    {
        AlphaBlendEnable=True; TextureFactor=<ATF>; SrcBlend=SrcAlpha; DestBlend=InvSrcAlpha;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Current; AlphaOp[0]=SelectArg1;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceReflectionVector;
            TextureTransformFlags[0]=Count3;
        ColorArg1[1]=Current; ColorArg2[1]=TFactor; ColorOp[1]=BlendTextureAlpha; AlphaArg1[1]=Texture;
            AlphaArg2[1]=Current; AlphaOp[1]=SelectArg2; Texture[1]=<EnvAlpha>;
            TexCoordIndex[1]=<EATCC>; TextureTransformFlags[1]=Disable;
        ColorArg1[2]=Texture; ColorArg2[2]=Current; ColorOp[2]=Modulate2x; AlphaArg1[2]=Texture;
            AlphaOp[2]=SelectArg1; Texture[2]=<Diff>; TexCoordIndex[2]=<DTCC>;
            TextureTransformFlags[2]=Disable;
        ColorArg1[3]=Current; ColorArg2[3]=Diffuse; ColorOp[3]=Modulate; AlphaOp[3]=Disable;
        ColorOp[4]=Disable; AlphaOp[4]=Disable;
    }
}
tech t1
{
    pass p0
    {
        FogEnable=False; AlphaBlendEnable=True; SrcBlend=SrcAlpha; DestBlend=InvSrcAlpha;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            TextureTransformFlags[0]=Disable;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
    pass p1
    {
        TextureFactor=<ATF>; AlphaBlendEnable=true; SrcBlend=DestColor; DestBlend=SrcColor;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Current; AlphaOp[0]=SelectArg1;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceReflectionVector;
            TextureTransformFlags[0]=Count3;
        ColorArg1[1]=Current; ColorArg2[1]=TFactor; ColorOp[1]=BlendTextureAlpha; AlphaArg1[1]=Texture;
            AlphaArg2[1]=Current; AlphaOp[1]=SelectArg2; Texture[1]=<EnvAlpha>;
            TexCoordIndex[1]=<EATCC>; TextureTransformFlags[1]=Disable;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech SimpleEnvironment
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceReflectionVector;
            TextureTransformFlags[0]=Count3;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const DiffuseProjection = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg1[1]=Current;
            AlphaOp[1]=SelectArg1; Texture[1]=<Projection>; TexCoordIndex[1]=CameraSpacePosition;
            TextureTransformFlags[1]=Count2;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t1
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            TextureTransformFlags[0]=Disable;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const AlphaProjection = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Projection>; TexCoordIndex[0]=CameraSpacePosition;
            TextureTransformFlags[0]=Count2; AddressU[0]=Wrap; AddressV[0]=Wrap; AddressW[0]=Wrap;
        ColorArg1[1]=Current; ColorArg2[1]=TFactor; ColorOp[1]=BlendTextureAlpha; AlphaArg1[1]=Texture;
            AlphaOp[1]=SelectArg1; Texture[1]=<Alpha>; TexCoordIndex[1]=<DTCC>;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
)";

const char* const Projection = R"(
tech t0
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaOp[0]=Disable; Texture[0]=<Projection>;
            TexCoordIndex[0]=CameraSpacePosition; TextureTransformFlags[0]=Count2; AddressU[0]=Wrap;
            AddressV[0]=Wrap; AddressW[0]=Wrap;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaOp[0]=Disable; Texture[0]=<Projection>;
            TexCoordIndex[0]=CameraSpacePosition; TextureTransformFlags[0]=Count2; AddressU[0]=Clamp;
            AddressV[0]=Clamp; AddressW[0]=Clamp;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const DiffuseProjectionEnvironmentAlpha = R"(
tech t0
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            TextureTransformFlags[0]=Disable;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg1[1]=Current;
            AlphaOp[1]=SelectArg1; Texture[1]=<Projection>; TexCoordIndex[1]=CameraSpacePosition;
            TextureTransformFlags[1]=Count2; AddressU[1]=Wrap; AddressV[1]=Wrap; AddressW[1]=Wrap;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
    pass p1
    {
        TextureFactor=<ATF>; AlphaBlendEnable=true; SrcBlend=DestColor; DestBlend=SrcColor;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg2[0]=Current; AlphaOp[0]=SelectArg2;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceReflectionVector;
            TextureTransformFlags[0]=Count3;
        ColorArg1[1]=Current; ColorArg2[1]=TFactor; ColorOp[1]=BlendTextureAlpha; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<EnvAlpha>; TexCoordIndex[1]=<EATCC>;
            TextureTransformFlags[1]=Disable;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            TextureTransformFlags[0]=Disable;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Projection>; TexCoordIndex[1]=CameraSpacePosition;
            TextureTransformFlags[1]=Count2; AddressU[1]=Wrap; AddressV[1]=Wrap; AddressW[1]=Wrap;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
    pass p1
    {
        AlphaBlendEnable=True; SrcBlend=SrcAlpha; DestBlend=InvSrcAlpha;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg2[0]=Current; AlphaOp[0]=SelectArg2;
            Texture[0]=<Env>; TexCoordIndex[0]=CameraSpaceNormal; TextureTransformFlags[0]=Count2;
        ColorArg2[1]=Current; ColorOp[1]=SelectArg2; AlphaArg1[1]=Texture; AlphaOp[1]=SelectArg1;
            Texture[1]=<EnvAlpha>; TexCoordIndex[1]=<EATCC>; TextureTransformFlags[1]=Disable;
            AddressU[1]=Wrap; AddressV[1]=Wrap; AddressW[1]=Wrap;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
}
tech t2
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const DiffuseLightEnvironment = R"(
tech t0
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg2[1]=Current;
            AlphaOp[1]=SelectArg2; Texture[1]=<Env>; TexCoordIndex[1]=CameraSpaceReflectionVector;
            TextureTransformFlags[1]=Count3;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
    pass p1
    {
        TextureFactor=<ATF>; AlphaBlendEnable=True; SrcBlend=DestColor; DestBlend=SrcColor;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Light>; TexCoordIndex[0]=<LightTCI>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
tech t1
{
    pass p0
    {
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";

const char* const DiffuseLightProjection = R"(
tech t0
{
    pass p0
    {
        TextureFactor=<ATF>;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaArg2[0]=TFactor; AlphaOp[0]=Modulate; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg1[1]=Current;
            AlphaOp[1]=SelectArg1; Texture[1]=<Projection>; TexCoordIndex[1]=CameraSpacePosition;
            TextureTransformFlags[1]=Count2;
        ColorArg1[2]=Texture; ColorArg2[2]=Current; ColorOp[2]=Modulate2x; AlphaArg1[2]=Current;
            AlphaOp[2]=SelectArg1; Texture[2]=<Light>; TexCoordIndex[2]=<LTCC>;
        ColorOp[3]=Disable; AlphaOp[3]=Disable;
    }
}
tech t1
{
    pass p0
    {
        TextureFactor=<ATF>; AlphaBlendEnable=False;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
        ColorArg1[1]=Texture; ColorArg2[1]=Current; ColorOp[1]=Modulate2x; AlphaArg1[1]=Current;
            AlphaOp[1]=SelectArg1; Texture[1]=<Light>; TexCoordIndex[1]=<LTCC>;
        ColorOp[2]=Disable; AlphaOp[2]=Disable;
    }
    pass p1
    {
        AlphaBlendEnable=True; SrcBlend=DestColor; DestBlend=SrcColor;
        ColorArg1[0]=Texture; ColorOp[0]=SelectArg1; AlphaArg1[0]=Texture; AlphaOp[0]=SelectArg1;
            Texture[0]=<Projection>; TexCoordIndex[0]=CameraSpacePosition;
            TextureTransformFlags[0]=Count2;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
tech t2
{
    pass p0
    {
        TextureFactor=<ATF>; AlphaBlendEnable=False;
        ColorArg1[0]=Texture; ColorArg2[0]=Diffuse; ColorOp[0]=Modulate; AlphaArg1[0]=Texture;
            AlphaOp[0]=SelectArg1; Texture[0]=<Diff>; TexCoordIndex[0]=<DTCC>;
            TextureTransformFlags[0]=Disable;
        ColorOp[1]=Disable; AlphaOp[1]=Disable;
    }
}
)";
} // namespace ControlEffectTexts
