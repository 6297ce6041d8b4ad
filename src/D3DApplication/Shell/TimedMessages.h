// Short texts over the running scene that fade in, stay a while and fade
// out, each with a dark shadow: the F1 hotkey list and the shell's notices.
#pragma once

#include "Engine/Singleton.h"
#include "Engine/Timer.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class CachedText;

class TimedMessages : public singleton<TimedMessages>
{
public:
    struct TimedMessage
    {
        std::string m_Text;
        float m_fStartTime;
        float m_fDuration;
        // Where the shadow goes; the text sits the shadow shift above-left.
        float m_fX, m_fY;
        D3DXCOLOR m_Colour; // its alpha is the peak opacity
        float m_fScale;
        int m_nOpacity;
    };

    TimedMessages();

    // Shown from delay seconds from now, for duration seconds.
    void Add(const std::string& text, float x, float y, const D3DXCOLOR& colour, float scale, float delay,
             float duration);
    // Drops expired messages and adds the visible ones to the text cache.
    void Draw(CachedText& text);
    // Moves every message's start earlier by the seconds given.
    void ShiftStartTimes(float seconds);

    float GetFadeIn() const { return m_fFadeIn; }
    float GetFadeOut() const { return m_fFadeOut; }
    void SetShadowShift(float x, float y)
    {
        m_fShadowShiftX = x;
        m_fShadowShiftY = y;
    }
    const std::vector<TimedMessage>& GetMessages() const { return m_Messages; }

private:
    float m_fFadeIn = 0.25f;
    float m_fFadeOut = 0.25f;
    float m_fShadowShiftX = 0.8f;
    float m_fShadowShiftY = 0.9f;
    CLocalTimer m_Clock;
    std::vector<TimedMessage> m_Messages;
};
