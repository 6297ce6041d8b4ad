// The screensaver shell's application class, so far only with what the
// framework asks of it: the display mode of each head of an adapter group.
#pragma once

#include "Engine/D3DApplication.h"

class CScreensaverApp : public CD3DApplication
{
public:
    explicit CScreensaverApp(const std::string& commandLine) : CD3DApplication(commandLine) {}

    // The head shows the mode of its desktop; its formats go to the log.
    void SelectDisplayMode(UINT nHead) override;
};
