// The renderer's entry: one application object on the stack for the whole
// run.
#include "TorvellaApp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR pszCommandLine, int /*nShowCommand*/)
{
    CTorvellaApp app(pszCommandLine ? pszCommandLine : "");
    return RunApplication(app, hInstance);
}
