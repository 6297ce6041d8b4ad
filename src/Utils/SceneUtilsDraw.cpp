#include "Engine/SceneUtils.h"

#include "Engine/DXUtil.h"
#include "Engine/TuningControl.h"

void DrawTuningTexture(IDirect3DTexture9* pTexture, TuningControl* pTuning, std::string prefix)
{
    if (!pTexture || !pTuning)
        return;
    if (prefix.empty() || prefix.back() != '.')
        prefix += ".";
    if (pTuning->GetValue(prefix + "Enable") == 0.0f)
        return;

    IDirect3DDevice9* pDevice = nullptr;
    if (FAILED(pTexture->GetDevice(&pDevice)))
        return;
    const int x = static_cast<int>(pTuning->GetValue(prefix + "X", 200.0f));
    const int y = static_cast<int>(pTuning->GetValue(prefix + "Y", 10.0f));
    const int width = static_cast<int>(pTuning->GetValue(prefix + "Width", 300.0f));
    const int height = static_cast<int>(pTuning->GetValue(prefix + "Height", 300.0f));
    const int alpha = static_cast<int>(pTuning->GetValue(prefix + "Alpha", 255.0f));
    const RECT rect = {x, y, x + width, y + height};
    DXUtil::DrawTexturedRect(pDevice, rect, pTexture, alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
                             0xFFFFFFFF);
    pDevice->Release();
}
