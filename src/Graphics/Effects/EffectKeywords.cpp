/*
 * Converts the names and values written in effect files into Direct3D 9 constants. The first half
 * holds the tools: a keyword table that ignores case, number parsers, and rules saying how a given
 * state's value is spelled. The public functions come in pairs used in order: a name parser yields
 * the state, then the matching value parser picks a rule for that state and applies it to the
 * value text. Failure is reported by appending the expected spellings to an error string, because
 * the returned 0 is often a valid constant too. Tables are built on first use and then shared.
 */
#include "Engine/EffectKeywords.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Names are stored exactly as given, while Find searches with upper-cased text, so every table has
// to spell its names in upper case to be matched.
CKeywordTable::CKeywordTable(std::initializer_list<std::pair<const char*, DWORD>> keywords)
{
    for (const auto& [pszName, value] : keywords)
        m_Keywords.emplace(pszName, value);
}

// Matches the whole text without regard to case, so "SrcAlpha" finds SRCALPHA. Nothing is trimmed:
// " ONE" with a leading space fails. On failure *pValue keeps its old content.
bool CKeywordTable::Find(const std::string& text, DWORD* pValue) const
{
    std::string upper = text;
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = m_Keywords.find(upper);
    if (it == m_Keywords.end())
        return false;
    *pValue = it->second;
    return true;
}

// Returns 0 for an unknown name, which may equal a real entry such as FALSE. A caller that must
// tell the two apart passes an empty pError and checks whether it was filled.
DWORD CKeywordTable::Lookup(const std::string& text, std::string* pError) const
{
    DWORD value = 0;
    if (Find(text, &value))
        return value;
    // The list is appended, not assigned, so text already in the string stays in front of it. A
    // null pError just drops the explanation.
    if (pError)
        *pError += GetKeywordList();
    return 0;
}

// Joins the names with ", " for use in error messages; an empty table gives an empty string.
std::string CKeywordTable::GetKeywordList() const
{
    std::string list;
    for (const auto& entry : m_Keywords)
    {
        // The separator goes before every name but the first, so the list has no trailing comma.
        if (!list.empty())
            list += ", ";
        list += entry.first;
    }
    return list;
}

