-- The pixel shader instruction that mixes the second diffuse map in, by the
-- material's mix type.
local kMix = {
  [0] = "mul r0, r0, r1",
  [1] = "add r0, r0, r1",
  [2] = "sub r0, r0, r1",
  [3] = "lrp r0, r1.a, r1, r0",
}

function MixInstruction(mixType)
  return kMix[mixType] or kMix[0]
end

function PixelShader(mixType)
  local lines = {
    "ps_2_0",
    "dcl t0.xy",
    "dcl t1.xy",
    "dcl_2d s0",
    "dcl_2d s1",
    "texld r0, t0, s0",
    "texld r1, t1, s1",
    MixInstruction(mixType),
    "mul r0, r0, c0",
    "mov oC0, r0",
  }
  return table.concat(lines, "\n")
end
