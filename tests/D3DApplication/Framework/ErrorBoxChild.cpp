// Stands in for a renderer whose start-up fails: shows the error box for the
// code on its command line (hex), then ends the way a failed start ends.
#include "Engine/FrameworkErrors.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    HRESULT hr = static_cast<HRESULT>(std::strtoul(argv[1], nullptr, 16));
    ShowErrorMessageBox(hr, argv[2], nullptr, nullptr, nullptr);
    ExitFailedStart();
}
