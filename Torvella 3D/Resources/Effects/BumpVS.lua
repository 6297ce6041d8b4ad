-- Vertex shaders of the omni-light bump effects, written for the texture
-- coordinate sets the material's maps use.
--
-- The effect files bind these constant registers:
--   c0  WorldViewProjectionMatrix (4)   c4  WorldMatrix (4)
--   c8  LightPosition                   c9  EyePosition
--   c10 LightRangeValues                c11 InverseTransposeWorldMatrix (4)
--   c15 (0.5, 0.5, 0.5, 0.25)           c16 DiffuseTransformMatrix (4)
--   c20 (0, 0, 1, 0)                    c21 (0.04, 1/0.96, 0, 0)
-- Outputs: oT0 diffuse, oT1 bump and oT3 lightmap coordinates; oT2 the
-- tangent-space light vector, for the normalization cube map; oD1 the
-- tangent-space half vector biased into 0..1; oD0 the light's attenuation
-- divided by 4, so that the pixel shader can scale it back beyond 1.

-- One register of a vertex declaration.
function VSRegister(Type, Number, Semantics)
  return string.format('<Register Number="%d" Type="%s" Semantics="%s"/>\n', Number, Type, Semantics)
end

-- A coordinate set index from a variable: sets 0 to 7, anything else 0.
function ClampTexCoordIndex(index)
  index = math.floor(tonumber(index) or 0)
  if index < 0 or index > 7 then
    return 0
  end
  return index
end

-- Input register of coordinate set n: sets follow position (v0) and normal (v1).
local function TexCoordRegister(set)
  return "v" .. (2 + set)
end

-- Stream 0: position, normal and coordinate sets 0 to lastSet; stream 1: the
-- tangent frame the mesh adds for bumped materials.
function TangentDeclaration(lastSet)
  local text = "<Declaration>\n<Stream>\n" .. VSRegister("Float3", 0, "Position") .. VSRegister("Float3", 1, "Normal")
  for set = 0, lastSet do
    text = text .. VSRegister("Float2", 2 + set, "TexCoord")
  end
  return text .. "</Stream>\n<Stream>\n" .. VSRegister("Float4", 0, "Tangent") .. VSRegister("Float4", 1, "Binormal") ..
    "</Stream>\n</Declaration>\n"
end

-- Input declarations of the code for that declaration: the tangent frame
-- lands in v10 and v11.
function TangentInputs(lastSet)
  local text = "dcl_position v0\ndcl_normal v1\n"
  for set = 0, lastSet do
    text = text .. "dcl_texcoord" .. set .. " " .. TexCoordRegister(set) .. "\n"
  end
  return text .. "dcl_tangent v10\ndcl_binormal v11\n"
end

-- Code that puts the world position in r0 and the normalised world tangent,
-- binormal and normal in r1, r2 and r3: WorldMatrix in c4, the normal's
-- matrix (InverseTransposeWorldMatrix) at normalMatrix.
function WorldTangentFrame(normalMatrix)
  local code = "m4x4 r0, v0, c4\nm3x3 r1.xyz, v10, c4\nm3x3 r2.xyz, v11, c4\nm3x3 r3.xyz, v1, " .. normalMatrix .. "\n"
  for _, r in ipairs({"r1", "r2", "r3"}) do
    code = code .. "dp3 " .. r .. ".w, " .. r .. ", " .. r .. "\nrsq " .. r .. ".w, " .. r .. ".w\nmul " .. r .. ".xyz, " ..
      r .. ", " .. r .. ".w\n"
  end
  return code
end

function BumpVS(DiffuseTexCoordIndex, BumpTexCoordIndex, LightTexCoordIndex)
  local diffuse = ClampTexCoordIndex(DiffuseTexCoordIndex)
  local bump = ClampTexCoordIndex(BumpTexCoordIndex)
  local hasLight = (tonumber(LightTexCoordIndex) or -1) > -1
  local light = hasLight and ClampTexCoordIndex(LightTexCoordIndex) or 0
  local lastSet = math.max(diffuse, bump, light)
  local code = "vs.1.1\n" .. TangentInputs(lastSet) .. "m4x4 oPos, v0, c0\n; world position and the world tangent frame, normalised\n" ..
    WorldTangentFrame("c11") .. [[
; light direction and distance
add r4.xyz, c8, -r0
dp3 r4.w, r4, r4
rsq r5.w, r4.w
mul r4.xyz, r4, r5.w
; attenuation 1 / (a0 + a1 d + a2 d^2), cut off where it falls to 4 percent
dst r6, r4.wwww, r5.wwww
dp3 r6.x, r6, c10
rcp r6.x, r6.x
add r6.x, r6.x, -c21.x
mul r6.x, r6.x, c21.y
max r6.x, r6.x, c20.x
mul oD0, r6.x, c15.w
; light vector in tangent space, normalised per pixel by the cube map
dp3 oT2.x, r4, r1
dp3 oT2.y, r4, r2
dp3 oT2.z, r4, r3
; half vector in tangent space
add r7.xyz, c9, -r0
dp3 r7.w, r7, r7
rsq r7.w, r7.w
mad r7.xyz, r7, r7.w, r4
dp3 r8.x, r7, r1
dp3 r8.y, r7, r2
dp3 r8.z, r7, r3
dp3 r8.w, r8, r8
rsq r8.w, r8.w
mul r8.xyz, r8, r8.w
mul r8.xyz, r8, c15
add oD1.xyz, r8, c15
mov oD1.w, c20.x
; diffuse coordinates through the diffuse map's texture matrix
]] .. "mul r9, " .. TexCoordRegister(diffuse) .. ".x, c16\n" ..
    "mad r9, " .. TexCoordRegister(diffuse) .. ".y, c17, r9\n" .. [[
add oT0.xy, r9, c18
mov oT0.zw, c20
]] .. "mov oT1.xy, " .. TexCoordRegister(bump) .. "\n"
  if hasLight then
    code = code .. "mov oT3.xy, " .. TexCoordRegister(light) .. "\n"
  end
  return "<VertexShader>\n" .. TangentDeclaration(lastSet) .. "<Code><![CDATA[" .. code .. "]]></Code>\n</VertexShader>\n"
end
