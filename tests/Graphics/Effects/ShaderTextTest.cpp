// What the effect loader makes of shader constants, declarations and shader
// code before any device is involved: constant registers, the declarations
// it writes in front of high-level code, its messages, shaders that do not
// compile, and the compiler's errors shown against the source.
#include "Engine/Effect.h"
#include "Engine/EffectLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Feeds effect documents to EffectLoader and checks three results: the entries left in the passes,
// the declarations written in front of high-level shader code, and the exact messages. A refused
// element does not make the load fail; it is left out and reported, so tests look at the messages
// as well as the result. The loader must outlive the load where declarations are asked for,
// because it keeps those of the last pass it read. The last two tests call the error formatter and
// the vector parser directly.
struct Loaded
{
    Effect effect;
    std::vector<std::string> messages;
};

// The loader stays for the declarations of the last pass read.
bool Load(EffectLoader& loader, const std::string& text, Loaded* pLoaded)
{
    // Passes the length explicitly, so the text is not taken to end at a terminator.
    const bool bResult = loader.LoadFromMemory(text.data(), text.size(), &pLoaded->effect);
    pLoaded->messages = loader.GetMessages();
    return bResult;
}

// Puts the elements where the tests look for them: technique 0, pass 0.
std::string InPass(const std::string& elements)
{
    return "<Effect><Name>E</Name><Technique><Pass>" + elements + "</Pass></Technique></Effect>";
}

// A constant without Register starts where the one before it ended, and vertex and pixel shaders
// count separately. A Matrix takes four registers, a Float4 one, and each element of a
// MatrixArray4x3 three.
TEST(ShaderConstants, TakeRegistersInOrderAndAreDeclaredInFrontOfHighLevelCode)
{
    EffectLoader loader;
    Loaded loaded;
    // World takes c0 to c3, View c4 to c7 and Tint c8. Bones jumps to c10 and takes 5 * 3 = 15
    // registers, so One follows at c25 and the literal at c26. On the pixel side Heat takes c0 and
    // Pair 2 * 4 = 8 registers from c1, which leaves c9 for the literal. Type names are read
    // without regard to case, as "matrix" shows.
    ASSERT_TRUE(Load(loader, InPass(R"X(
      <Stage><Texture Value="Variable:Diffuse"/></Stage>
      <Stage/>
      <Stage><Texture Value="Variable:Glow"/></Stage>
      <VertexShaderConstant Type="Matrix" Value="Variable:World"/>
      <VertexShaderConstant Type="matrix" Value="Variable:View"/>
      <VertexShaderConstant Type="Float4" Value="Variable:Tint" Params="Tint" ParamW="Alpha"/>
      <VertexShaderConstant Type="MatrixArray4x3" Register="10" ArraySize="5" Value="Variable:Bones"/>
      <VertexShaderConstant Type="Float4Array" ArraySize="1" Value="Variable:One"/>
      <VertexShaderConstant Type="Float4" Value="(1, 2,3,   4)"/>
      <PixelShaderConstant Type="Float4" Value="Variable:Heat"/>
      <PixelShaderConstant Type="MatrixArray" ArraySize="2" Value="Variable:Pair"/>
      <PixelShaderConstant Type="Float4" Value="(0.5,0.5,0.5,1)"/>)X"),
                     &loaded));
    EXPECT_EQ(loaded.messages, std::vector<std::string>());
    Technique& technique = *loaded.effect.GetTechnique(0);
    const Pass& pass = *technique.GetPass(0);

    struct Expected
    {
        unsigned firstRegister;
        ShaderConstantKind kind;
        unsigned arraySize;
        const char* pszVariable;
    };
    // An ASSERT inside a lambda leaves the lambda alone; the test goes on after it.
    auto check = [](const std::vector<Pass::ConstantEntry>& entries, const std::vector<Expected>& expected) {
        ASSERT_EQ(entries.size(), expected.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].firstRegister, expected[i].firstRegister) << i;
            EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
            EXPECT_EQ(entries[i].arraySize, expected[i].arraySize) << i;
            EXPECT_EQ(entries[i].variable->GetName(), expected[i].pszVariable) << i;
        }
    };
    // The array size of a 4x3 array is stored in vectors, 5 * 3 = 15, while a MatrixArray keeps
    // its count of matrices. A literal has size 0 and a fixed name, as no variable of the
    // technique stands behind it.
    check(pass.GetVertexShaderConstants(), {{0, ShaderConstantKind::Matrix, 1, "World"},
                                            {4, ShaderConstantKind::Matrix, 1, "View"},
                                            {8, ShaderConstantKind::Float4, 1, "Tint"},
                                            {10, ShaderConstantKind::MatrixArray4x3, 15, "Bones"},
                                            {25, ShaderConstantKind::Float4Array, 1, "One"},
                                            {26, ShaderConstantKind::Float4, 0, "LocalVertexShaderConstant"}});
    check(pass.GetPixelShaderConstants(), {{0, ShaderConstantKind::Float4, 1, "Heat"},
                                           {1, ShaderConstantKind::MatrixArray, 2, "Pair"},
                                           {9, ShaderConstantKind::Float4, 0, "LocalPixelShaderConstant"}});
    // The pass and the technique share one variable object, which is how a value set on the
    // technique by name reaches the constant.
    EXPECT_EQ(pass.GetVertexShaderConstants()[0].variable, technique.GetVariable("World").variable);
    EXPECT_EQ(pass.GetVertexShaderConstants()[5].variable->GetVector()[3], 4.0f);
    // Arrays accept as many elements as the constant declares.
    EXPECT_EQ(technique.GetVariable("Bones").variable->GetType(), TVVectorArray);
    // Counted in vectors for a 4x3 array, so a caller may set 15 rows for the five bones.
    EXPECT_EQ(technique.GetVariable("Bones").variable->GetArrayCapacity(), 15u);
    EXPECT_EQ(technique.GetVariable("Pair").variable->GetType(), TVMatrixArray);
    // A single constant does not fix the variable's type: it stays undefined until a value is set.
    EXPECT_EQ(technique.GetVariable("World").variable->GetType(), TVUndefined);
    // Params names the tuning of the components, and ParamW replaces it for the fourth one.
    const Technique::VariableEntry& tint = technique.GetVariable("Tint");
    EXPECT_EQ(tint.tuningNames[0], "Tint");
    EXPECT_EQ(tint.tuningNames[2], "Tint");
    EXPECT_EQ(tint.tuningNames[3], "Alpha");

    // Here the array size is the one written in the document, Bones[5] and not 15. A size of 1
    // gets no brackets, and the literal, having no name that code could use, gets no line.
    EXPECT_EQ(loader.MakeVertexShaderDeclarations("CODE"), "float4x4 World : register(c0);\n"
                                                           "float4x4 View : register(c4);\n"
                                                           "float4 Tint : register(c8);\n"
                                                           "float4x3 Bones[5] : register(c10);\n"
                                                           "float4 One : register(c25);\n"
                                                           "CODE");
    // The samplers end with an empty line, then the constants follow. Glow is s2 because the empty
    // Stage element still counts as stage 1.
    EXPECT_EQ(loader.MakePixelShaderDeclarations("CODE"), "sampler Diffuse : register(s0);\n"
                                                          "sampler Glow : register(s2);\n"
                                                          "\n"
                                                          "float4 Heat : register(c0);\n"
                                                          "float4x4 Pair[2] : register(c1);\n"
                                                          "CODE");
}

