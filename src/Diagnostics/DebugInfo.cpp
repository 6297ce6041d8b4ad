/*
 * Collects lines, triangles, texts and labels during a frame and draws them together in one pass.
 * The adding calls append to lists held by the object; Render projects the labels, ages the timed
 * messages and draws the lists but does not empty them, so without a Clear before the next frame's
 * additions the old ones are drawn again. Inside Render the order matters: timed messages go
 * through the console into the common text list, which is therefore drawn last. Immediate texts
 * bypass the lists and are drawn during the call.
 */
#include "Engine/DebugInfo.h"

#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
DebugVertex MakeVertex(const D3DXVECTOR3& p, D3DCOLOR colour)
{
    return DebugVertex{p.x, p.y, p.z, colour};
}

// printf into a text of at most CDebugInfo::MaxFormattedLength characters.
std::string FormatCut(const char* pszFormat, va_list args)
{
    // The size passed to vsnprintf counts the terminator, so at most MaxFormattedLength characters
    // are kept and a longer text is cut. The buffer is one byte larger than that and starts
    // zeroed, so its last byte stays zero.
    char buffer[CDebugInfo::MaxFormattedLength + 2] = {};
    std::vsnprintf(buffer, CDebugInfo::MaxFormattedLength + 1, pszFormat, args);
    return buffer;
}
} // namespace

CDebugInfo::CDebugInfo()
{
    // A font file in the working folder wins; a screensaver's working folder
    // is the system folder, where none lies, so the program's own fonts
    // follow in the same order.
    if (!m_Font.LoadFromFile(FontFile) && !m_Font.LoadFromFile(FallbackFontFile) &&
        !m_Font.LoadFromResource(FontResource) && !m_Font.LoadFromResource(FallbackFontResource))
        LogPrintf(&g_Log, "CDebugInfo: FAILED to find any fonts\n");
    // The three text lists get the same font, so a width measured on m_Texts in GetTextWidth also
    // holds for immediate texts and labels of the same scale.
    m_Texts.SetFont(&m_Font);
    m_ImmediateText.SetFont(&m_Font);
    m_LabelText.SetFont(&m_Font);
}

// The number AddVertex returns is added at once as an index, so a line is two new vertices and two
// indices, in that order. Lines share no vertices, so neighbours that meet in a point can still
// differ in colour.
void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    const D3DCOLOR c = ToD3DColor(colour);
    m_WorldLines.AddIndex(static_cast<UINT>(m_WorldLines.AddVertex(MakeVertex(from, c))));
    m_WorldLines.AddIndex(static_cast<UINT>(m_WorldLines.AddVertex(MakeVertex(to, c))));
}

// The coordinates go into the vertex as given, with depth 0 and a fourth component of 1; nothing
// is projected here.
void CDebugInfo::AddScreenLine(float fromX, float fromY, float toX, float toY, const D3DXCOLOR& colour)
{
    const D3DCOLOR c = ToD3DColor(colour);
    m_ScreenLines.AddIndex(static_cast<UINT>(m_ScreenLines.AddVertex(DebugScreenVertex{fromX, fromY, 0.0f, 1.0f, c})));
    m_ScreenLines.AddIndex(static_cast<UINT>(m_ScreenLines.AddVertex(DebugScreenVertex{toX, toY, 0.0f, 1.0f, c})));
}

void CDebugInfo::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                             const D3DXCOLOR& colour)
{
    const D3DCOLOR packed = ToD3DColor(colour);
    for (const D3DXVECTOR3* p : {&a, &b, &c})
        m_Triangles.AddIndex(static_cast<UINT>(m_Triangles.AddVertex(MakeVertex(*p, packed))));
}

