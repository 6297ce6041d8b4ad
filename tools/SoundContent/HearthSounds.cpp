#include "FireSounds.h"

namespace SoundContent
{
std::vector<NamedSound> MakeHearthSounds()
{
    std::vector<NamedSound> sounds;
    // The loop is decoded whole at load time, in steps the loading screen
    // counts: 22.05 kHz keeps its size (and so the steps) small while the
    // roar, the hiss and the fine crackle still fit below the top of its
    // band. 36 s is long enough that its round is not heard as a beat; a
    // whole number of seconds is a whole number of frames at 48 kHz, where
    // the renderer's tests compare one round of the mix with the next. The
    // steady hiss is kept low, so that the bed's fine crackle and the crack
    // bursts stand out above it in the top band.
    const FireBedSpec bed = {22050, 36.0, -20.3, 0.0125, 1.2, 2.5, 10.0, 0.2, 0.35, 1.2, 0x46697265ull};
    sounds.push_back({200, "fire_loop01.ogg", MakeFireBed(bed)});
    // Five single snaps with a pop or two and four longer bursts with a
    // breath of steam; loudness varies widely. Lengths keep each within the
    // loader's step budget (three steps up to about 0.13 s, four up to about 0.3 s).
    static const CrackleSpec crackles[9] = {
        {44100, 0.12, 2, 0.07, 0.00, 0.95, 101}, {44100, 0.30, 4, 0.16, 0.015, 0.55, 102},
        {44100, 0.12, 1, 0.05, 0.00, 0.80, 103}, {44100, 0.28, 5, 0.20, 0.02, 0.45, 104},
        {44100, 0.14, 2, 0.08, 0.00, 0.70, 105}, {44100, 0.12, 0, 0.05, 0.00, 0.35, 106},
        {44100, 0.32, 4, 0.18, 0.012, 0.90, 107}, {44100, 0.13, 1, 0.06, 0.00, 0.60, 108},
        {44100, 0.30, 3, 0.14, 0.01, 0.75, 109}};
    for (int i = 0; i < 9; ++i)
        sounds.push_back({204u + static_cast<unsigned>(i), "crackles-" + std::to_string(i + 1) + "_01.ogg",
                          MakeCrackle(crackles[i])});
    return sounds;
}
} // namespace SoundContent
