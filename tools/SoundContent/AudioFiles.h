// Writing sounds as Ogg Vorbis, RIFF/WAVE (16-bit PCM) and MP3, and counting
// the decoding steps the renderer's loader reports for an Ogg file.
#pragma once

#include "Synth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SoundContent
{
// Vorbis VBR at the quality (0..1); the stream serial is fixed so that the
// bytes are the same on every run.
std::vector<uint8_t> EncodeOgg(const CSound& sound, float quality, int serial);
std::vector<uint8_t> EncodeWav(const CSound& sound);
std::vector<uint8_t> EncodeMp3(const CSound& sound, int kbps);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

struct DecodeCount
{
    bool ok = false;
    unsigned bytes = 0; // decoded 16-bit PCM
    unsigned steps = 0; // read calls of the loader (one loading-screen step each)
    std::vector<int16_t> pcm;
};
// Decodes as the loader does: requests of up to 100000 bytes, each served
// until at least half of it has arrived.
DecodeCount CountLoadingSteps(const std::vector<uint8_t>& ogg);
} // namespace SoundContent
