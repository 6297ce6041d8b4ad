// The mute switch of a music engine: while muted the engine is silent and a
// volume set meanwhile is kept, to be applied when it is unmuted.
#pragma once

class CMuteState
{
public:
    // Applies the percent now, or keeps it while muted.
    template <class TApply> bool SetVolume(int nPercent, TApply apply)
    {
        if (m_bMuted)
        {
            m_nSavedVolume = nPercent;
            return true;
        }
        return apply(nPercent);
    }

    // Muting keeps the current percent and silences; unmuting applies the
    // kept percent.
    template <class TGet, class TSilence, class TApply> void Toggle(TGet getVolume, TSilence silence, TApply apply)
    {
        if (m_bMuted)
        {
            m_bMuted = false;
            apply(m_nSavedVolume);
        }
        else
        {
            m_nSavedVolume = getVolume();
            silence();
            m_bMuted = true;
        }
    }

private:
    int m_nSavedVolume = 0;
    bool m_bMuted = false;
};
