// SoundContent: makes the hearth's sounds (the looping fire bed and nine
// crackles) as Ogg Vorbis files, the music fixtures of the sound tests (WAV,
// Ogg and MP3), and a spectrogram of each hearth sound. Same bytes every run.
#include "AudioFiles.h"
#include "FireSounds.h"
#include "ToolCommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace SoundContent;

namespace
{
// The loading screen allows this many decoding steps for all hearth sounds;
// more only fill its line before the sounds are done.
const unsigned kLoadingStepAllowance = 53;

void PrintHelp()
{
    std::printf("Usage: SoundContent [--no-sheets] [--check] OUTPUT_FOLDER\n"
                "\n"
                "Writes the hearth's sounds into OUTPUT_FOLDER/sounds/: fire_loop01.ogg (a stereo\n"
                "fire bed at 22.05 kHz that loops without a seam, resource 200) and\n"
                "crackles-1_01.ogg to crackles-9_01.ogg (mono crackles at 44.1 kHz, resources\n"
                "204 to 212); a spectrogram of each into OUTPUT_FOLDER/sheets/ (made with sox);\n"
                "and the music fixtures of the sound tests into OUTPUT_FOLDER/testtracks/:\n"
                "steps.wav, steps.ogg and steps.mp3 (three seconds: 440, 660 and 880 Hz),\n"
                "stream.ogg (five seconds stepping from 400 to 800 Hz) and tone.ogg (six\n"
                "seconds of 1 kHz). Prints the loader's decoding steps per sound. The output\n"
                "is the same, byte for byte, on every run.\n"
                "\n"
                "  --no-sheets   skip the spectrograms\n"
                "  --check       also check the sounds (steps, seam, spectrum) and fail if off\n"
                "  --help        show this text\n");
}

CSound Steps(int rate, const std::vector<double>& hz, double secondsEach)
{
    CSound sound;
    sound.rate = rate;
    const size_t each = static_cast<size_t>(secondsEach * rate);
    sound.channels.assign(2, std::vector<float>(each * hz.size(), 0.0f));
    double phase = 0.0;
    for (size_t s = 0; s < hz.size(); ++s)
        for (size_t i = 0; i < each; ++i)
        {
            phase += 2.0 * kPi * hz[s] / rate;
            // Short ramps at both ends keep the file itself free of clicks.
            const size_t k = s * each + i;
            const double ramp = std::min(1.0, std::min(double(k), double(each * hz.size() - 1 - k)) / (0.005 * rate));
            const float v = static_cast<float>(0.4 * ramp * std::sin(phase));
            sound.channels[0][k] = v;
            sound.channels[1][k] = v;
        }
    return sound;
}

bool Spectrogram(const std::filesystem::path& ogg, const std::filesystem::path& png, const std::string& title,
                 bool crackle)
{
    std::string command = "sox \"" + ogg.string() + "\" -n remix - spectrogram -o \"" + png.string() + "\" -t \"" +
                          title + "\" -x " + (crackle ? "600" : "1200") + " -y 257 -z 90";
    return std::system(command.c_str()) == 0;
}

// Seam of the loop: the step from the last frame to the first must look like
// any other step of the bed.
bool SeamIsClean(const std::vector<int16_t>& pcm, int channels)
{
    const size_t frames = pcm.size() / channels;
    std::vector<double> steps;
    for (size_t i = 1; i < frames; ++i)
        steps.push_back(std::fabs(double(pcm[i * channels]) - pcm[(i - 1) * channels]));
    std::sort(steps.begin(), steps.end());
    const double p999 = steps[steps.size() * 999 / 1000];
    for (int c = 0; c < channels; ++c)
    {
        const double seam = std::fabs(double(pcm[c]) - pcm[(frames - 1) * channels + c]);
        if (seam > p999)
            return false;
    }
    return true;
}

// Share of the bed's energy below 1 kHz, by a plain DFT over a few windows.
double LowShare(const std::vector<int16_t>& pcm, int channels, int rate)
{
    const size_t n = 2048;
    double low = 0.0, all = 0.0;
    for (size_t start = 0; start + n < pcm.size() / channels; start += pcm.size() / channels / 8)
        for (size_t k = 1; k < n / 2; k += 2)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
                const double x = w * pcm[(start + i) * channels];
                re += x * std::cos(2.0 * kPi * k * i / n);
                im -= x * std::sin(2.0 * kPi * k * i / n);
            }
            const double e = re * re + im * im;
            all += e;
            if (double(k) * rate / n < 1000.0)
                low += e;
        }
    return all > 0.0 ? low / all : 0.0;
}
} // namespace