void CDebugInfo::AddText(unsigned x, unsigned y, const std::string& text, const D3DXCOLOR& colour, bool bImmediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    if (!bImmediate)
    {
        m_Texts.AddText(text, position, colour, 1.0f);
        return;
    }
    // A list of its own, emptied first: the previous immediate text is not drawn twice, and the
    // texts collected for Render stay untouched.
    m_ImmediateText.Clear();
    m_ImmediateText.AddText(text, position, colour, 1.0f);
    m_ImmediateText.Draw();
}

void CDebugInfo::AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const std::string& text,
                                const D3DXCOLOR& colour, bool bImmediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    const D3DXVECTOR2 alignment(alignX, alignY);
    if (!bImmediate)
    {
        m_Texts.AddTextAligned(text.c_str(), position, alignment, colour, 1.0f);
        return;
    }
    m_ImmediateText.Clear();
    m_ImmediateText.AddTextAligned(text.c_str(), position, alignment, colour, 1.0f);
    m_ImmediateText.Draw();
}

// Measured at scale 1, the scale AddText and AddAlignedText draw with; the fraction of a pixel is
// cut off.
int CDebugInfo::GetTextWidth(const std::string& text)
{
    return static_cast<int>(m_Texts.GetTextWidth(text.c_str(), 1.0f));
}

// The world position is kept and projected only in RenderLabels, so a label follows the camera in
// force when Render runs, not the one at this call.
void CDebugInfo::AddLabel(const D3DXVECTOR3& position, const std::string& text, const D3DXCOLOR& colour, float scale,
                          bool bPinToBorder)
{
    m_Labels.push_back(Label{position, text, colour, scale, bPinToBorder});
}

void CDebugInfo::AddConsoleLine(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // Formatted here and kept as text, so the arguments need not outlive the call.
    m_ConsoleLines.push_back(FormatCut(pszFormat, args));
    va_end(args);
    ++m_nConsoleLineCount;
}

// Unlike the other additions, a timed message survives Clear. RenderTimedMessages takes the
// elapsed time off its seconds and removes it when they run out, so one call shows it over many
// frames.
void CDebugInfo::AddTimedMessage(float seconds, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    m_TimedMessages.push_back(TimedMessage{seconds, FormatCut(pszFormat, args)});
    va_end(args);
}

void CDebugInfo::SetConsole(int x, int y, int lineHeight)
{
    m_nConsoleX = x;
    m_nConsoleY = y;
    m_nConsoleLineHeight = lineHeight;
    // The next line starts again at the top. Render takes a next line equal to the console's y as
    // an empty console, so a call after lines were printed also drops their background unless more
    // lines follow.
    m_nConsoleNextY = y;
}

void CDebugInfo::PrintConsoleText(const std::string& text)
{
    // A console placed off the top or left of the screen prints nothing
    // there rather than wrapping round to the far side.
    AddText(static_cast<unsigned>(std::max(m_nConsoleX, 0)), static_cast<unsigned>(std::max(m_nConsoleNextY, 0)),
            text, D3DXCOLOR(1, 1, 1, 1), false);
    m_nConsoleNextY += m_nConsoleLineHeight;
    // The width only grows here and Clear leaves it, so the background stays as wide as the widest
    // line printed so far and does not jump with changing texts.
    m_nConsoleWidth = std::max(m_nConsoleWidth, GetTextWidth(text));
}

// The newest value is last, the order AddGraph counts back from. A name not seen before starts a
// new history, and Clear keeps the histories from frame to frame.
void CDebugInfo::AddGraphValue(const std::string& name, float value)
{
    m_Graphs[name].push_back(value);
}

