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
    double seconds;           // loop length
    double levelDb;           // the bed's mean level without its crackle (dBFS)
    double hiss;              // the steady hiss above 3 kHz, against the roar
    double spreadDb;          // typical departure of the slow level from the mean
    double swellDb;           // the slow level stays within this of the mean
    double cracklesPerSecond; // the bed's own fine crackle, on average
    double clusterShare;      // share of them followed by a few more at once
    double crackleLow;        // loudness of a pop against the bed's level
    double crackleHigh;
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
