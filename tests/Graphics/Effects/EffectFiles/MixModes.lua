-- How the second diffuse map is mixed in, by the material's mix type.
LoadCount = (LoadCount or 0) + 1
local kOps = { [1] = "Add", [2] = "Subtract" }
function MixOp(mixType)
  return kOps[mixType] or "Modulate"
end
