/*
 * Holds one effect value together with its kind, which decides how Print shows it. The setters for
 * single values go through TakesKind: the first one called on an undefined variable fixes the
 * kind, and later calls of a different kind change nothing. The two array setters instead switch
 * the kind whatever it was, and keep a pointer to the caller's data with a count limited to the
 * array capacity.
 */
#include "Engine/EffectVariable.h"

#include "Engine/FailedCheck.h"
#include "Engine/Log.h"

#include <algorithm>
#include <cstring>

EffectVariable::EffectVariable(const char* pszName, const char* pszEffectName)
    : m_Name(pszName ? pszName : ""), m_EffectName(pszEffectName ? pszEffectName : "")
{
}

bool EffectVariable::TakesKind(EffectVariableType type)
{
    // After SetDWORD(5) on an undefined variable, SetVector finds TVDWORD, gets false and leaves
    // both the kind and the 5 alone. The refusal is silent.
    if (m_Type == TVUndefined)
        m_Type = type;
    return m_Type == type;
}

void EffectVariable::SetDWORD(DWORD value)
{
    if (TakesKind(TVDWORD))
        m_Value = value;
}

void EffectVariable::SetVector(const float values[4])
{
    // The floats are copied, so the caller's array may change or go away afterwards. The array
    // setters below differ in this.
    if (TakesKind(TVVector))
        std::memcpy(m_Vector, values, sizeof(m_Vector));
}

void EffectVariable::SetMatrix(const float values[16])
{
    if (TakesKind(TVMatrix))
        std::memcpy(m_Matrix, values, sizeof(m_Matrix));
}

void EffectVariable::SetTexture(IDirect3DBaseTexture9* const& pTexture)
{
    // A null texture fixes the kind as well, so a variable first set to null still refuses a
    // number later.
    if (TakesKind(TVTexture))
        m_pTexture = pTexture;
}

void EffectVariable::SetMatrixArray(const float* pData, unsigned count)
{
    if (count > m_nArrayCapacity)
        LogPrintf(&g_Log, "Error: constant float4x4 matrix array too big (%u > %u) [%s: %s]\n", count,
                  m_nArrayCapacity, m_EffectName.c_str(), m_Name.c_str());
    m_Type = TVMatrixArray;
    // The matrices are not copied: the caller's array must outlive its use through this variable,
    // and changes made to it are seen at the next read.
    m_pMatrixArray = pData;
    // The count is in matrices of 16 floats. With a capacity of 50, a count of 60 is logged and 50
    // are kept, so readers stay within the limit.
    m_nMatrixArrayCount = std::min(count, m_nArrayCapacity);
}

void EffectVariable::SetVectorArray(const float* pData, unsigned count)
{
    if (count > m_nArrayCapacity)
        LogPrintf(&g_Log, "Error: constant float4 vector array too big (%u > %u) [%s: %s]\n", count, m_nArrayCapacity,
                  m_EffectName.c_str(), m_Name.c_str());
    m_Type = TVVectorArray;
    m_pVectorArray = pData;
    // Here the count is in vectors of four floats; the pointer follows the same lifetime rule as
    // in SetMatrixArray.
    m_nVectorArrayCount = std::min(count, m_nArrayCapacity);
}

void EffectVariable::SetEffectName(const char* pszEffectName)
{
    m_EffectName = pszEffectName ? pszEffectName : "";
}

void EffectVariable::Print() const
{
    const float* m = m_Matrix;
    switch (m_Type)
    {
    case TVUndefined:
        LogPrintf(&g_Log, "TVUndefined:?;");
        break;
    case TVDWORD:
        LogPrintf(&g_Log, "TVDWORD:%i", static_cast<int>(m_Value));
        break;
    case TVVector:
        LogPrintf(&g_Log, "TVVector:(%f, %f, %f, %f)", m_Vector[0], m_Vector[1], m_Vector[2], m_Vector[3]);
        break;
    case TVMatrix:
        LogPrintf(&g_Log, "TVMatrix:(%f, %f, %f, %f\n", m[0], m[1], m[2], m[3]);
        LogPrintf(&g_Log, "          %f, %f, %f, %f\n", m[4], m[5], m[6], m[7]);
        LogPrintf(&g_Log, "          %f, %f, %f, %f\n", m[8], m[9], m[10], m[11]);
        LogPrintf(&g_Log, "          %f, %f, %f, %f)", m[12], m[13], m[14], m[15]);
        break;
    case TVTexture:
        LogPrintf(&g_Log, "TVTexture:(-----)");
        break;
    case TVMatrixArray:
        // A null pointer or a count of zero prints nothing, not even the kind.
        for (unsigned i = 0; m_pMatrixArray && i < m_nMatrixArrayCount; ++i)
        {
            // Matrices lie one after another, so matrix 2 starts at float 32.
            const float* e = m_pMatrixArray + i * 16;
            LogPrintf(&g_Log, "TVMatrixArray[%i]:(%f, %f, %f, %f\n", static_cast<int>(i), e[0], e[1], e[2], e[3]);
            LogPrintf(&g_Log, "                  %f, %f, %f, %f\n", e[4], e[5], e[6], e[7]);
            LogPrintf(&g_Log, "                  %f, %f, %f, %f\n", e[8], e[9], e[10], e[11]);
            LogPrintf(&g_Log, "                  %f, %f, %f, %f)", e[12], e[13], e[14], e[15]);
        }
        break;
    case TVVectorArray:
        for (unsigned i = 0; m_pVectorArray && i < m_nVectorArrayCount; ++i)
        {
            const float* e = m_pVectorArray + i * 4;
            LogPrintf(&g_Log, "TVVectorArray[%i]:(%f, %f, %f, %f)", static_cast<int>(i), e[0], e[1], e[2], e[3]);
        }
        break;
    default:
        LogFailedCheck("include\\Engine\\Effect", 86u);
        break;
    }
}
