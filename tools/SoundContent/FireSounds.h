// The hearth's sounds: a stereo fire bed that loops without a seam and mono
// crackles (a sharp pop and a short burst of smaller ones).
#pragma once

#include "Synth.h"

#include <string>
#include <vector>

namespace SoundContent
{
struct FireBedSpec
{
    int rate;
    double seconds;          // loop length
    double crossfadeSeconds; // tail folded into the head
    double popsPerSecond;    // the bed's own quiet crackling
    double peak;
    uint64_t seed;
};

struct CrackleSpec
{
    int rate;
    double seconds;
    int followers;       // smaller pops after the first
    double burstSeconds; // they all come within this time
    double hiss;         // level of a steam breath behind (0: none)
    double peak;         // loudness differs from one crackle to the next
    uint64_t seed;
};

CSound MakeFireBed(const FireBedSpec& spec);
CSound MakeCrackle(const CrackleSpec& spec);

struct NamedSound
{
    unsigned resourceId;
    std::string name;
    CSound sound;
};

// The renderer's set: resource 200 "fire_loop01.ogg" and 204 to 212
// "crackles-1_01.ogg" to "crackles-9_01.ogg".
std::vector<NamedSound> MakeHearthSounds();
} // namespace SoundContent
