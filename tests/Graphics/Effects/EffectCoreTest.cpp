// Effect variables, techniques and effects, without a device.
#include "Engine/Effect.h"
#include "Engine/EffectVariable.h"
#include "Engine/Technique.h"
#include "Engine/TuningControl.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Checks how effect data is held and handed on: a variable takes its kind from the setters, a
// technique owns named variables that its passes point to, and an effect holds techniques stamped
// with its name. Much of the work is about ownership, since a copied technique or effect must get
// its own variables and have its passes point to those, not to the source's. Tuning values arrive
// by name and end up in single vector components. Errors are reported through the log, so several
// tests read it back with LogCapture. This matrix is both the expected start value of a variable
// and sample input.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string Printed(const EffectVariable& variable)
{
    // The capture must exist before Print() runs, as the printed text is read back from the log.
    LogCapture log;
    variable.Print();
    return log.Text();
}

TEST(EffectVariable, StartsUndefinedWithItsStartValues)
{
    EffectVariable v("Diffuse", "Basic");
    EXPECT_EQ(v.GetType(), TVUndefined);
    // A variable without a kind still prints, with a question mark in place of a value.
    EXPECT_EQ(Printed(v), "TVUndefined:?;");
    EXPECT_EQ(v.GetDWORD(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.GetVector()[i], 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v.GetMatrix()[i], kIdentity[i]);
    EXPECT_EQ(v.GetTexture(), nullptr);
    EXPECT_EQ(v.GetName(), "Diffuse");
}

TEST(EffectVariable, TheFirstScalarKindAssignedFixesTheKind)
{
    const float vector[4] = {1, 2, 3, 4};
    EffectVariable d("d", "");
    d.SetDWORD(5);
    d.SetDWORD(7);
    // The kind was fixed as DWORD by the first setter, so this call changes neither the kind nor
    // the stored vector, which stays at zero.
    d.SetVector(vector); // ignored in silence
    EXPECT_EQ(d.GetType(), TVDWORD);
    EXPECT_EQ(d.GetDWORD(), 7u);
    EXPECT_EQ(d.GetVector()[0], 0.0f);

    EffectVariable m("m", "");
    float matrix[16];
    // Each element equals its index, so a transposed or shifted copy would show at element 13.
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    m.SetMatrix(matrix);
    m.SetDWORD(3);
    EXPECT_EQ(m.GetType(), TVMatrix);
    EXPECT_EQ(m.GetDWORD(), 0u);
    EXPECT_EQ(m.GetMatrix()[13], 13.0f);

    // An array setter takes over any kind; scalars are refused afterwards.
    const float data[8] = {};
    d.SetArrayCapacity(2);
    // The array setter changes the kind, but the old DWORD stays stored: GetDWORD() below still
    // gives 7, not the refused 9.
    d.SetVectorArray(data, 2);
    d.SetDWORD(9);
    EXPECT_EQ(d.GetType(), TVVectorArray);
    EXPECT_EQ(d.GetDWORD(), 7u);
}

TEST(EffectVariable, ArraysAreBorrowedAndCutToTheCapacity)
{
    // Twelve floats make three float4 vectors, one more than the capacity of 2 used below.
    float data[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EffectVariable v("Bones", "Skin");
    {
        LogCapture log;
        // The count taken is the smaller of the count given and the capacity, here 0 of 3, and the
        // log names both along with the effect and the variable.
        v.SetVectorArray(data, 3); // capacity never set: takes nothing
        EXPECT_EQ(v.GetVectorArrayCount(), 0u);
        EXPECT_TRUE(log.HasLine("Error: constant float4 vector array too big (3 > 0) [Skin: Bones]")) << log.Text();
    }
    v.SetArrayCapacity(2);
    {
        LogCapture log;
        // A count equal to the capacity fits and logs nothing.
        v.SetVectorArray(data, 2);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(v.GetVectorArrayCount(), 2u);
        // The variable keeps the caller's pointer instead of copying, so the data has to outlive
        // its use through the variable.
        EXPECT_EQ(v.GetVectorArray(), data);
    }
    {
        LogCapture log;
        v.SetVectorArray(data, 3);
        EXPECT_TRUE(log.HasLine("Error: constant float4 vector array too big (3 > 2) [Skin: Bones]")) << log.Text();
        // An array that is too big is cut rather than refused: the first two vectors are taken.
        EXPECT_EQ(v.GetVectorArrayCount(), 2u);
    }
    data[4] = 40.0f; // written in place: read through the pointer
    EXPECT_EQ(v.GetVectorArray()[4], 40.0f);
    {
        LogCapture log;
        EffectVariable m("Palette", "Skin");
        m.SetArrayCapacity(1);
        m.SetMatrixArray(data, 2);
        EXPECT_TRUE(log.HasLine("Error: constant float4x4 matrix array too big (2 > 1) [Skin: Palette]"))
            << log.Text();
        // Only the count is checked, because the twelve floats do not fill one float4x4.
        EXPECT_EQ(m.GetMatrixArrayCount(), 1u);
    }
}

TEST(EffectVariable, PrintsEachKindInItsForm)
{
    EffectVariable d("d", "");
    d.SetDWORD(0xFFFFFFFF);
    // The DWORD is printed as a signed number, so 0xFFFFFFFF comes out as -1.
    EXPECT_EQ(Printed(d), "TVDWORD:-1");

    EffectVariable v("v", "");
    const float vector[4] = {1, 2, 3, 4};
    v.SetVector(vector);
    EXPECT_EQ(Printed(v), "TVVector:(1.000000, 2.000000, 3.000000, 4.000000)");

    EffectVariable m("m", "");
    m.SetMatrix(kIdentity);
    // The later rows are indented by the ten characters of "TVMatrix:(" so that the columns line
    // up. The array form below does the same with a prefix of eighteen.
    EXPECT_EQ(Printed(m), "TVMatrix:(1.000000, 0.000000, 0.000000, 0.000000\n"
                          "          0.000000, 1.000000, 0.000000, 0.000000\n"
                          "          0.000000, 0.000000, 1.000000, 0.000000\n"
                          "          0.000000, 0.000000, 0.000000, 1.000000)");

    EffectVariable t("t", "");
    // Setting a null texture still fixes the kind as TVTexture; the dashes stand for the missing
    // texture.
    t.SetTexture(nullptr);
    EXPECT_EQ(Printed(t), "TVTexture:(-----)");

    // A vector array after a matrix array prints only the vector lines.
    EffectVariable a("a", "");
    a.SetArrayCapacity(2);
    a.SetMatrixArray(kIdentity, 1);
    const float pair[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Replaces the matrix array set just before; Print() must follow the current kind and not
    // output both. The elements follow one another with no line break or separator.
    a.SetVectorArray(pair, 2);
    EXPECT_EQ(Printed(a), "TVVectorArray[0]:(1.000000, 2.000000, 3.000000, 4.000000)"
                          "TVVectorArray[1]:(5.000000, 6.000000, 7.000000, 8.000000)");

    EffectVariable ma("ma", "");
    ma.SetArrayCapacity(1);
    ma.SetMatrixArray(kIdentity, 1);
    EXPECT_EQ(Printed(ma), "TVMatrixArray[0]:(1.000000, 0.000000, 0.000000, 0.000000\n"
                           "                  0.000000, 1.000000, 0.000000, 0.000000\n"
                           "                  0.000000, 0.000000, 1.000000, 0.000000\n"
                           "                  0.000000, 0.000000, 0.000000, 1.000000)");
}

TEST(EffectVariable, AssignmentCopiesNamesToo)
{
    EffectVariable source("Colour", "Basic");
    source.SetDWORD(4);
    EffectVariable target("LocalPixelShaderConstant", "");
    // The target takes on the source's identity as well as its value, so a holder that needs the
    // old name has to set it again.
    target = source;
    EXPECT_EQ(target.GetName(), "Colour");
    EXPECT_EQ(target.GetEffectName(), "Basic");
    EXPECT_EQ(target.GetType(), TVDWORD);
    EXPECT_EQ(target.GetDWORD(), 4u);
}

// A technique with one pass reading "Colour" (a variable), a literal render
// state and a transform.
Technique MakeTechnique()
{
    // The variables are added before the pass, because the pass stores pointers to them. The
    // technique is returned by value, so the tests also rely on those pointers still leading to
    // the technique's own variables afterwards.
    Technique technique;
    technique.SetName("Main");
    technique.SetEffectName("Basic");
    technique.AddVariable("Colour", 0, "", "", "", "");
    technique.AddVariable("World", 0, "", "", "", "");
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, technique.GetVariable("Colour").variable);
    // Without a variable the pass makes one of its own for the literal value, named
    // "LocalRenderState".
    pass.AddRenderState(D3DRS_LIGHTING, FALSE, nullptr);
    pass.AddTransform(D3DTS_TEXTURE0, technique.GetVariable("World").variable);
    technique.AddPass(pass);
    return technique;
}

TEST(Technique, ACopyHasVariablesOfItsOwnThatItsPassesRead)
{
    Technique source = MakeTechnique();
    // Sets the value before copying, so that the copy starts out with both the kind and 0x11.
    source.SetDWORD("Colour", 0x11);
    Technique copy(source);
    // A copy is a different technique to code that compares ids, even though its name and contents
    // match.
    EXPECT_NE(copy.GetId(), source.GetId());
    EXPECT_EQ(copy.GetName(), "Main");
    copy.SetDWORD("Colour", 0x22); // kind and value copied: DWORD already
    EXPECT_EQ(source.GetVariable("Colour").variable->GetDWORD(), 0x11u);
    EXPECT_EQ(copy.GetVariable("Colour").variable->GetDWORD(), 0x22u);

    const Pass& copied = *copy.GetPass(0);
    // The copied pass must point to the copy's variables. If it kept the source's pointers, the
    // 0x22 set above would not reach the render state.
    EXPECT_EQ(copied.GetRenderStates()[0].variable, copy.GetVariable("Colour").variable);
    EXPECT_EQ(copied.GetTransforms()[0].variable, copy.GetVariable("World").variable);
    // Literals are never written after loading: the copies share them.
    EXPECT_EQ(copied.GetRenderStates()[1].variable, source.GetPass(0)->GetRenderStates()[1].variable);
    EXPECT_EQ(copied.GetRenderStates()[1].variable->GetName(), "LocalRenderState");

    const int id = copy.GetId();
    // Copying onto itself must do nothing: clearing first would lose the contents, and a new id
    // would make the technique look changed.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetId(), id);
    copy.Clear();
    // Clearing gives a new id, so the emptied technique is not mistaken for what it held before.
    EXPECT_NE(copy.GetId(), id);
    EXPECT_EQ(copy.GetPassCount(), 0);
    EXPECT_TRUE(copy.GetVariables().empty());
    EXPECT_EQ(copy.GetName(), "");
}

TEST(Technique, SettersByNameNeverCreate)
{
    Technique technique = MakeTechnique();
    const float vector[4] = {1, 2, 3, 4};
    {
        LogCapture log;
        // A setter with an unknown name logs an error and adds nothing, as the count of 0 below
        // confirms.
        technique.SetVector("Tint", vector);
        EXPECT_TRUE(log.HasLine("Error: Can't find variable \"Tint\" in effect \"Basic\"")) << log.Text();
    }
    EXPECT_EQ(technique.GetVariables().count("Tint"), 0u);
    // GetVariable(), unlike the setters, creates a missing entry and stamps it with the
    // technique's effect name. From here on SetVector finds Tint and logs nothing.
    Technique::VariableEntry& entry = technique.GetVariable("Tint");
    EXPECT_EQ(entry.variable->GetEffectName(), "Basic");
    LogCapture log;
    technique.SetVector("Tint", vector);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(entry.variable->GetVector()[3], 4.0f);
}

TEST(Technique, DeclarationsRecordTheirPassesAndKeepTheFirstTuningNames)
{
    Technique technique;
    technique.SetEffectName("Fire");
    technique.AddVariable("Glow", 0, "Glow.R", "", "", "");
    // A second declaration adds pass 2 to the variable's passes, but its tuning names are dropped
    // as a set: even slot 1, empty in the first declaration, does not take "Other".
    technique.AddVariable("Glow", 2, "Other", "Other", "", "");
    EXPECT_EQ(technique.GetVariable("Glow").tuningNames[0], "Glow.R");
    EXPECT_EQ(technique.GetVariable("Glow").tuningNames[1], "");
    EXPECT_TRUE(technique.IsVariableUsedInPass(0, "Glow"));
    EXPECT_FALSE(technique.IsVariableUsedInPass(1, "Glow"));
    EXPECT_TRUE(technique.IsVariableUsedInPass(2, "Glow"));
    EXPECT_FALSE(technique.IsVariableUsed("Smoke"));

    // Renaming the effect also updates the variables that exist already, which keeps their error
    // messages right.
    technique.SetEffectName("Embers");
    EXPECT_EQ(technique.GetVariable("Glow").variable->GetEffectName(), "Embers");
}

TEST(Technique, DumpsItsVariables)
{
    Technique technique;
    technique.AddVariable("Level", 0, "", "", "", "");
    technique.SetDWORD("Level", 3);
    LogCapture log;
    technique.DumpVariables();
    EXPECT_TRUE(log.HasLine(">>> Level >>>TVDWORD:3")) << log.Text();
}

TEST(Technique, PassesNeedTangentsOnlyWhenAComponentSaysSo)
{
    Pass pass;
    pass.SetVertexComponents({"Normal", "Weights"}); // unknown names count as Position
    // Position is needed here because of the unknown name "Weights", which was not asked for as
    // such.
    EXPECT_TRUE(pass.NeedsVertexComponent(VertexComponent::Position));
    EXPECT_TRUE(pass.NeedsVertexComponent(VertexComponent::Normal));
    EXPECT_FALSE(pass.NeedsVertexComponent(VertexComponent::TexCoord));
    Technique technique;
    technique.AddPass(pass);
    EXPECT_FALSE(technique.NeedsTangents());
    pass.SetVertexComponents({"Tangent"});
    EXPECT_TRUE(pass.NeedsVertexComponent(VertexComponent::Normal)); // flags only get set
    technique.AddPass(pass);
    // One pass that needs tangents is enough for the whole technique, as the first pass was added
    // without them.
    EXPECT_TRUE(technique.NeedsTangents());
}

// Stands in for a material: it hands out whichever technique it draws with now.
struct FakeMaterial
{
    // The only member the tuning code needs here; it is asked again for each change, so pCurrent
    // can be swapped or set to null after registration.
    Technique* GetTechnique() { return pCurrent; }
    Technique* pCurrent = nullptr;
};

TEST(Technique, TuningWritesComponentsIntoTheMaterialsCurrentTechnique)
{
    Technique technique;
    technique.SetEffectName("Fire");
    // The four tuning names belong to vector components 0 to 3, so "Glow.G" drives component 1 and
    // "Glow.A" component 3; an empty name leaves its component without tuning.
    technique.AddVariable("Glow", 0, "", "Glow.G", "", "Glow.A");
    technique.AddVariable("Level", 0, "Level", "", "", "");
    technique.SetDWORD("Level", 2); // not a vector: left alone
    Technique drawn(technique);
    // The tuning keeps the address of this object, so it is declared before the TuningControl and
    // outlives it.
    FakeMaterial material{&drawn};

    TuningControl tuning;
    // Creates the parameter with 0.25 before anything is bound, so that the binding finds a value
    // other than zero to pass on.
    tuning.GetValue("Mat.Glow.G", 0.25f);
    technique.RegisterMaterialTuning(&material, &tuning, "Mat.");
    // Binding calls the setter at once with the current value.
    EXPECT_EQ(drawn.GetVariable("Glow").variable->GetVector()[1], 0.25f);
    EXPECT_EQ(drawn.GetVariable("Glow").variable->GetVector()[3], 0.0f);
    // The parameter "Mat.Level" gets registered, as checked below, yet its start value does not
    // turn the DWORD into a vector.
    EXPECT_EQ(drawn.GetVariable("Level").variable->GetDWORD(), 2u);
    EXPECT_TRUE(tuning.HasParameter("Mat.Glow.A"));
    EXPECT_TRUE(tuning.HasParameter("Mat.Level"));

    // A rebuilt material hands out another technique; values follow it.
    Technique rebuilt(technique);
    material.pCurrent = &rebuilt;
    // The full name is the prefix given at registration plus the tuning name: "Mat." and "Glow.A".
    tuning.OnValueChanged(0.75f, "Mat.Glow.A");
    EXPECT_EQ(rebuilt.GetVariable("Glow").variable->GetVector()[3], 0.75f);
    EXPECT_EQ(drawn.GetVariable("Glow").variable->GetVector()[3], 0.0f);
    // The technique that registered the tuning is not written itself; its Glow has no kind yet, as
    // the values went to the material's technique.
    EXPECT_EQ(technique.GetVariable("Glow").variable->GetType(), TVUndefined);

    material.pCurrent = nullptr; // no technique: nothing happens
    tuning.OnValueChanged(0.5f, "Mat.Glow.A");
    EXPECT_EQ(rebuilt.GetVariable("Glow").variable->GetVector()[3], 0.75f);
}

TEST(Technique, OwnTuningWritesItsOwnVariables)
{
    Technique technique;
    // One name in all four slots lets a single parameter set the whole vector, so the one change
    // below must reach components 0 to 3.
    technique.AddVariable("Tint", 0, "T", "T", "T", "T");
    TuningControl tuning;
    technique.RegisterTuning(&tuning, "Fx.");
    tuning.OnValueChanged(0.5f, "Fx.T");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(technique.GetVariable("Tint").variable->GetVector()[c], 0.5f);
}

TEST(Effect, TechniquesAreStampedAndCopiedWithVariablesOfTheirOwn)
{
    Effect effect;
    effect.SetName("BasicDiffuse");
    // The technique arrives with the effect name "Basic"; adding it replaces that name on the
    // technique and on its variables.
    effect.AddTechnique(MakeTechnique());
    Technique* pTechnique = effect.GetTechnique(0);
    ASSERT_NE(pTechnique, nullptr);
    EXPECT_EQ(effect.GetTechnique(1), nullptr);
    EXPECT_EQ(effect.GetTechnique(-1), nullptr);
    EXPECT_EQ(pTechnique->GetEffectName(), "BasicDiffuse");
    EXPECT_EQ(pTechnique->GetVariable("Colour").variable->GetEffectName(), "BasicDiffuse");

    Effect copy(effect);
    copy.GetTechnique(0)->SetDWORD("Colour", 9);
    // Still undefined, so setting Colour in the copied effect did not touch the original's
    // variable.
    EXPECT_EQ(pTechnique->GetVariable("Colour").variable->GetType(), TVUndefined);
    EXPECT_EQ(copy.GetName(), "BasicDiffuse");
}

TEST(Effect, ConditionsMatchAsASetOfTheSameSize)
{
    Effect effect;
    // A null type is stored as an empty string, which spares readers of the conditions a null
    // check.
    effect.AddCondition("Diffuse", nullptr);
    effect.AddCondition("Light", "Lightmap");
    EXPECT_EQ(effect.GetConditions()[0].type, "");
    EXPECT_EQ(effect.GetConditions()[1].type, "Lightmap");
    struct Case
    {
        std::vector<std::string> names;
        bool expected;
    };
    // Order does not matter, but case and count do. {"Diffuse", "Diffuse"} has the right size of 2
    // and still fails, since Light is not among the names, so comparing sizes and looking up the
    // given names would not be enough.
    const Case cases[] = {
        {{"Diffuse", "Light"}, true},
        {{"Light", "Diffuse"}, true},
        {{"Diffuse", "Diffuse"}, false},
        {{"Diffuse"}, false},
        {{"Diffuse", "Light", "Bump"}, false},
        {{"diffuse", "Light"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effect.MatchesCondition(c.names), c.expected) << c.names.size() << " " << c.names[0];
    // The names are appended in the order the conditions were added, and what the vector held
    // before stays in front.
    std::vector<std::string> textures{"first"};
    effect.GetConditionTextures(textures);
    EXPECT_EQ(textures, (std::vector<std::string>{"first", "Diffuse", "Light"}));
}
} // namespace