// Registers and declarations are counted per pass; carried over, they would put B at c4 and leave
// A and T in the text of the second pass.
TEST(ShaderConstants, EveryPassStartsAtRegisterZeroWithNoDeclarations)
{
    EffectLoader loader;
    Loaded loaded;
    ASSERT_TRUE(Load(loader, R"X(<Effect><Technique>
      <Pass><VertexShaderConstant Type="Matrix" Value="Variable:A"/>
            <Stage><Texture Value="Variable:T"/></Stage></Pass>
      <Pass><VertexShaderConstant Type="Float4" Value="Variable:B"/></Pass>
    </Technique></Effect>)X",
                     &loaded));
    EXPECT_EQ(loaded.effect.GetTechnique(0)->GetPass(1)->GetVertexShaderConstants()[0].firstRegister, 0u);
    EXPECT_EQ(loader.MakeVertexShaderDeclarations(""), "float4 B : register(c0);\n");
    // The second pass has no textures and no pixel constants, so just the empty line that ends the
    // sampler section remains.
    EXPECT_EQ(loader.MakePixelShaderDeclarations(""), "\n");
}

// A refused constant leaves one message and no entry. The limits are 256 registers for vertex
// shaders and 224 for pixel shaders, and they bound both the array size and the last register
// used.
TEST(ShaderConstants, AConstantThatCannotBeReadOrDoesNotFitIsRefused)
{
    const char kTypes[] = "\"Matrix\", \"Float4\", \"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"";
    struct Case
    {
        const char* pszElement;
        std::string message;
    };
    // The last register is the first plus the count less one: a Matrix at 253 ends at 256, 64
    // matrices from 4 end at 4 + 256 - 1 = 259, and five vectors from 220 end at 224, one past the
    // last pixel register. The size 1073741824 has to be refused before it is multiplied: times
    // four it is 2 to the power 32, which wraps to 0 in 32 bits and would seem to fit.
    const Case cases[] = {
        {R"X(<VertexShaderConstant Type="Vector" Value="Variable:V"/>)X",
         std::string("Error in VertexShaderConstant->Type: Find Vector; Expected ") + kTypes + "\n"},
        {R"X(<PixelShaderConstant Type="Float4" Register="c3" Value="Variable:V"/>)X",
         "Error in PixelShaderConstant->Register: Find c3; Expected Integer\n"},
        {R"X(<VertexShaderConstant Type="Float4" Value="1 2 3 4"/>)X",
         "Error in VertexShaderConstant->Value: Find 1 2 3 4; Expected variable or vector\n"},
        {R"X(<VertexShaderConstant Type="Float4Array" ArraySize="0" Value="Variable:V"/>)X",
         "Error in VertexShaderConstant->ArraySize: Find 0; Expected Integer from 1 to 256\n"},
        {R"X(<VertexShaderConstant Type="MatrixArray" ArraySize="1073741824" Value="Variable:V"/>)X",
         "Error in VertexShaderConstant->ArraySize: Find 1073741824; Expected Integer from 1 to 256\n"},
        {R"X(<PixelShaderConstant Type="Float4Array" ArraySize="many" Value="Variable:V"/>)X",
         "Error in PixelShaderConstant->ArraySize: Find many; Expected Integer from 1 to 224\n"},
        {R"X(<VertexShaderConstant Type="Matrix" Register="253" Value="Variable:V"/>)X",
         "Error in VertexShaderConstant->Register: registers 253 to 256 lie outside the 256 constant registers\n"},
        {R"X(<VertexShaderConstant Type="MatrixArray" ArraySize="64" Register="4" Value="Variable:V"/>)X",
         "Error in VertexShaderConstant->Register: registers 4 to 259 lie outside the 256 constant registers\n"},
        {R"X(<PixelShaderConstant Type="Float4Array" Register="220" ArraySize="5" Value="Variable:V"/>)X",
         "Error in PixelShaderConstant->Register: registers 220 to 224 lie outside the 224 constant registers\n"},
        {R"X(<PixelShaderConstant Type="Float4" Register="-5" Value="Variable:V"/>)X",
         "Error in PixelShaderConstant->Register: registers -5 to -5 lie outside the 224 constant registers\n"},
        {R"X(<PixelShaderConstant Value="Variable:V"/>)X",
         "Error: PixelShaderConstant without Type attribute; the element was skipped."},
    };
    for (const Case& c : cases)
    {
        EffectLoader loader;
        Loaded loaded;
        // The load succeeds in each case: a bad constant costs its own element, not the effect.
        ASSERT_TRUE(Load(loader, InPass(c.pszElement), &loaded)) << c.pszElement;
        // Compares the whole list, so a second message for the same mistake would fail too.
        EXPECT_EQ(loaded.messages, std::vector<std::string>{c.message}) << c.pszElement;
        const Pass& pass = *loaded.effect.GetTechnique(0)->GetPass(0);
        EXPECT_TRUE(pass.GetVertexShaderConstants().empty() && pass.GetPixelShaderConstants().empty())
            << c.pszElement;
    }

    // The last registers still fit; a constant whose value is refused keeps
    // its registers.
    EffectLoader loader;
    Loaded loaded;
    // A Matrix at 252 ends at 255, the last register. The value "bad" is refused after its type
    // has been read, so c0 to c3 stay taken and Next lands on c4; moving up would shift the
    // constants behind it away from where shader code expects them.
    ASSERT_TRUE(Load(loader, InPass(R"X(
      <VertexShaderConstant Type="Matrix" Register="252" Value="Variable:Last"/>
      <PixelShaderConstant Type="Matrix" Value="bad"/>
      <PixelShaderConstant Type="Float4" Value="Variable:Next"/>)X"),
                     &loaded));
    const Pass& pass = *loaded.effect.GetTechnique(0)->GetPass(0);
    ASSERT_EQ(pass.GetVertexShaderConstants().size(), 1u);
    ASSERT_EQ(pass.GetPixelShaderConstants().size(), 1u);
    EXPECT_EQ(pass.GetPixelShaderConstants()[0].firstRegister, 4u);
}

