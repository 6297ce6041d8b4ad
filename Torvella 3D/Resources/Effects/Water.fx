// A water surface: what lies below, seen through waves and coloured by its
// depth, with the sky's reflection weighted by the Fresnel term. Kept with
// the effect library for tools; the renderer does not load it.

float4x4 WorldViewProjectionMatrix;
float4x4 WorldMatrix;
float4 EyePosition;
float4 WaveScroll = float4(0.02, 0.01, -0.015, 0.025);
float WaveScale = 0.04;
float Time;
float4 ShallowColor = float4(0.25, 0.55, 0.55, 1.0);
float4 DeepColor = float4(0.02, 0.12, 0.16, 1.0);

texture BumpTexture;
texture RefractionTexture;
texture DepthTexture;
texture EnvironmentTexture;

sampler BumpSampler = sampler_state
{
    Texture = <BumpTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

sampler RefractionSampler = sampler_state
{
    Texture = <RefractionTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler DepthSampler = sampler_state
{
    Texture = <DepthTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

samplerCUBE EnvironmentSampler = sampler_state
{
    Texture = <EnvironmentTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};

struct VertexOutput
{
    float4 Position : POSITION;
    float4 Screen : TEXCOORD0;
    float2 Wave0 : TEXCOORD1;
    float2 Wave1 : TEXCOORD2;
    float3 ToEye : TEXCOORD3;
};

VertexOutput WaterVS(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VertexOutput output;
    output.Position = mul(position, WorldViewProjectionMatrix);
    // Screen position for the projective look-ups of what lies below.
    output.Screen = float4(output.Position.x * 0.5 + output.Position.w * 0.5,
                           output.Position.w * 0.5 - output.Position.y * 0.5, 0.0, output.Position.w);
    output.Wave0 = uv + WaveScroll.xy * Time;
    output.Wave1 = uv * 1.7 + WaveScroll.zw * Time;
    output.ToEye = EyePosition.xyz - mul(position, WorldMatrix).xyz;
    return output;
}

float4 WaterPS(VertexOutput input) : COLOR
{
    // Two scrolling normal maps make the waves; the scene's z points up.
    float3 normal = tex2D(BumpSampler, input.Wave0).xyz + tex2D(BumpSampler, input.Wave1).xyz - 1.0;
    normal = normalize(float3(normal.xy, normal.z * 2.0));
    float2 shift = normal.xy * WaveScale * input.Screen.w;
    float4 below = tex2Dproj(RefractionSampler, input.Screen + float4(shift, 0.0, 0.0));
    float depth = tex2Dproj(DepthSampler, input.Screen).r;
    float3 water = lerp(below.rgb * ShallowColor.rgb, DeepColor.rgb, saturate(depth));

    float3 toEye = normalize(input.ToEye);
    float3 reflected = reflect(-toEye, normal);
    float3 sky = texCUBE(EnvironmentSampler, reflected.xzy).rgb;
    float facing = saturate(dot(toEye, normal));
    float fresnel = 0.02 + 0.98 * pow(1.0 - facing, 5.0);
    return float4(lerp(water, sky, fresnel), 1.0);
}

technique Water
{
    pass P0
    {
        VertexShader = compile vs_2_0 WaterVS();
        PixelShader = compile ps_2_0 WaterPS();
        ZWriteEnable = true;
        AlphaBlendEnable = false;
    }
}
