-- Pixel shader of the bumped environment effects: the normal map (stage 0)
-- turned into the cube's space by the rows EnvironmentBumpVS gives, the eye
-- vector reflected about it and the environment cube (stage 3) looked up
-- there; the result is tinted and weighted by the vertex colour.
function EnvironmentBumpPS()
  return "<PixelShader>\n<Code><![CDATA[ps.1.1\n" ..
    "tex t0\n" ..
    "texm3x3pad t1, t0_bx2\n" ..
    "texm3x3pad t2, t0_bx2\n" ..
    "texm3x3vspec t3, t0_bx2\n" ..
    "mul r0, t3, v0\n" ..
    "]]></Code>\n</PixelShader>\n"
end
