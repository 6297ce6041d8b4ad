-- Pixel shaders of the omni-light bump effects: one light's diffuse and
-- specular lighting of a normal-mapped surface, added over what the ambient
-- pass drew.
--
-- Stages: 0 the diffuse map, 1 the normal map, 2 the normalization cube map
-- (looked up with the tangent-space light vector), 3 the lightmap.
-- Constants: c0 LightMaterialAmbient, c1 LightMaterialDiffuse,
-- c2 LightMaterialSpecular. The vertex shader (BumpVS) gives the half vector
-- in v1 and the attenuation divided by 4 in v0. Pixel shader 1.1 has two
-- temporary registers; t2, done with once the light direction is read,
-- serves as a third.

-- The alpha-pipe steps that raise r0.a = x (also kept in r0.b) to the power
-- n: squarings with one multiplication by x where n is no power of two.
local kPowerSteps = {
  [3] = {"sq", "x"},
  [4] = {"sq", "sq"},
  [5] = {"sq", "sq", "x"},
  [6] = {"sq", "x", "sq"},
  [7] = {"sq", "x", "sq", "x"},
  [8] = {"sq", "sq", "sq"},
  [9] = {"sq", "sq", "sq", "x"},
  [10] = {"sq", "sq", "x", "sq"},
}

function SpecularPowerSteps(power)
  local steps = {}
  for i, step in ipairs(kPowerSteps[power]) do
    if step == "sq" then
      steps[i] = "+mul r0.a, r0.a, r0.a\n"
    else
      steps[i] = "+mul r0.a, r0.a, r0.b\n"
    end
  end
  return steps
end

-- The specular exponent, 4 to 8.
local function ClampSpecularPow(power)
  power = math.floor(tonumber(power) or 0)
  return math.max(4, math.min(8, power))
end

function BumpPS(SpecularPow, bLight)
  local useLight = bLight == true or (tonumber(bLight) or 0) ~= 0
  local steps = SpecularPowerSteps(ClampSpecularPow(SpecularPow))
  -- The colour work; each step of the specular power rides along in the
  -- alpha pipe of one of these.
  local colour = {
    "mad r1.rgb, r1, c1, c0\n",
    "mul r1.rgb, r1, t0\n",
    "mul_x4 r1.rgb, r1, v0\n",
    "mul_x4 t2.rgb, c2, v0\n",
  }
  if useLight then
    table.insert(colour, 2, "mul r1.rgb, r1, t3\n")
  end
  local code = "ps.1.1\ntex t0\ntex t1\ntex t2\n"
  if useLight then
    code = code .. "tex t3\n"
  end
  code = code .. "dp3_sat r1, t1_bx2, t2_bx2\ndp3_sat r0, t1_bx2, v1_bx2\n"
  for i, instruction in ipairs(colour) do
    code = code .. instruction .. (steps[i] or "")
  end
  code = code .. "mad r0.rgb, t2, r0.a, r1\n"
  return "<PixelShader>\n<Code><![CDATA[" .. code .. "]]></Code>\n</PixelShader>\n"
end
