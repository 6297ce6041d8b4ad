// State names and value keywords of effect documents, as tables of cases.
#include "Engine/EffectKeywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
DWORD Bits(float f)
{
    DWORD bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Splits a ", "-joined list.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The next search starts two characters on, past both the comma and the space. The piece after
    // the last separator is left for the line below the loop, so an empty list still gives one
    // empty string and front() and back() on the result stay valid.
    for (size_t at; (at = list.find(", ", start)) != std::string::npos; start = at + 2)
        parts.push_back(list.substr(start, at - start));
    parts.push_back(list.substr(start));
    return parts;
}

TEST(EffectKeywords, EachElementAcceptsItsNamesInAnyLetterCase)
{
    struct Case
    {
        // The name parsers share this signature, so one table can drive them: the value is
        // returned, and the text for a refused name goes to the string.
        DWORD (*parse)(const std::string&, std::string*);
        const char* text;
        DWORD expected;
    };
    // Keywords are the Direct3D names without prefix and without underscores, so
    // D3DRS_POINTSIZE_MIN is written PointSizeMin and D3DRS_POINTSCALE_A is PointScaleA.
    const Case cases[] = {
        {ParseRenderStateName, "alphablendenable", D3DRS_ALPHABLENDENABLE},
        {ParseRenderStateName, "AlphaBlendEnable", D3DRS_ALPHABLENDENABLE},
        {ParseRenderStateName, "ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
        {ParseRenderStateName, "ZEnable", D3DRS_ZENABLE},
        {ParseRenderStateName, "PointSizeMin", D3DRS_POINTSIZE_MIN},
        {ParseRenderStateName, "POINTSIZEMAX", D3DRS_POINTSIZE_MAX},
        {ParseRenderStateName, "PointScaleA", D3DRS_POINTSCALE_A},
        {ParseRenderStateName, "PointScaleB", D3DRS_POINTSCALE_B},
        {ParseRenderStateName, "PointScaleC", D3DRS_POINTSCALE_C},
        {ParseRenderStateName, "DepthBias", D3DRS_DEPTHBIAS},
        {ParseRenderStateName, "BlendOp", D3DRS_BLENDOP},
        {ParseRenderStateName, "Wrap7", D3DRS_WRAP7},
        {ParseTextureStageStateName, "colorop", D3DTSS_COLOROP},
        {ParseTextureStageStateName, "ColorOp", D3DTSS_COLOROP},
        {ParseTextureStageStateName, "ResultArg", D3DTSS_RESULTARG},
        {ParseTextureStageStateName, "TexCoordIndex", D3DTSS_TEXCOORDINDEX},
        {ParseSamplerStateName, "addressu", D3DSAMP_ADDRESSU},
        {ParseSamplerStateName, "MaxAnisotropy", D3DSAMP_MAXANISOTROPY},
        {ParseTransformName, "view", D3DTS_VIEW},
        {ParseTransformName, "Projection", D3DTS_PROJECTION},
        {ParseTransformName, "Texture3", D3DTS_TEXTURE3},
        {ParseTransformName, "TEXTURE7", D3DTS_TEXTURE7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new string for each case, so a message from one case cannot be taken for the next
        // one's.
        std::string error;
        EXPECT_EQ(c.parse(c.text, &error), c.expected);
        // An accepted name has to leave the string empty, because callers tell success from
        // failure by the text and not only by the value.
        EXPECT_EQ(error, "");
    }
}

TEST(EffectKeywords, UnknownNamesListEveryNameInAscendingOrder)
{
    struct Case
    {
        DWORD (*parse)(const std::string&, std::string*);
        const char* text;
        // Size of the parser's whole table. It has to be changed along with the keywords: adding
        // one render state makes 69 wrong in each row that uses it.
        size_t count;
        const char* first;
        const char* last;
    };
    // Near misses: underscores, the D3DRS_ prefix and real Direct3D names that the tables leave
    // out. The transform count of 10 is PROJECTION, VIEW and TEXTURE0 to TEXTURE7, so WORLD is
    // refused.
    const Case cases[] = {
        {ParseRenderStateName, "ALPHA_BLEND_ENABLE", 69, "ALPHABLENDENABLE", "ZWRITEENABLE"},
        {ParseRenderStateName, "D3DRS_ALPHABLENDENABLE", 69, "ALPHABLENDENABLE", "ZWRITEENABLE"},
        // Direct3D states outside the accepted set.
        {ParseRenderStateName, "ScissorTestEnable", 69, "ALPHABLENDENABLE", "ZWRITEENABLE"},
        {ParseRenderStateName, "SrcBlendAlpha", 69, "ALPHABLENDENABLE", "ZWRITEENABLE"},
        {ParseTextureStageStateName, "Constant", 17, "ALPHAARG0", "TEXTURETRANSFORMFLAGS"},
        {ParseSamplerStateName, "SRGBTexture", 10, "ADDRESSU", "MIPMAPLODBIAS"},
        {ParseTransformName, "WORLD", 10, "PROJECTION", "VIEW"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(c.parse(c.text, &error), 0u);
        std::vector<std::string> names = Split(error);
        // A wrong count does not stop the case; the checks below can still run because Split
        // returns at least one element.
        EXPECT_EQ(names.size(), c.count);
        EXPECT_EQ(names.front(), c.first);
        EXPECT_EQ(names.back(), c.last);
        // Strings compare by character code here, so a keyword in another letter case or out of
        // place in the list would fail.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    }
    // One list is short enough to compare as a whole, which also fixes the separator and the names
    // between first and last.
    std::string error;
    ParseTransformName("World", &error);
    EXPECT_EQ(error, "PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, TEXTURE4, TEXTURE5, TEXTURE6, TEXTURE7, VIEW");
}

TEST(EffectKeywords, EveryAcceptedStateHasAValueRule)
{
    // A state whose rule were missing would take 0 from any text in silence.
    auto check = [](const CKeywordTable& names, auto parseValue) {
        // Walks the tables the name parsers expose, so a newly added keyword is covered here
        // without a new row.
        for (const auto& [name, state] : names.GetKeywords())
        {
            std::string error;
            // The text "?" fits no rule, so a state that has a rule must complain about it. The
            // returned value is of no use: it is 0 for a refused text and for a state without a
            // rule alike.
            parseValue(state, &error);
            EXPECT_NE(error, "") << name;
        }
    };
    check(GetRenderStateNames(), [](DWORD state, std::string* pError) {
        EXPECT_LT(state, 210u); // within the state cache
        ParseRenderStateValue(static_cast<D3DRENDERSTATETYPE>(state), "?", pError);
    });
    check(GetTextureStageStateNames(), [](DWORD state, std::string* pError) {
        ParseTextureStageStateValue(static_cast<D3DTEXTURESTAGESTATETYPE>(state), "?", pError);
    });
    check(GetSamplerStateNames(), [](DWORD state, std::string* pError) {
        ParseSamplerStateValue(static_cast<D3DSAMPLERSTATETYPE>(state), "?", pError);
    });
}

TEST(EffectKeywords, RenderStateValuesFollowTheirStatesRule)
{
    // For a state with keywords the error is the full sorted list of them. BLENDFACTOR is not
    // among them, which is why the BlendFactor case below expects this text.
    const char* const kBlendList = "BOTHINVSRCALPHA, BOTHSRCALPHA, DESTALPHA, DESTCOLOR, INVDESTALPHA, INVDESTCOLOR, "
                                   "INVSRCALPHA, INVSRCCOLOR, ONE, SRCALPHA, SRCALPHASAT, SRCCOLOR, ZERO";
    struct Case
    {
        D3DRENDERSTATETYPE state;
        const char* text;
        DWORD expected;
        const char* error;
    };
    // Numbers follow C prefixes: "010" is octal and gives 8, "100" gives 100. Values from
    // 0x80000000 up must keep their top bit instead of stopping at the largest signed number, and
    // "-1" wraps to 0xFFFFFFFF. UseW belongs to ZENABLE alone; ZWRITEENABLE refuses it.
    const Case cases[] = {
        {D3DRS_DEPTHBIAS, "-0.0001", Bits(-0.0001f), ""},
        {D3DRS_FOGEND, "1.0", 0x3F800000u, ""},
        {D3DRS_FOGSTART, "near", 0, "float number"},
        {D3DRS_TEXTUREFACTOR, "0x80808080", 0x80808080u, ""},
        {D3DRS_TEXTUREFACTOR, "0xFF808080", 0xFF808080u, ""},
        {D3DRS_ALPHAREF, "010", 8, ""},
        {D3DRS_ALPHAREF, "100", 100, ""},
        {D3DRS_AMBIENT, "-1", 0xFFFFFFFFu, ""},
        {D3DRS_ALPHAREF, "half", 0, "dec or hex number"},
        {D3DRS_ZENABLE, "UseW", D3DZB_USEW, ""},
        {D3DRS_ZENABLE, "true", D3DZB_TRUE, ""},
        {D3DRS_ZWRITEENABLE, "USEW", 0, "TRUE or FALSE"},
        {D3DRS_ZWRITEENABLE, "True", 1, ""},
        {D3DRS_LIGHTING, "false", 0, ""},
        {D3DRS_SRCBLEND, "InvSrcAlpha", D3DBLEND_INVSRCALPHA, ""},
        {D3DRS_DESTBLEND, "BlendFactor", 0, kBlendList},
        {D3DRS_CULLMODE, "ccw", D3DCULL_CCW, ""},
        {D3DRS_ZFUNC, "LessEqual", D3DCMP_LESSEQUAL, ""},
        {D3DRS_FOGTABLEMODE, "None", D3DFOG_NONE, ""},
        {D3DRS_FOGVERTEXMODE, "Linear", D3DFOG_LINEAR, ""},
        {D3DRS_STENCILPASS, "IncrSat", D3DSTENCILOP_INCRSAT, ""},
        {D3DRS_AMBIENTMATERIALSOURCE, "Color2", D3DMCS_COLOR2, ""},
        {D3DRS_VERTEXBLEND, "0Weights", D3DVBF_0WEIGHTS, ""},
        {D3DRS_VERTEXBLEND, "Tweening", D3DVBF_TWEENING, ""},
        {D3DRS_PATCHEDGESTYLE, "Continuous", D3DPATCHEDGE_CONTINUOUS, ""},
        {D3DRS_DEBUGMONITORTOKEN, "Disable", D3DDMT_DISABLE, ""},
        {D3DRS_BLENDOP, "RevSubtract", D3DBLENDOP_REVSUBTRACT, ""},
        {D3DRS_FILLMODE, "Wireframe", D3DFILL_WIREFRAME, ""},
        {D3DRS_SHADEMODE, "Phong", D3DSHADE_PHONG, ""},
        // A state with no rule takes 0 without complaint.
        {D3DRS_SCISSORTESTENABLE, "TRUE", 0, ""},
    };
    for (const Case& c : cases)
    {
        // The state number goes into the trace because texts such as "true" and "True" do not tell
        // which state failed.
        SCOPED_TRACE(std::to_string(c.state) + " " + c.text);
        std::string error;
        EXPECT_EQ(ParseRenderStateValue(c.state, c.text, &error), c.expected);
        EXPECT_EQ(error, c.error);
    }
}

TEST(EffectKeywords, StageAndSamplerValuesFollowTheirStatesRule)
{
    struct Case
    {
        bool bSampler;
        // Held as a plain DWORD since stage and sampler states are different enums; bSampler
        // decides which one it is cast back to.
        DWORD state;
        const char* text;
        DWORD expected;
        const char* error;
    };
    // Combined flags are matched as one whole keyword, not split at the bar: "count2|projected"
    // gives 2 | 256 = 258, while the same text with spaces around the bar is refused, and so is
    // "Texture|Complement". TEXCOORDINDEX takes either a number or a keyword, and its error names
    // both.
    const Case cases[] = {
        {false, D3DTSS_COLOROP, "ModulateAlphaAddColor", D3DTOP_MODULATEALPHA_ADDCOLOR, ""},
        {false, D3DTSS_COLOROP, "ModulateInvColorAddAlpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, ""},
        {false, D3DTSS_ALPHAOP, "Lerp", D3DTOP_LERP, ""},
        {false, D3DTSS_COLORARG1, "Texture", D3DTA_TEXTURE, ""},
        {false, D3DTSS_RESULTARG, "Temp", D3DTA_TEMP, ""},
        {false, D3DTSS_COLORARG1, "Texture|Complement", 0,
         "CURRENT, DIFFUSE, SELECTMASK, SPECULAR, TEMP, TEXTURE, TFACTOR"},
        {false, D3DTSS_ALPHAARG2, "Constant", 0, "CURRENT, DIFFUSE, SELECTMASK, SPECULAR, TEMP, TEXTURE, TFACTOR"},
        {false, D3DTSS_BUMPENVMAT01, "0.5", Bits(0.5f), ""},
        {false, D3DTSS_TEXCOORDINDEX, "1", 1, ""},
        {false, D3DTSS_TEXCOORDINDEX, "0x1", 1, ""},
        {false, D3DTSS_TEXCOORDINDEX, "CameraSpaceReflectionVector", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, ""},
        {false, D3DTSS_TEXCOORDINDEX, "SphereMap", 0,
         "Dec or Hex number or CAMERASPACENORMAL, CAMERASPACEPOSITION, CAMERASPACEREFLECTIONVECTOR"},
        {false, D3DTSS_TEXTURETRANSFORMFLAGS, "Count3", D3DTTFF_COUNT3, ""},
        {false, D3DTSS_TEXTURETRANSFORMFLAGS, "count2|projected", D3DTTFF_COUNT2 | D3DTTFF_PROJECTED, ""},
        {false, D3DTSS_TEXTURETRANSFORMFLAGS, "COUNT2 | PROJECTED", 0,
         "COUNT1, COUNT1|PROJECTED, COUNT2, COUNT2|PROJECTED, COUNT3, COUNT3|PROJECTED, COUNT4, "
         "COUNT4|PROJECTED, DISABLE, PROJECTED"},
        {true, D3DSAMP_MAGFILTER, "GaussianQuad", 0, "ANISOTROPIC, LINEAR, NONE, POINT"},
        {true, D3DSAMP_MIPFILTER, "Linear", D3DTEXF_LINEAR, ""},
        {true, D3DSAMP_ADDRESSV, "MirrorOnce", D3DTADDRESS_MIRRORONCE, ""},
        {true, D3DSAMP_MIPMAPLODBIAS, "-1.5", Bits(-1.5f), ""},
        {true, D3DSAMP_BORDERCOLOR, "0xFF000000", 0xFF000000u, ""},
        {true, D3DSAMP_MAXANISOTROPY, "many", 0, "dec or hex number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        // The state numbers of the two enums overlap, so the choice must come from bSampler and
        // cannot be read from the number.
        DWORD value = c.bSampler
                          ? ParseSamplerStateValue(static_cast<D3DSAMPLERSTATETYPE>(c.state), c.text, &error)
                          : ParseTextureStageStateValue(static_cast<D3DTEXTURESTAGESTATETYPE>(c.state), c.text, &error);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(error, c.error);
    }
}
} // namespace