// Reading goes on after a bad element, so one load reports all of these problems, in document
// order.
TEST(ShaderElements, DeclarationMatchAndLinkProblemsAreReportedElementByElement)
{
    EffectLoader loader;
    Loaded loaded;
    // The seven Register elements give eight messages, as number 3 has both a missing type and an
    // unknown semantic. A missing Semantics stops the reading of that element at once, a bad
    // number does so before type and semantic are looked up.
    ASSERT_TRUE(Load(loader, InPass(R"X(
      <VertexShader Link="Nowhere">
        <Declaration><Stream>
          <Register Number="0" Type="Float3"/>
          <Register Number="x" Type="Float3" Semantics="Position"/>
          <Register Type="Float3" Semantics="Position"/>
          <Register Number="-1" Type="Float3" Semantics="Position"/>
          <Register Number="1" Type="Float5" Semantics="Normal"/>
          <Register Number="2" Type="Float2" Semantics="Specular"/>
          <Register Number="3" Semantics="Fog"/>
        </Stream></Declaration>
        <Match Value="Power" Equal="1"/>
      </VertexShader>
      <PixelShader Link="Nowhere"><Match Value="Variable:Power" Equal="three"/></PixelShader>)X"),
                     &loaded));
    const std::string kTypes = "COLOR, FLOAT1, FLOAT2, FLOAT3, FLOAT4, SHORT2, SHORT4, UBYTE4";
    const std::string kUsages = "BINORMAL, BLENDINDICES, BLENDWEIGHT, COLOR, NORMAL, POSITION, TANGENT, TEXCOORD";
    // An absent attribute is reported like an empty one, hence "Find ;". A Match needs the
    // "Variable:" prefix in Value and an integer in Equal, and the failing link is reported after
    // the Match inside the same element.
    const std::vector<std::string> expected = {
        "Error in Declaration->Stream->Register->Semantics: empty value\n",
        "Error in Declaration->Stream->Register->Number: Find x; Expected Integer\n",
        "Error in Declaration->Stream->Register->Number: Find ; Expected Integer\n",
        "Error in Declaration->Stream->Register->Number: Find -1; Expected Integer\n",
        "Error in Declaration->Stream->Register->Type: Find Float5; Expected one of: " + kTypes + "\n",
        "Error in Declaration->Stream->Register->Semantic: Find Specular; Expected one of: " + kUsages + "\n",
        "Error in Declaration->Stream->Register->Type: Find ; Expected one of: " + kTypes + "\n",
        "Error in Declaration->Stream->Register->Semantic: Find Fog; Expected one of: " + kUsages + "\n",
        "Expected variable in 'Value' attribute\n",
        "Can't find link to vertex shader Nowhere\n",
        "Expected integer in 'Equal' attribute\n",
        "Can't find link to pixel shader Nowhere\n",
    };
    // Exact equality also fixes the order and the trailing line breaks.
    EXPECT_EQ(loaded.messages, expected);
    const Pass& pass = *loaded.effect.GetTechnique(0)->GetPass(0);
    // A shader whose link is not found adds no entry, so the pass never holds one without a shader
    // object.
    EXPECT_TRUE(pass.GetVertexShaders().empty());
    EXPECT_TRUE(pass.GetPixelShaders().empty());
}