int main(int argc, char** argv)
{
    bool withSheets = true, check = false;
    std::string output;
    const int exitCode = ToolSupport::ReadCommandLine(
        argc, argv, "SoundContent", {{"--no-sheets", &withSheets, false, nullptr}, {"--check", &check, true, nullptr}},
        PrintHelp, output);
    if (exitCode >= 0)
        return exitCode;
    const std::filesystem::path root(output), sounds = root / "sounds", sheets = root / "sheets",
        tracks = root / "testtracks";
    std::filesystem::create_directories(sounds);
    std::filesystem::create_directories(tracks);
    if (withSheets)
        std::filesystem::create_directories(sheets);

    bool ok = true;
    unsigned totalSteps = 0;
    int serial = 0x546f7200;
    std::vector<double> peaks;
    for (const NamedSound& named : MakeHearthSounds())
    {
        const bool crackle = named.sound.channels.size() == 1;
        std::vector<uint8_t> ogg = EncodeOgg(named.sound, crackle ? 0.6f : 0.4f, ++serial);
        const std::filesystem::path path = sounds / named.name;
        if (ogg.empty() || !WriteFile(path.string(), ogg))
        {
            std::fprintf(stderr, "SoundContent: cannot write %s\n", path.string().c_str());
            return 1;
        }
        DecodeCount count = CountLoadingSteps(ogg);
        totalSteps += count.steps;
        std::printf("%3u %-20s %zu ch %5d Hz %6.2f s %7zu bytes, %8u decoded, %2u loading steps\n", named.resourceId,
                    named.name.c_str(), named.sound.channels.size(), named.sound.rate,
                    double(named.sound.Frames()) / named.sound.rate, ogg.size(), count.bytes, count.steps);
        if (withSheets && !Spectrogram(path, sheets / (path.stem().string() + ".png"), named.name, crackle))
        {
            std::fprintf(stderr, "SoundContent: sox could not draw %s\n", named.name.c_str());
            return 1;
        }
        if (!check)
            continue;
        if (!count.ok)
        {
            std::fprintf(stderr, "check: %s does not decode whole\n", named.name.c_str());
            ok = false;
        }
        const int channels = static_cast<int>(named.sound.channels.size());
        if (!crackle)
        {
            if (!SeamIsClean(count.pcm, channels))
            {
                std::fprintf(stderr, "check: the loop of %s jumps at its seam\n", named.name.c_str());
                ok = false;
            }
            const double share = LowShare(count.pcm, channels, named.sound.rate);
            std::printf("    energy below 1 kHz: %.0f %%\n", share * 100.0);
            if (share < 0.6)
            {
                std::fprintf(stderr, "check: %s has too little energy below 1 kHz\n", named.name.c_str());
                ok = false;
            }
        }
        else
        {
            double peak = 0.0;
            for (int16_t v : count.pcm)
                peak = std::max(peak, std::fabs(double(v)) / 32767.0);
            peaks.push_back(peak);
        }
    }
    std::printf("loading steps in all: %u (the loading screen allows %u%s)\n", totalSteps, kLoadingStepAllowance,
                totalSteps > kLoadingStepAllowance ? "; its line is full before the sounds are done" : "");
    if (check)
    {
        const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
        if (peaks.empty() || *hi < 2.0 * *lo)
        {
            std::fprintf(stderr, "check: the crackles are all about equally loud\n");
            ok = false;
        }
    }

    const CSound steps = Steps(44100, {440.0, 660.0, 880.0}, 1.0);
    ok &= WriteFile((tracks / "steps.wav").string(), EncodeWav(steps));
    ok &= WriteFile((tracks / "steps.ogg").string(), EncodeOgg(steps, 0.5f, 0x53746570));
    ok &= WriteFile((tracks / "steps.mp3").string(), EncodeMp3(steps, 160));
    ok &= WriteFile((tracks / "stream.ogg").string(),
                    EncodeOgg(Steps(44100, {400.0, 500.0, 600.0, 700.0, 800.0}, 1.0), 0.5f, 0x5374726d));
    ok &= WriteFile((tracks / "tone.ogg").string(), EncodeOgg(Steps(44100, {1000.0}, 6.0), 0.5f, 0x546f6e65));
    if (!ok)
        std::fprintf(stderr, "SoundContent: failed\n");
    return ok ? 0 : 1;
}