// Draws one vertical line per value, newest at the right, from the middle of the frame. With x 10
// and width 102 there is room for 100 values, from column 110 back to 11. With y 20 and height 52
// the middle is 46, and a value of 10 at scale 2 reaches up to 26. Large values are not cut at the
// frame.
void CDebugInfo::AddGraph(int x, int y, int width, int height, const std::string& name, float scale,
                          const D3DXCOLOR& colour, const D3DXCOLOR& frameColour)
{
    AddText(static_cast<unsigned>(x + 1), static_cast<unsigned>(y + 1), name, colour, false);
    const float mid = static_cast<float>(y + 1 + (height - 2) / 2);
    // A name without values gets an empty history here, and then just the name and the frame are
    // drawn.
    const std::vector<float>& history = m_Graphs[name];
    // The width is held at zero or more before the cast, since a negative number would turn into a
    // huge size_t and lift the limit on the columns.
    const size_t shown = std::min(history.size(), static_cast<size_t>(std::max(width - 2, 0)));
    for (size_t i = 0; i < shown; ++i)
    {
        const float column = static_cast<float>(x + width - 2) - static_cast<float>(i);
        AddScreenLine(column, mid, column, mid - scale * history[history.size() - 1 - i], colour);
    }
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + width), b = static_cast<float>(y + height);
    AddScreenLine(l, t, r, t, frameColour);
    AddScreenLine(l, t, l, b, frameColour);
    AddScreenLine(r, t, r, b, frameColour);
    AddScreenLine(l, b, r, b, frameColour);
}

// Timed messages, graph histories and the console width are left alone, as they carry over from
// frame to frame.
void CDebugInfo::Clear()
{
    m_WorldLines.Clear();
    m_ScreenLines.Clear();
    m_Triangles.Clear();
    m_Texts.Clear();
    m_Labels.clear();
    m_nConsoleNextY = m_nConsoleY;
    m_ConsoleLines.clear();
    m_nConsoleLineCount = 0;
}

namespace
{
// What the solid and the translucent draws share: vertex colours alone, no
// pixel shader, fog, lighting or texture.
void SetVertexColourStates(CDeviceStateManager* pCache)
{
    // The pixel shader and the texture are set on the device itself, the states around them
    // through the state manager.
    pCache->GetDevice()->SetPixelShader(nullptr);
    pCache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pCache->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    pCache->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pCache->SetRenderState(D3DRS_LIGHTING, FALSE);
    pCache->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Stage 0 passes on the vertex colour alone; disabling stage 1 ends the chain, so leftovers of
    // the scene in later stages add nothing.
    pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pCache->GetDevice()->SetTexture(0, nullptr);
}
} // namespace

void CDebugInfo::SetSolidStates()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    SetVertexColourStates(pCache);
    // With blending and alpha test off, the vertex alpha does not affect the picture, so the alpha
    // operation of stage 0 need not be set here.
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void CDebugInfo::SetTranslucentStates()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    SetVertexColourStates(pCache);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The usual blend of a translucent colour over what is there; whatever
    // the scene left behind could as well add or multiply.
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Triangles show from both sides, so callers of AddTriangle need not care about the order of
    // the corners, and the flat strips of AddArrow do not vanish when seen from behind.
    pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pCache->GetDevice()->SetTexture(1, nullptr);
}

void CDebugInfo::Render()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    // Leaves before PushStates, so pushes and pops stay balanced.
    if (!pCache->GetDevice())
        return;
    pCache->PushStates();
    SetSolidStates();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The collected points are already in world space; a world matrix left by the scene would move
    // them a second time.
    pCache->SetTransform(D3DTS_WORLD, &identity);
    pCache->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_WorldLines.Draw();
    m_ScreenLines.Draw();

    SetTranslucentStates();
    m_Triangles.Draw();

    // Has to come before the background test and the text draw below: it moves the console's next
    // line and adds to m_Texts.
    RenderTimedMessages();
    RenderLabels();
    if (m_nConsoleNextY != m_nConsoleY)
    {
        // The box follows the printed lines with a small margin. A console at 10, 10 with a width
        // of 200 and two lines of height 16 has its next line at 42, which gives 5, 5 to 215, 45.
        const RECT background = {m_nConsoleX - 5, m_nConsoleY - 5, m_nConsoleX + m_nConsoleWidth + 5,
                                 m_nConsoleNextY + 3};
        DXUtil::DrawTexturedRect(pCache->GetDevice(), background, nullptr, 255, D3DBLEND_ONE, D3DBLEND_ZERO, false,
                                 0);
    }
    m_Texts.Draw();
    pCache->PopStates();
}