// One shader that fails takes its whole technique with it: Broken goes although its first pass is
// good, while Kept, which follows it, stays and moves to index 0.
TEST(ShaderCode, CodeThatDoesNotCompileDropsItsTechniqueAndShowsTheLineItFailedOn)
{
    // No device is needed to get this far: compiling comes first.
    EffectLoader loader;
    Loaded loaded;
    // The line breaks inside the CDATA sections matter, because the messages are checked for whole
    // source lines.
    ASSERT_TRUE(Load(loader, R"X(<Effect><Name>E</Name>
      <Technique><Name>Broken</Name>
        <Pass><RenderState State="Lighting" Value="FALSE"/></Pass>
        <Pass>
          <PixelShaderConstant Type="Float4" Value="Variable:Tint"/>
          <PixelShader><Code Type="HLSL" Profile="ps_3_0"><![CDATA[float4 main() : COLOR
{ return Tint * undeclared; }]]></Code></PixelShader>
        </Pass>
      </Technique>
      <Technique><Name>Assembly</Name>
        <Pass><VertexShader><Code><![CDATA[vs_2_0
bogus r0, r1
]]></Code></VertexShader></Pass>
      </Technique>
      <Technique><Name>Kept</Name><Pass/></Technique>
    </Effect>)X",
                     &loaded));
    ASSERT_EQ(loaded.effect.GetTechniqueCount(), 1);
    EXPECT_EQ(loaded.effect.GetTechnique(0)->GetName(), "Kept");
    // One message for each dropped technique, in document order; an ASSERT because both are
    // indexed below.
    ASSERT_EQ(loaded.messages.size(), 2u);
    // The high-level source is the generated text: an empty sampler section and
    // one constant line come before the code.
    const std::string& pixel = loaded.messages[0];
    // The 24 characters include the line break here; in the vertex message below, whose prefix is
    // one letter longer, they end at the space.
    EXPECT_EQ(pixel.substr(0, 24), "Error in pixel shader: \n") << pixel;
    EXPECT_NE(pixel.find("\n{ return Tint * undeclared; }\n"), std::string::npos) << pixel;
    // The faulty line is the second of the code but the fourth of the compiled text: an empty
    // line, the declaration of Tint, the line with main, then this one.
    EXPECT_NE(pixel.find(":4"), std::string::npos) << pixel;
    EXPECT_NE(pixel.find(" ^\n"), std::string::npos) << pixel;
    const std::string& vertex = loaded.messages[1];
    EXPECT_EQ(vertex.substr(0, 24), "Error in vertex shader: ") << vertex;
    EXPECT_NE(vertex.find("\nbogus r0, r1\n"), std::string::npos) << vertex;
}

