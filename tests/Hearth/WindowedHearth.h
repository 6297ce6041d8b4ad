// The hearth application as the tests that run it whole in their own process
// start it: in a window of the test's size, without sound, in the style the
// test names, in the testing mode without screenshots.
#pragma once

#include "TorvellaApp.h"

class CWindowedHearth : public CTorvellaApp
{
public:
    CWindowedHearth(int nStyle, int nWidth, int nHeight) : CTorvellaApp("/TESTINGMODE=0,0,0"), m_nStyle(nStyle)
    {
        m_nWindowWidth = nWidth;
        m_nWindowHeight = nHeight;
    }

    HRESULT InitApplication() override
    {
        CTorvellaApp::InitApplication();
        m_bWindowedMode = true;
        return S_OK;
    }

    int ReadSettings() override
    {
        const int nResult = CTorvellaApp::ReadSettings();
        m_Settings.GetValue("DisableSound") = NodeValue(1);
        m_Settings.GetValue("TorvellaStyle") = NodeValue(m_nStyle);
        return nResult;
    }

private:
    int m_nStyle;
};