void CDebugInfo::RenderTimedMessages()
{
    const float delta = static_cast<float>(GetGlobalTimer()->GetDelta());
    for (size_t i = 0; i < m_TimedMessages.size();)
    {
        // The time is taken off before the test: 0.05 seconds at 0.02 a frame leave 0.03, then
        // 0.01, then less than zero, so the message is printed twice and removed in the third
        // frame.
        m_TimedMessages[i].m_fSecondsLeft -= delta;
        if (m_TimedMessages[i].m_fSecondsLeft > 0.0f)
        {
            PrintConsoleText(m_TimedMessages[i].m_Text);
            // The index moves on only past a message that stays; erasing brings the next one to
            // the same index.
            ++i;
        }
        else
            m_TimedMessages.erase(m_TimedMessages.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CDebugInfo::RenderLabels()
{
    m_LabelText.Clear();
    for (const Label& label : m_Labels)
    {
        const D3DXVECTOR3 screen = DXUtil::ProjectToScreen(label.m_Position);
        // Written as a negation so that a depth that is not a number is skipped too, along with
        // points at zero or below.
        if (!(screen.z > 0.0f))
            continue;
        if (label.m_bPinToBorder)
        {
            AddBorderLabel(label, screen);
            continue;
        }
        // Splits the text at line breaks and adds the parts one below the other. A text without a
        // break gives one line, and one ending in a break gives an empty last line. Positions are
        // floored to whole pixels.
        size_t start = 0;
        for (int line = 0;; ++line)
        {
            const size_t end = label.m_Text.find('\n', start);
            const D3DXVECTOR2 position(std::floor(screen.x),
                                       std::floor(screen.y) + static_cast<float>(line * m_nConsoleLineHeight));
            m_LabelText.AddText(label.m_Text.substr(start, end == std::string::npos ? end : end - start), position,
                                label.m_Colour, label.m_fScale);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    m_LabelText.Draw();
}

// Points out a label that lies outside the picture; one whose point is inside adds nothing here.
// The text is added whole, without the line splitting of RenderLabels.
void CDebugInfo::AddBorderLabel(const Label& label, const D3DXVECTOR3& screen)
{
    D3DVIEWPORT9 viewport = {};
    if (IDirect3DDevice9* pDevice = CDeviceStateManager::GetInstance()->GetDevice())
        pDevice->GetViewport(&viewport);
    const float width = static_cast<float>(viewport.Width), height = static_cast<float>(viewport.Height);
    const float x = std::floor(screen.x), y = std::floor(screen.y);
    // Tested before the clamping below, which cannot bring a value that is not a number into
    // range.
    if (std::isnan(x) || std::isnan(y) || (x >= 0.0f && x < width && y >= 0.0f && y < height))
        return;
    // Pinned to the nearest border, turned inwards where the text would run
    // off the picture.
    const float borderX = std::clamp(x, 0.0f, width), borderY = std::clamp(y, 0.0f, height);
    const float textWidth = m_LabelText.GetTextWidth(label.m_Text.c_str(), label.m_fScale);
    // In a picture 800 wide, a point at 900 is pinned to 800; a text 60 wide would end at 860, so
    // it gets alignment 1. A point at -50 is pinned to 0, where the text fits, and gets 0.
    const D3DXVECTOR2 alignment(width < textWidth + borderX ? 1.0f : 0.0f,
                                height < static_cast<float>(GetLineHeight()) + borderY ? 1.0f : 0.0f);
    m_LabelText.AddTextAligned(label.m_Text.c_str(), D3DXVECTOR2(borderX, borderY), alignment, label.m_Colour,
                               label.m_fScale);
}
