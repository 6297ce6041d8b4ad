// The screensaver shell's application class, so far only with what the
// framework asks of it: the display mode of each head of an adapter group,
// and the teardown of the device-side managers of the subsystems above the
// framework, which the framework itself cannot name.
#pragma once

#include "Engine/D3DApplication.h"

class CScreensaverApp : public CD3DApplication
{
public:
    explicit CScreensaverApp(const std::string& commandLine) : CD3DApplication(commandLine) {}

    // The head shows the mode of its desktop; its formats go to the log.
    void SelectDisplayMode(UINT nHead) override;
    // Runs in the framework's clean-up while the device still exists.
    HRESULT DestroyResources() override;

protected:
    // The effect manager goes with the device: its effects hold shaders and
    // declarations of that device.
    void ReleaseManagers();
};