// Reads a decimal, octal or hex integer with optional leading space and sign. Parsing stops at the
// first character that is not a digit of the base and the rest is ignored: "12abc" gives 12.
// Without a single digit it returns false and leaves *pValue alone.
bool ParseIntegerValue(const std::string& text, DWORD* pValue)
{
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool bNegative = false;
    // The increment steps over either sign, while only a minus sets the flag.
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    unsigned base = 10;
    // The prefix counts as hex only if a hex digit follows. A bare "0x" falls to the octal branch
    // instead, reads its zero, stops at the x and succeeds with 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
    {
        base = 16;
        p += 2;
    }
    else if (p[0] == '0')
    {
        // The leading zero is not skipped, so it counts as a digit and plain "0" is accepted.
        // "010" gives 8, and "08" stops at the 8 and gives 0.
        base = 8;
    }
    // Wraps like the C library's conversion into a 32-bit int, so a colour
    // such as 0xFF808080 keeps its bit pattern.
    uint32_t value = 0;
    const char* pStart = p;
    for (;; ++p)
    {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            digit = static_cast<unsigned>(*p - 'A' + 10);
        else
            break;
        // Letters are decoded whatever the base, so this check is what ends a decimal number at an
        // "a". It also makes a word such as CAMERASPACENORMAL fail: its C decodes to 12, which is
        // not below 10.
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    // No digit was consumed, so the text is empty, only a sign, or a word. Callers can then try it
    // as a keyword.
    if (p == pStart)
        return false;
    *pValue = bNegative ? 0u - value : value;
    return true;
}

// Uses strtof, so leading space is skipped and trailing text ignored: "1.5f" gives 1.5. The
// accepted decimal separator follows the current C locale. On failure *pValue is unchanged.
bool ParseFloatValue(const std::string& text, float* pValue)
{
    const char* pStart = text.c_str();
    char* pEnd = nullptr;
    float value = std::strtof(pStart, &pEnd);
    // strtof returns 0 both for "0" and for text it can't read; only the unmoved end pointer tells
    // them apart.
    if (pEnd == pStart)
        return false;
    *pValue = value;
    return true;
}

namespace
{
// The ways a state's value can be spelled in text. ApplyRule has one branch for each.
enum class ValueRule
{
    // For states with no known spelling: the text is ignored and the result is 0 without an error.
    None,
    Keywords,
    Boolean,
    Integer,
    Float,
    TexCoordIndex,
};

// Pairs a spelling with its table. The pointer is set only for ValueRule::Keywords and is null
// otherwise. It refers to a function-local static table, so a rule can be returned by value and
// nothing has to be freed.
struct StateRule
{
    ValueRule rule;
    const CKeywordTable* pKeywords;
};

// Direct3D takes float states through a DWORD parameter and expects the raw bits, not a converted
// number: 1.0f becomes 0x3F800000, whereas a cast would give 1. Copying with memcpy avoids the
// undefined behaviour of reading a float through a DWORD pointer.
DWORD FloatBits(float f)
{
    DWORD bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Generated coordinate modes, which sit in the upper 16 bits of the state. A keyword therefore
// leaves the coordinate set index in the lower bits at 0; another index has to be written as a
// number, for instance 0x10001 for camera space normals with index 1.
const CKeywordTable& TexCoordIndexKeywords()
{
    static const CKeywordTable table{{"CAMERASPACENORMAL", D3DTSS_TCI_CAMERASPACENORMAL},
                                     {"CAMERASPACEPOSITION", D3DTSS_TCI_CAMERASPACEPOSITION},
                                     {"CAMERASPACEREFLECTIONVECTOR", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR}};
    return table;
}

// Only these two words count as booleans; "1" and "0" are rejected by the Boolean rule.
const CKeywordTable& BooleanKeywords()
{
    static const CKeywordTable table{{"TRUE", 1}, {"FALSE", 0}};
    return table;
}

// Turns value text into the DWORD for a state. pError must not be null, since several branches
// append to it directly; the public callers ensure this through ErrorOut. Every failing branch
// returns 0 and adds a description of what was expected.
DWORD ApplyRule(const StateRule& rule, const std::string& text, std::string* pError)
{
    DWORD value = 0;
    switch (rule.rule)
    {
    case ValueRule::None:
        return 0;
    case ValueRule::Keywords:
        // Lookup adds the table's names to pError itself, so this branch needs no message of its
        // own.
        return rule.pKeywords->Lookup(text, pError);
    case ValueRule::Boolean:
        if (BooleanKeywords().Find(text, &value))
            return value;
        *pError += "TRUE or FALSE";
        return 0;
    case ValueRule::Integer:
        if (ParseIntegerValue(text, &value))
            return value;
        *pError += "dec or hex number";
        return 0;
    case ValueRule::Float:
    {
        // The number is parsed as a float even when written without a point, so "1" yields the
        // bits of 1.0f and not the integer 1.
        float f = 0.0f;
        if (ParseFloatValue(text, &f))
            return FloatBits(f);
        *pError += "float number";
        return 0;
    }
    case ValueRule::TexCoordIndex:
        // The number is tried first, then the keyword. The order is harmless because none of the
        // keywords begins with a digit, and a failed integer parse leaves value untouched for
        // Find.
        if (ParseIntegerValue(text, &value) || TexCoordIndexKeywords().Find(text, &value))
            return value;
        *pError += "Dec or Hex number or " + TexCoordIndexKeywords().GetKeywordList();
        return 0;
    }
    return 0;
}

// Value keyword tables.
const CKeywordTable& ZBufferKeywords()
{
    // Depth buffering has a third mode, USEW, so ZENABLE can't use the plain Boolean rule.
    static const CKeywordTable table{{"FALSE", D3DZB_FALSE}, {"TRUE", D3DZB_TRUE}, {"USEW", D3DZB_USEW}};
    return table;
}

// These constants start at 1, so a result of 0 from this table can only mean failure.
const CKeywordTable& FillModeKeywords()
{
    static const CKeywordTable table{{"POINT", D3DFILL_POINT}, {"WIREFRAME", D3DFILL_WIREFRAME},
                                     {"SOLID", D3DFILL_SOLID}};
    return table;
}

// Shading modes for SHADEMODE. Like the fill modes they have no zero constant.
const CKeywordTable& ShadeModeKeywords()
{
    static const CKeywordTable table{{"FLAT", D3DSHADE_FLAT}, {"GOURAUD", D3DSHADE_GOURAUD},
                                     {"PHONG", D3DSHADE_PHONG}};
    return table;
}

// Factors shared by SRCBLEND and DESTBLEND. The table does not tell the two apart, so a factor
// Direct3D permits only as a source, such as SRCALPHASAT, parses for the destination as well.
const CKeywordTable& BlendKeywords()
{
    static const CKeywordTable table{
        {"ZERO", D3DBLEND_ZERO},
        {"ONE", D3DBLEND_ONE},
        {"SRCCOLOR", D3DBLEND_SRCCOLOR},
        {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
        {"SRCALPHA", D3DBLEND_SRCALPHA},
        {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
        {"DESTALPHA", D3DBLEND_DESTALPHA},
        {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
        {"DESTCOLOR", D3DBLEND_DESTCOLOR},
        {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
        {"SRCALPHASAT", D3DBLEND_SRCALPHASAT},
        {"BOTHSRCALPHA", D3DBLEND_BOTHSRCALPHA},
        {"BOTHINVSRCALPHA", D3DBLEND_BOTHINVSRCALPHA},
    };
    return table;
}

// CW and CCW name the winding that is discarded, not the one that is drawn. NONE is the constant
// 1, not 0.
const CKeywordTable& CullKeywords()
{
    static const CKeywordTable table{{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
    return table;
}

// One set of comparisons serves the depth, alpha and stencil tests.
const CKeywordTable& CompareKeywords()
{
    static const CKeywordTable table{
        {"NEVER", D3DCMP_NEVER},     {"LESS", D3DCMP_LESS},         {"EQUAL", D3DCMP_EQUAL},
        {"LESSEQUAL", D3DCMP_LESSEQUAL}, {"GREATER", D3DCMP_GREATER}, {"NOTEQUAL", D3DCMP_NOTEQUAL},
        {"GREATEREQUAL", D3DCMP_GREATEREQUAL}, {"ALWAYS", D3DCMP_ALWAYS},
    };
    return table;
}

// Used for both table and vertex fog. NONE is 0, the same value a failed lookup returns, so only
// the error string separates them.
const CKeywordTable& FogModeKeywords()
{
    static const CKeywordTable table{{"NONE", D3DFOG_NONE}, {"EXP", D3DFOG_EXP}, {"EXP2", D3DFOG_EXP2},
                                     {"LINEAR", D3DFOG_LINEAR}};
    return table;
}

// INCRSAT and DECRSAT clamp at the ends of the stencil range, while INCR and DECR wrap around.
const CKeywordTable& StencilOpKeywords()
{
    static const CKeywordTable table{
        {"KEEP", D3DSTENCILOP_KEEP},       {"ZERO", D3DSTENCILOP_ZERO},       {"REPLACE", D3DSTENCILOP_REPLACE},
        {"INCRSAT", D3DSTENCILOP_INCRSAT}, {"DECRSAT", D3DSTENCILOP_DECRSAT}, {"INVERT", D3DSTENCILOP_INVERT},
        {"INCR", D3DSTENCILOP_INCR},       {"DECR", D3DSTENCILOP_DECR},
    };
    return table;
}

// Says whether a material colour comes from the material itself or from one of the two vertex
// colours.
const CKeywordTable& MaterialSourceKeywords()
{
    static const CKeywordTable table{{"MATERIAL", D3DMCS_MATERIAL}, {"COLOR1", D3DMCS_COLOR1},
                                     {"COLOR2", D3DMCS_COLOR2}};
    return table;
}

// The number in a name counts the weights stored per vertex, not the matrices: 1WEIGHTS blends two
// matrices, the last weight being one minus the others. 0WEIGHTS uses a single matrix at full
// weight and is a different constant from DISABLE.
const CKeywordTable& VertexBlendKeywords()
{
    static const CKeywordTable table{{"DISABLE", D3DVBF_DISABLE}, {"1WEIGHTS", D3DVBF_1WEIGHTS},
                                     {"2WEIGHTS", D3DVBF_2WEIGHTS}, {"3WEIGHTS", D3DVBF_3WEIGHTS},
                                     {"TWEENING", D3DVBF_TWEENING}, {"0WEIGHTS", D3DVBF_0WEIGHTS}};
    return table;
}

// Tessellation styles for PATCHEDGESTYLE; DISCRETE is the zero constant.
const CKeywordTable& PatchEdgeKeywords()
{
    static const CKeywordTable table{{"DISCRETE", D3DPATCHEDGE_DISCRETE}, {"CONTINUOUS", D3DPATCHEDGE_CONTINUOUS}};
    return table;
}

// The constants run against intuition: ENABLE is 0 and DISABLE is 1. Replacing this table by the
// Boolean rule would invert the meaning.
const CKeywordTable& DebugMonitorKeywords()
{
    static const CKeywordTable table{{"ENABLE", D3DDMT_ENABLE}, {"DISABLE", D3DDMT_DISABLE}};
    return table;
}

// How the weighted source and destination are combined, as opposed to the factors in
// BlendKeywords.
const CKeywordTable& BlendOpKeywords()
{
    static const CKeywordTable table{{"ADD", D3DBLENDOP_ADD}, {"SUBTRACT", D3DBLENDOP_SUBTRACT},
                                     {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT}, {"MIN", D3DBLENDOP_MIN},
                                     {"MAX", D3DBLENDOP_MAX}};
    return table;
}

// Operations for both COLOROP and ALPHAOP. Names drop the underscore found in some Direct3D
// constants, so D3DTOP_MODULATEALPHA_ADDCOLOR is written MODULATEALPHAADDCOLOR.
const CKeywordTable& TextureOpKeywords()
{
    static const CKeywordTable table{
        {"DISABLE", D3DTOP_DISABLE},
        {"SELECTARG1", D3DTOP_SELECTARG1},
        {"SELECTARG2", D3DTOP_SELECTARG2},
        {"MODULATE", D3DTOP_MODULATE},
        {"MODULATE2X", D3DTOP_MODULATE2X},
        {"MODULATE4X", D3DTOP_MODULATE4X},
        {"ADD", D3DTOP_ADD},
        {"ADDSIGNED", D3DTOP_ADDSIGNED},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X},
        {"SUBTRACT", D3DTOP_SUBTRACT},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA},
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA},
        {"PREMODULATE", D3DTOP_PREMODULATE},
        {"MODULATEALPHAADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR},
        {"MODULATECOLORADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA},
        {"MODULATEINVALPHAADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
        {"MODULATEINVCOLORADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
        {"BUMPENVMAP", D3DTOP_BUMPENVMAP},
        {"BUMPENVMAPLUMINANCE", D3DTOP_BUMPENVMAPLUMINANCE},
        {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3},
        {"MULTIPLYADD", D3DTOP_MULTIPLYADD},
        {"LERP", D3DTOP_LERP},
    };
    return table;
}

// Arguments are matched as one whole word. The D3DTA_COMPLEMENT and D3DTA_ALPHAREPLICATE modifiers
// have no spelling here, so they can't be combined with an argument in text.
const CKeywordTable& TextureArgKeywords()
{
    static const CKeywordTable table{{"DIFFUSE", D3DTA_DIFFUSE},   {"CURRENT", D3DTA_CURRENT},
                                     {"TEXTURE", D3DTA_TEXTURE},   {"TFACTOR", D3DTA_TFACTOR},
                                     {"SPECULAR", D3DTA_SPECULAR}, {"TEMP", D3DTA_TEMP},
                                     {"SELECTMASK", D3DTA_SELECTMASK}};
    return table;
}

// Combined flags are separate entries, since Find compares whole strings and does not split at
// "|". "COUNT2|PROJECTED" gives 2 | 256 = 258, but "PROJECTED|COUNT2", or the same with spaces, is
// not found.
const CKeywordTable& TextureTransformKeywords()
{
    static const CKeywordTable table{
        {"DISABLE", D3DTTFF_DISABLE},
        {"COUNT1", D3DTTFF_COUNT1},
        {"COUNT2", D3DTTFF_COUNT2},
        {"COUNT3", D3DTTFF_COUNT3},
        {"COUNT4", D3DTTFF_COUNT4},
        {"PROJECTED", D3DTTFF_PROJECTED},
        {"COUNT1|PROJECTED", D3DTTFF_COUNT1 | D3DTTFF_PROJECTED},
        {"COUNT2|PROJECTED", D3DTTFF_COUNT2 | D3DTTFF_PROJECTED},
        {"COUNT3|PROJECTED", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED},
        {"COUNT4|PROJECTED", D3DTTFF_COUNT4 | D3DTTFF_PROJECTED},
    };
    return table;
}

// Addressing modes shared by the U, V and W coordinates.
const CKeywordTable& AddressKeywords()
{
    static const CKeywordTable table{{"WRAP", D3DTADDRESS_WRAP},     {"MIRROR", D3DTADDRESS_MIRROR},
                                     {"CLAMP", D3DTADDRESS_CLAMP},   {"BORDER", D3DTADDRESS_BORDER},
                                     {"MIRRORONCE", D3DTADDRESS_MIRRORONCE}};
    return table;
}

// One table for magnification, minification and mip filters. It does not check which filter suits
// which use; NONE, for example, is meaningful for mipmaps, where it turns them off.
const CKeywordTable& FilterKeywords()
{
    static const CKeywordTable table{{"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR},
                                     {"ANISOTROPIC", D3DTEXF_ANISOTROPIC}};
    return table;
}

// Chooses how the value of a render state is read. A name added to GetRenderStateNames needs a
// case here too; otherwise it falls to the default and its value text is silently turned into 0.
StateRule RenderStateRule(D3DRENDERSTATETYPE state)
{
    switch (state)
    {
    case D3DRS_ZENABLE:
        return {ValueRule::Keywords, &ZBufferKeywords()};
    case D3DRS_FILLMODE:
        return {ValueRule::Keywords, &FillModeKeywords()};
    case D3DRS_SHADEMODE:
        return {ValueRule::Keywords, &ShadeModeKeywords()};
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_DITHERENABLE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_MULTISAMPLEANTIALIAS:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
        return {ValueRule::Boolean, nullptr};
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        return {ValueRule::Keywords, &BlendKeywords()};
    case D3DRS_CULLMODE:
        return {ValueRule::Keywords, &CullKeywords()};
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
        return {ValueRule::Keywords, &CompareKeywords()};
    // Colours, masks and reference values are plain numbers. Flag masks have no keywords either:
    // COLORWRITEENABLE for red, green and blue is written as 7, from 1 + 2 + 4.
    case D3DRS_ALPHAREF:
    case D3DRS_FOGCOLOR:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_WRAP0:
    case D3DRS_WRAP1:
    case D3DRS_WRAP2:
    case D3DRS_WRAP3:
    case D3DRS_WRAP4:
    case D3DRS_WRAP5:
    case D3DRS_WRAP6:
    case D3DRS_WRAP7:
    case D3DRS_AMBIENT:
    case D3DRS_CLIPPLANEENABLE:
    case D3DRS_MULTISAMPLEMASK:
    case D3DRS_COLORWRITEENABLE:
        return {ValueRule::Integer, nullptr};
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
        return {ValueRule::Keywords, &FogModeKeywords()};
    // Values Direct3D reads as float bits. Moving one of them to the Integer group would store 1
    // where 0x3F800000 is expected, which is a number very close to zero.
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_TWEENFACTOR:
    case D3DRS_DEPTHBIAS:
        return {ValueRule::Float, nullptr};
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        return {ValueRule::Keywords, &StencilOpKeywords()};
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        return {ValueRule::Keywords, &MaterialSourceKeywords()};
    case D3DRS_VERTEXBLEND:
        return {ValueRule::Keywords, &VertexBlendKeywords()};
    case D3DRS_PATCHEDGESTYLE:
        return {ValueRule::Keywords, &PatchEdgeKeywords()};
    case D3DRS_DEBUGMONITORTOKEN:
        return {ValueRule::Keywords, &DebugMonitorKeywords()};
    case D3DRS_BLENDOP:
        return {ValueRule::Keywords, &BlendOpKeywords()};
    default:
        return {ValueRule::None, nullptr};
    }
}

// The counterpart of RenderStateRule for texture stages; its cases cover all the names in
// GetTextureStageStateNames.
StateRule TextureStageStateRule(D3DTEXTURESTAGESTATETYPE state)
{
    switch (state)
    {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return {ValueRule::Keywords, &TextureOpKeywords()};
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG:
        return {ValueRule::Keywords, &TextureArgKeywords()};
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
        return {ValueRule::Float, nullptr};
    // The one state that accepts either a number or a keyword, hence a rule of its own.
    case D3DTSS_TEXCOORDINDEX:
        return {ValueRule::TexCoordIndex, nullptr};
    case D3DTSS_TEXTURETRANSFORMFLAGS:
        return {ValueRule::Keywords, &TextureTransformKeywords()};
    default:
        return {ValueRule::None, nullptr};
    }
}

// The counterpart for samplers. States without a name in GetSamplerStateNames reach the default.
StateRule SamplerStateRule(D3DSAMPLERSTATETYPE state)
{
    switch (state)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        return {ValueRule::Keywords, &AddressKeywords()};
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
        return {ValueRule::Keywords, &FilterKeywords()};
    // The bias is a float passed as bits, unlike the integer MAXMIPLEVEL and MAXANISOTROPY below.
    case D3DSAMP_MIPMAPLODBIAS:
        return {ValueRule::Float, nullptr};
    case D3DSAMP_BORDERCOLOR:
    case D3DSAMP_MAXMIPLEVEL:
    case D3DSAMP_MAXANISOTROPY:
        return {ValueRule::Integer, nullptr};
    default:
        return {ValueRule::None, nullptr};
    }
}

// Gives ApplyRule a string it can always write to. The scratch string belongs to the caller and
// has to outlive the call that uses the result.
std::string* ErrorOut(std::string* pError, std::string* pScratch)
{
    return pError ? pError : pScratch;
}
} // namespace

// Maps render state names to D3DRENDERSTATETYPE values. Underscores are left out here as well, so
// D3DRS_POINTSIZE_MIN is written POINTSIZEMIN. No entry has the value 0, so a zero from Lookup
// means an unknown name.
const CKeywordTable& GetRenderStateNames()
{
    static const CKeywordTable table{
        {"ZENABLE", D3DRS_ZENABLE},
        {"FILLMODE", D3DRS_FILLMODE},
        {"SHADEMODE", D3DRS_SHADEMODE},
        {"ZWRITEENABLE", D3DRS_ZWRITEENABLE},
        {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE},
        {"LASTPIXEL", D3DRS_LASTPIXEL},
        {"SRCBLEND", D3DRS_SRCBLEND},
        {"DESTBLEND", D3DRS_DESTBLEND},
        {"CULLMODE", D3DRS_CULLMODE},
        {"ZFUNC", D3DRS_ZFUNC},
        {"ALPHAREF", D3DRS_ALPHAREF},
        {"ALPHAFUNC", D3DRS_ALPHAFUNC},
        {"DITHERENABLE", D3DRS_DITHERENABLE},
        {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
        {"FOGENABLE", D3DRS_FOGENABLE},
        {"SPECULARENABLE", D3DRS_SPECULARENABLE},
        {"FOGCOLOR", D3DRS_FOGCOLOR},
        {"FOGTABLEMODE", D3DRS_FOGTABLEMODE},
        {"FOGSTART", D3DRS_FOGSTART},
        {"FOGEND", D3DRS_FOGEND},
        {"FOGDENSITY", D3DRS_FOGDENSITY},
        {"DEPTHBIAS", D3DRS_DEPTHBIAS},
        {"RANGEFOGENABLE", D3DRS_RANGEFOGENABLE},
        {"STENCILENABLE", D3DRS_STENCILENABLE},
        {"STENCILFAIL", D3DRS_STENCILFAIL},
        {"STENCILZFAIL", D3DRS_STENCILZFAIL},
        {"STENCILPASS", D3DRS_STENCILPASS},
        {"STENCILFUNC", D3DRS_STENCILFUNC},
        {"STENCILREF", D3DRS_STENCILREF},
        {"STENCILMASK", D3DRS_STENCILMASK},
        {"STENCILWRITEMASK", D3DRS_STENCILWRITEMASK},
        {"TEXTUREFACTOR", D3DRS_TEXTUREFACTOR},
        {"WRAP0", D3DRS_WRAP0},
        {"WRAP1", D3DRS_WRAP1},
        {"WRAP2", D3DRS_WRAP2},
        {"WRAP3", D3DRS_WRAP3},
        {"WRAP4", D3DRS_WRAP4},
        {"WRAP5", D3DRS_WRAP5},
        {"WRAP6", D3DRS_WRAP6},
        {"WRAP7", D3DRS_WRAP7},
        {"CLIPPING", D3DRS_CLIPPING},
        {"LIGHTING", D3DRS_LIGHTING},
        {"AMBIENT", D3DRS_AMBIENT},
        {"FOGVERTEXMODE", D3DRS_FOGVERTEXMODE},
        {"COLORVERTEX", D3DRS_COLORVERTEX},
        {"LOCALVIEWER", D3DRS_LOCALVIEWER},
        {"NORMALIZENORMALS", D3DRS_NORMALIZENORMALS},
        {"DIFFUSEMATERIALSOURCE", D3DRS_DIFFUSEMATERIALSOURCE},
        {"SPECULARMATERIALSOURCE", D3DRS_SPECULARMATERIALSOURCE},
        {"AMBIENTMATERIALSOURCE", D3DRS_AMBIENTMATERIALSOURCE},
        {"EMISSIVEMATERIALSOURCE", D3DRS_EMISSIVEMATERIALSOURCE},
        {"VERTEXBLEND", D3DRS_VERTEXBLEND},
        {"CLIPPLANEENABLE", D3DRS_CLIPPLANEENABLE},
        {"POINTSIZE", D3DRS_POINTSIZE},
        {"POINTSIZEMIN", D3DRS_POINTSIZE_MIN},
        {"POINTSPRITEENABLE", D3DRS_POINTSPRITEENABLE},
        {"POINTSCALEENABLE", D3DRS_POINTSCALEENABLE},
        {"POINTSCALEA", D3DRS_POINTSCALE_A},
        {"POINTSCALEB", D3DRS_POINTSCALE_B},
        {"POINTSCALEC", D3DRS_POINTSCALE_C},
        {"MULTISAMPLEANTIALIAS", D3DRS_MULTISAMPLEANTIALIAS},
        {"MULTISAMPLEMASK", D3DRS_MULTISAMPLEMASK},
        {"PATCHEDGESTYLE", D3DRS_PATCHEDGESTYLE},
        {"DEBUGMONITORTOKEN", D3DRS_DEBUGMONITORTOKEN},
        {"POINTSIZEMAX", D3DRS_POINTSIZE_MAX},
        {"INDEXEDVERTEXBLENDENABLE", D3DRS_INDEXEDVERTEXBLENDENABLE},
        {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE},
        {"TWEENFACTOR", D3DRS_TWEENFACTOR},
        {"BLENDOP", D3DRS_BLENDOP},
    };
    return table;
}

// Stage state names. Sampler settings such as filters are not accepted here, as Direct3D 9 keeps
// them in a separate set of states.
const CKeywordTable& GetTextureStageStateNames()
{
    static const CKeywordTable table{
        {"COLOROP", D3DTSS_COLOROP},
        {"COLORARG1", D3DTSS_COLORARG1},
        {"COLORARG2", D3DTSS_COLORARG2},
        {"ALPHAOP", D3DTSS_ALPHAOP},
        {"ALPHAARG1", D3DTSS_ALPHAARG1},
        {"ALPHAARG2", D3DTSS_ALPHAARG2},
        {"BUMPENVMAT00", D3DTSS_BUMPENVMAT00},
        {"BUMPENVMAT01", D3DTSS_BUMPENVMAT01},
        {"BUMPENVMAT10", D3DTSS_BUMPENVMAT10},
        {"BUMPENVMAT11", D3DTSS_BUMPENVMAT11},
        {"TEXCOORDINDEX", D3DTSS_TEXCOORDINDEX},
        {"BUMPENVLSCALE", D3DTSS_BUMPENVLSCALE},
        {"BUMPENVLOFFSET", D3DTSS_BUMPENVLOFFSET},
        {"TEXTURETRANSFORMFLAGS", D3DTSS_TEXTURETRANSFORMFLAGS},
        {"COLORARG0", D3DTSS_COLORARG0},
        {"ALPHAARG0", D3DTSS_ALPHAARG0},
        {"RESULTARG", D3DTSS_RESULTARG},
    };
    return table;
}

// Sampler state names; their values come from a different enumeration than the stage states, so
// the numbers of the two tables overlap and must not be mixed.
const CKeywordTable& GetSamplerStateNames()
{
    static const CKeywordTable table{
        {"ADDRESSU", D3DSAMP_ADDRESSU},         {"ADDRESSV", D3DSAMP_ADDRESSV},
        {"ADDRESSW", D3DSAMP_ADDRESSW},         {"BORDERCOLOR", D3DSAMP_BORDERCOLOR},
        {"MAGFILTER", D3DSAMP_MAGFILTER},       {"MINFILTER", D3DSAMP_MINFILTER},
        {"MIPFILTER", D3DSAMP_MIPFILTER},       {"MIPMAPLODBIAS", D3DSAMP_MIPMAPLODBIAS},
        {"MAXMIPLEVEL", D3DSAMP_MAXMIPLEVEL},   {"MAXANISOTROPY", D3DSAMP_MAXANISOTROPY},
    };
    return table;
}

// World matrices have no name here, so the text WORLD is reported as unknown.
const CKeywordTable& GetTransformNames()
{
    static const CKeywordTable table{
        {"VIEW", D3DTS_VIEW},         {"PROJECTION", D3DTS_PROJECTION}, {"TEXTURE0", D3DTS_TEXTURE0},
        {"TEXTURE1", D3DTS_TEXTURE1}, {"TEXTURE2", D3DTS_TEXTURE2},     {"TEXTURE3", D3DTS_TEXTURE3},
        {"TEXTURE4", D3DTS_TEXTURE4}, {"TEXTURE5", D3DTS_TEXTURE5},     {"TEXTURE6", D3DTS_TEXTURE6},
        {"TEXTURE7", D3DTS_TEXTURE7},
    };
    return table;
}

// Passes pError on unchanged, null included, because Lookup checks it. The result is a DWORD that
// the caller casts to the state type after making sure there was no error.
DWORD ParseRenderStateName(const std::string& text, std::string* pError)
{
    return GetRenderStateNames().Lookup(text, pError);
}

DWORD ParseTextureStageStateName(const std::string& text, std::string* pError)
{
    return GetTextureStageStateNames().Lookup(text, pError);
}

DWORD ParseSamplerStateName(const std::string& text, std::string* pError)
{
    return GetSamplerStateNames().Lookup(text, pError);
}

DWORD ParseTransformName(const std::string& text, std::string* pError)
{
    return GetTransformNames().Lookup(text, pError);
}

// Expects the state found by ParseRenderStateName. For ZFUNC and "LessEqual" the rule selects
// CompareKeywords and the result is D3DCMP_LESSEQUAL; for FOGSTART and "1.0" it is 0x3F800000.
DWORD ParseRenderStateValue(D3DRENDERSTATETYPE state, const std::string& text, std::string* pError)
{
    std::string scratch;
    return ApplyRule(RenderStateRule(state), text, ErrorOut(pError, &scratch));
}

// Same steps with the stage rules. The scratch string only absorbs the message when the caller
// passes no pError.
DWORD ParseTextureStageStateValue(D3DTEXTURESTAGESTATETYPE state, const std::string& text, std::string* pError)
{
    std::string scratch;
    return ApplyRule(TextureStageStateRule(state), text, ErrorOut(pError, &scratch));
}

DWORD ParseSamplerStateValue(D3DSAMPLERSTATETYPE state, const std::string& text, std::string* pError)
{
    std::string scratch;
    return ApplyRule(SamplerStateRule(state), text, ErrorOut(pError, &scratch));
}

// A failed lookup casts 0 to the enumeration, so the returned kind means something only when
// pError stayed empty.
ShaderConstantKind ParseConstantType(const std::string& text, std::string* pError)
{
    static const CKeywordTable table = {
        {"FLOAT4", static_cast<DWORD>(ShaderConstantKind::Float4)},
        {"MATRIX", static_cast<DWORD>(ShaderConstantKind::Matrix)},
        {"MATRIXARRAY", static_cast<DWORD>(ShaderConstantKind::MatrixArray)},
        {"MATRIXARRAY4X3", static_cast<DWORD>(ShaderConstantKind::MatrixArray4x3)},
        {"FLOAT4ARRAY", static_cast<DWORD>(ShaderConstantKind::Float4Array)},
    };
    std::string scratch;
    return static_cast<ShaderConstantKind>(table.Lookup(text, ErrorOut(pError, &scratch)));
}

namespace
{
// Covers a subset of the Direct3D vertex element types. Each type listed here has a size in
// GetDeclarationTypeSize; keep the two in step when adding one.
const CKeywordTable& DeclarationTypeKeywords()
{
    static const CKeywordTable table = {
        {"FLOAT1", D3DDECLTYPE_FLOAT1}, {"FLOAT2", D3DDECLTYPE_FLOAT2}, {"FLOAT3", D3DDECLTYPE_FLOAT3},
        {"FLOAT4", D3DDECLTYPE_FLOAT4}, {"COLOR", D3DDECLTYPE_D3DCOLOR}, {"UBYTE4", D3DDECLTYPE_UBYTE4},
        {"SHORT2", D3DDECLTYPE_SHORT2}, {"SHORT4", D3DDECLTYPE_SHORT4},
    };
    return table;
}
} // namespace

// FLOAT1 is the constant 0, so a failed parse looks like FLOAT1 unless pError is checked. The cast
// to BYTE matches the field width in D3DVERTEXELEMENT9 and loses nothing for these constants.
BYTE ParseDeclarationType(const std::string& text, std::string* pError)
{
    std::string scratch;
    return static_cast<BYTE>(DeclarationTypeKeywords().Lookup(text, ErrorOut(pError, &scratch)));
}

// POSITION is 0 and so can't be told from a failure by the result alone. COLOR means a usage here,
// whereas in DeclarationTypeKeywords it means the packed D3DCOLOR format.
BYTE ParseDeclarationUsage(const std::string& text, std::string* pError)
{
    static const CKeywordTable table = {
        {"POSITION", D3DDECLUSAGE_POSITION}, {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
        {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}, {"NORMAL", D3DDECLUSAGE_NORMAL},
        {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"TANGENT", D3DDECLUSAGE_TANGENT},
        {"BINORMAL", D3DDECLUSAGE_BINORMAL}, {"COLOR", D3DDECLUSAGE_COLOR},
    };
    std::string scratch;
    return static_cast<BYTE>(table.Lookup(text, ErrorOut(pError, &scratch)));
}

// Size of a vertex element in bytes, from which offsets can be added up: FLOAT3, COLOR and FLOAT2
// in a row take 12 + 4 + 8 = 24.
unsigned GetDeclarationTypeSize(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    // An unlisted type has size 0, which would not advance an offset.
    default:
        return 0;
    }
}
