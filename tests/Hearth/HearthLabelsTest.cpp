// The hearth's debug labels on the real device: the whole hearth set up by the
// shell in this program (an 800x600 window in the testing mode), then frames
// drawn by the shell's Render with "Debug.DrawLabels" turned off, on and off
// again through the tuning control's change announcement. With labels on, the
// name of each log shows beside it and its axis lines stand out from it; with
// them off, neither.
#include "TorvellaApp.h"
#include "WindowedHearth.h"

#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/GeomObject.h"
#include "Engine/Scene.h"
#include "Harness/DebugCollectorFont.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
const int kWidth = 800;
const int kHeight = 600;

// The hearth of the first style without sound, in a window.
class CLabelledHearth : public CWindowedHearth
{
public:
    CLabelledHearth() : CWindowedHearth(0, kWidth, kHeight) {}

    // What the tuning panel does on a step: store the value, then announce
    // the change.
    void SetDrawLabels(float fValue)
    {
        m_TuningControl.GetValue("Debug.DrawLabels") = fValue;
        m_TuningControl.OnValueChanged(fValue, "Debug.DrawLabels");
    }

    // One frame through the shell's Render, read back from its target.
    std::vector<D3DCOLOR> DrawAndReadFrame(const std::string& pngName)
    {
        if (FAILED(Render()))
            return {};
        return ReadDrawnFrame(pngName);
    }

    // Where the labels of the object are drawn: its pivot under the main
    // camera, as the object places its label and axes.
    bool PivotOnScreen(const std::string& name, int* pX, int* pY)
    {
        Object* pObject = m_pMainScene ? m_pMainScene->GetObject(name, 3) : nullptr;
        Camera* pCamera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
        if (!pObject || !pCamera)
            return false;
        pCamera->Apply(m_pd3dDevice);
        const D3DXVECTOR3 screen = DXUtil::ProjectToScreen(*pObject->GetPosition());
        *pX = static_cast<int>(std::floor(screen.x + 0.5f));
        *pY = static_cast<int>(std::floor(screen.y + 0.5f));
        return screen.z > 0.0f && *pX >= 0 && *pX < kWidth && *pY >= 0 && *pY < kHeight;
    }

    void Close()
    {
        Cleanup();
        ShutdownDevice();
        // The instance mutex would otherwise stay held until this process ends.
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
};

struct Box
{
    int x0, y0, x1, y1;
};

template <class TTest> int Count(const std::vector<D3DCOLOR>& pixels, const Box& box, TTest test)
{
    int nCount = 0;
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, kHeight); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, kWidth); ++x)
        {
            const D3DCOLOR c = pixels[static_cast<size_t>(y) * kWidth + x];
            nCount += test(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                           static_cast<int>(c & 0xFF))
                          ? 1
                          : 0;
        }
    return nCount;
}

// The labels' white text; the firelight tints everything of the hearth.
bool IsLabelWhite(int r, int g, int b)
{
    return r > 215 && g > 215 && b > 215;
}

// The green and blue axis lines: no part of a hearth is that cold and pure.
bool IsAxisColour(int r, int g, int b)
{
    return (g > 180 && r < 70 && b < 70) || (b > 180 && r < 70 && g < 70);
}

TEST(HearthLabels, DrawLabelsPutsEachLogsNameAndAxesOverTheHearthAndTakesThemAway)
{
    TestHarness::MakeCollectorWithFont();
    CLabelledHearth app;
    ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_NE(app.m_pMainScene, nullptr);

    app.SetDrawLabels(0.0f);
    const std::vector<D3DCOLOR> before = app.DrawAndReadFrame("HearthLabelsOff.png");
    app.SetDrawLabels(1.0f);
    const std::vector<D3DCOLOR> labelled = app.DrawAndReadFrame("HearthLabelsOn.png");
    app.SetDrawLabels(0.0f);
    const std::vector<D3DCOLOR> after = app.DrawAndReadFrame("HearthLabelsOffAgain.png");

    struct Pivot
    {
        std::string name;
        int x, y;
    };
    std::vector<Pivot> pivots;
    for (const char* pszName : {"Log01", "Log02", "Log03", "Log04", "Carbons01"})
    {
        Pivot pivot = {pszName, 0, 0};
        if (app.PivotOnScreen(pszName, &pivot.x, &pivot.y))
            pivots.push_back(pivot);
    }
    const int nLineHeight = CDebugInfo::GetInstance()->GetLineHeight();
    std::vector<int> textWidths;
    for (const Pivot& pivot : pivots)
        textWidths.push_back(CDebugInfo::GetInstance()->GetTextWidth(pivot.name));
    app.Close();

    const size_t nPixels = static_cast<size_t>(kWidth) * kHeight;
    ASSERT_EQ(before.size(), nPixels) << "the frame could not be read back";
    ASSERT_EQ(labelled.size(), nPixels);
    ASSERT_EQ(after.size(), nPixels);
    ASSERT_GE(pivots.size(), 3u) << "the logs are not in the camera's view";

    for (size_t i = 0; i < pivots.size(); ++i)
    {
        const Pivot& pivot = pivots[i];
        // The name starts at the pivot and runs to the right and down.
        const Box text = {pivot.x, pivot.y, pivot.x + textWidths[i] + 2, pivot.y + nLineHeight + 2};
        const int nTextOn = Count(labelled, text, IsLabelWhite);
        const int nTextOff = std::max(Count(before, text, IsLabelWhite), Count(after, text, IsLabelWhite));
        EXPECT_GT(nTextOn, nTextOff + 15) << pivot.name << " at " << pivot.x << ", " << pivot.y;
        // Letters, not filled cells: strokes with the hearth showing between
        // them.
        const int nBoxPixels = (text.x1 - text.x0) * (text.y1 - text.y0);
        EXPECT_LT(nTextOn, nBoxPixels / 2) << pivot.name << ": the label's box is filled, " << nTextOn << " of "
                                           << nBoxPixels << " pixels white";
        // The axes leave the pivot some way in every direction on screen.
        const Box axes = {pivot.x - 60, pivot.y - 60, pivot.x + 60, pivot.y + 60};
        EXPECT_GT(Count(labelled, axes, IsAxisColour), 10) << pivot.name;
        EXPECT_EQ(Count(before, axes, IsAxisColour), 0) << pivot.name;
        EXPECT_EQ(Count(after, axes, IsAxisColour), 0) << pivot.name;
    }
    // Off again is the hearth as it was: no label is left anywhere.
    const Box whole = {0, 0, kWidth, kHeight};
    EXPECT_EQ(Count(after, whole, IsAxisColour), 0);
}
} // namespace
