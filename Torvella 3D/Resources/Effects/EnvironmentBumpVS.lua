-- Vertex shader of the bumped environment effects: hands the pixel shader
-- the rows of the matrix that turns a tangent-space normal into the
-- environment cube's space, with the vector to the eye in their w.
--
-- The effect files bind these constant registers:
--   c0  WorldViewProjectionMatrix (4)   c4  WorldMatrix (4)
--   c8  EyePosition                     c9  InverseTransposeWorldMatrix (4)
--   c13 BumpReflectIntensity: colour of the reflection, w its weight
--   c14 (1, 0.1, 0.9, 0): one, the reflectance facing the eye and its
--       complement, zero
-- The scene's z points up and the environment cubes' y: world (x, y, z) is
-- looked up as (x, z, y), as the environment map's texture matrix does for
-- the fixed-function stages.
-- Outputs: oT0 the bump coordinates (set 0), oT1 to oT3 the matrix rows,
-- oD0 the reflection colour with its weight in alpha (times the Fresnel
-- term when asked for).
require("BumpVS")

function EnvironmentBumpVS(bIsFrensel)
  local fresnel = bIsFrensel == true or (tonumber(bIsFrensel) or 0) ~= 0
  local code = "vs.1.1\n" .. TangentInputs(0) .. "m4x4 oPos, v0, c0\n" .. WorldTangentFrame("c9") .. [[
add r4.xyz, c8, -r0
mov oT1.x, r1.x
mov oT1.y, r2.x
mov oT1.z, r3.x
mov oT1.w, r4.x
mov oT2.x, r1.z
mov oT2.y, r2.z
mov oT2.z, r3.z
mov oT2.w, r4.z
mov oT3.x, r1.y
mov oT3.y, r2.y
mov oT3.z, r3.y
mov oT3.w, r4.y
mov oT0.xy, v2
]]
  if fresnel then
    -- Schlick's approximation: R0 + (1 - R0) (1 - N.E)^5
    code = code .. [[
dp3 r4.w, r4, r4
rsq r4.w, r4.w
mul r5.xyz, r4, r4.w
dp3 r5.w, r5, r3
add r5.w, c14.x, -r5.w
max r5.w, r5.w, c14.w
mul r6.w, r5.w, r5.w
mul r6.w, r6.w, r6.w
mul r6.w, r6.w, r5.w
mad r6.w, r6.w, c14.z, c14.y
mov oD0.xyz, c13
mul oD0.w, r6.w, c13.w
]]
  else
    code = code .. "mov oD0, c13\n"
  end
  return "<VertexShader>\n" .. TangentDeclaration(0) .. "<Code><![CDATA[" .. code .. "]]></Code>\n</VertexShader>\n"
end