// FormatShaderErrors puts the source line named by an error beneath it, with a caret under the
// column if one is given.
TEST(ShaderCode, CompilerErrorsAreShownAgainstTheirSourceLines)
{
    // Four lines: a comment ended by CR LF, an empty one, the assignment, and a last one without a
    // line break. The CR must not show up in the quoted line.
    const std::string source = "// generated\r\n\nfloat4 x = y;\nreturn;";
    struct Case
    {
        const char* pszErrors;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"memory(3,7): error X3004: undeclared identifier 'y'\n",
         "memory(3,7): error X3004: undeclared identifier 'y'\nfloat4 x = y;\n       ^\n"},
        {"<anonymous>:3:11: E5005: Identifier \"y\" is not declared.\n",
         "<anonymous>:3:11: E5005: Identifier \"y\" is not declared.\nfloat4 x = y;\n           ^\n"},
        {"Line 1: Error \"syntax error\" from bison\n", "Line 1: Error \"syntax error\" from bison\n// generated\n"},
        {"a(1,2): first\r\nb(4,99999999999999): second\r\n", "a(1,2): first\n// generated\n  ^\nb(4,99999999999999): "
                                                              "second\nreturn;\n       ^\n"},
        // Line numbers outside the source point nowhere; other lines stay.
        {"memory(0,1): zero\nmemory(5,1): past\nLine 77: far\ncompilation failed\n",
         "memory(0,1): zero\nmemory(5,1): past\nLine 77: far\ncompilation failed\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatShaderErrors(c.pszErrors, source), c.pszExpected) << c.pszErrors;
}

// Parentheses, commas and exactly four numbers are required; signs, fractions, exponents and
// spaces after commas are accepted.
TEST(ShaderCode, LiteralVectorsNeedFourNumbersInParentheses)
{
    struct Case
    {
        const char* pszText;
        bool bRead;
    };
    const Case cases[] = {{"(1,2,3,4)", true},    {"(1, 2, 3, 4)", true},     {"(-1.5,0,0,1e2)", true},
                          {"1, 2, 3, 4", false},  {"(1, 2, 3)", false},       {"1 2 3 4", false},
                          {"(1, x, 3, 4)", false}};
    for (const Case& c : cases)
    {
        EffectVariable variable("V", "");
        EXPECT_EQ(ParseVectorValue(c.pszText, &variable), c.bRead) << c.pszText;
    }
    EffectVariable dword("D", "");
    // The variable already has a type, and parsing does not change it.
    dword.SetDWORD(7);
    // True says that the text is a vector, not that it was stored: the variable stays a DWORD and
    // its vector still reads 0.
    EXPECT_TRUE(ParseVectorValue("(1,2,3,4)", &dword));
    EXPECT_EQ(dword.GetType(), TVDWORD);
    EXPECT_EQ(dword.GetVector()[0], 0.0f);
}
} // namespace
