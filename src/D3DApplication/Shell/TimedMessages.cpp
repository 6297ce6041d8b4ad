/*
 * Keeps a list of texts with start times on a local clock and works out their opacity afresh on
 * each draw. Add() queues a message, Draw() removes the expired ones and passes the current ones
 * to the text cache, and ShiftStartTimes() moves the whole list in time.
 */
#include "D3DApplication/Shell/TimedMessages.h"

#include "Engine/CachedText.h"

#include <algorithm>

TimedMessages::TimedMessages() : m_Clock(1.0f, 0.0, GetGlobalTimer()) {}

void TimedMessages::Add(const std::string& text, float x, float y, const D3DXCOLOR& colour, float scale, float delay,
                        float duration)
{
    const float fNow = static_cast<float>(m_Clock.GetTime());
    m_Messages.push_back(TimedMessage{text, fNow + delay, duration, x, y, colour, scale, 0});
}

void TimedMessages::Draw(CachedText& text)
{
    const float t = static_cast<float>(m_Clock.GetTime());
    m_Messages.erase(std::remove_if(m_Messages.begin(), m_Messages.end(),
                                    [t](const TimedMessage& m) { return m.m_fDuration < t - m.m_fStartTime; }),
                     m_Messages.end());
    for (TimedMessage& m : m_Messages)
    {
        // Seconds since the start; zero or less means the delay is still running.
        const float d = t - m.m_fStartTime;
        if (d <= 0.0f || d >= m.m_fDuration)
            continue;
        float a = m.m_Colour.a;
        if (d < m_fFadeIn)
            a = d / m_fFadeIn * a;
        // With a 3 s duration and 0.25 s fades, d = 0.1 and d = 2.9 both give 0.4 of the peak.
        // Messages under 0.5 s can have both factors applied at once.
        if (d > m.m_fDuration - m_fFadeOut)
            a = a * (m.m_fDuration - d) / m_fFadeOut;
        m.m_nOpacity = static_cast<int>(a * 255.0f);
        text.AddText(m.m_Text, D3DXVECTOR2(m.m_fX, m.m_fY), D3DXCOLOR(0.0f, 0.0f, 0.0f, a), m.m_fScale);
        text.AddText(m.m_Text, D3DXVECTOR2(m.m_fX - m_fShadowShiftX, m.m_fY - m_fShadowShiftY),
                     D3DXCOLOR(m.m_Colour.r, m.m_Colour.g, m.m_Colour.b, a), m.m_fScale);
    }
}

void TimedMessages::ShiftStartTimes(float seconds)
{
    for (TimedMessage& m : m_Messages)
        m.m_fStartTime -= seconds;
}
