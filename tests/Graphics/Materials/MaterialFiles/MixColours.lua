-- The colour each mix mode shows, halved in brightness with shade.
local kColours = { [1] = 0xFF0000, [2] = 0x00FF00, [3] = 0xFFFF00, [4] = 0xFF00FF, [5] = 0x0000FF }
function MixColour(mixType, shade)
  local colour = kColours[mixType] or 0xFFFFFF
  if shade == 1 then
    local r = math.floor(colour / 65536) % 256
    local g = math.floor(colour / 256) % 256
    local b = colour % 256
    colour = math.floor(r / 2) * 65536 + math.floor(g / 2) * 256 + math.floor(b / 2)
  end
  return string.format("0xFF%06X", colour)
end
