// SoundContent: makes the hearth's sounds (the looping fire bed and nine
// crackles) as Ogg Vorbis files, the music fixtures of the sound tests (WAV,
// Ogg and MP3), and a spectrogram of each hearth sound. Same bytes every run.
#include "AudioFiles.h"
#include "BedCheck.h"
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

// The fire bed: a round long enough not to be heard as a beat and small as
// a resource; a level that changes slowly without a swell or dip of its own
// and without coming back at a beat within the round; and a fine crackle all
// the time, well below the crack bursts' crackles.
const double kShortestLoop = 30.0, kLongestLoop = 45.0;
// Bytes of the encoded Ogg file, not of its decoded samples: at most 524288.
const size_t kLargestBed = 512 * 1024;
const double kLeastSpreadDb = 0.4, kMostSpreadDb = 2.0, kFurthestDb = 3.0, kStandoutDb = 1.5;
// Four rounds of a 36 s loop give 144 s of levels. Only lags under 30 s are searched, which is
// also the shortest loop allowed, so the loop's own round is not counted as a beat.
const int kRounds = 4;
const double kShortestPeriod = 30.0, kStrongestRepeat = 0.5;
// The multiple is one of energy, so 4 means about 6 dB over the surrounding median. The rates
// bound what is found, not what is made: MakeHearthSounds asks for 10 starts a second, a fifth of
// them followed by two more on average, so about 14 pops, and the weak ones never pass the
// threshold.
const double kCrackleMultiple = 4.0, kFewestPerSecond = 3.0, kMostPerSecond = 12.0;
const double kStrongestBeat = 0.4, kLeastLoudnessRangeDb = 7.0, kLongestCrackleMs = 10.0;
const double kBroadbandShare = 0.8, kShortShare = 0.9;
// The loudest fine pop stays below the typical burst crackle, the typical
// one far below it.
const double kBelowTypicalBurstDb = 8.0;
// A crackle is mono and heard from the middle of the picture: each side of
// the mix takes half its power where the mixer shares it evenly (Wine's
// gives each side more, so the bursts are heard louder there).
const double kSideShareDb = 3.0;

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
                "  --check       also check the sounds (whole decoding, the loop's length, seam,\n"
                "                spectrum, spread of level and fine crackle, the crackles'\n"
                "                loudness) and fail if off\n"
                "  --help        show this text\n");
}

// Plays the frequencies one after another, each for the same time, with the same signal on both
// channels. The length is a whole number of frames per step: three steps of 1 s at 44100 Hz give
// 132300 frames.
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
            // The phase runs on from one step to the next instead of starting again at zero, so
            // the wave has no jump where the frequency changes.
            phase += 2.0 * kPi * hz[s] / rate;
            // Short ramps at both ends keep the file itself free of clicks.
            const size_t k = s * each + i;
            // Distance to the nearer end of the file, over 5 ms: at 44100 Hz that is 220.5 frames,
            // so frame 0 and the last frame are silent, frame 110 has about half the level and
            // frame 221 the full one. Steps in the middle are not ramped.
            const double ramp = std::min(1.0, std::min(double(k), double(each * hz.size() - 1 - k)) / (0.005 * rate));
            const float v = static_cast<float>(0.4 * ramp * std::sin(phase));
            sound.channels[0][k] = v;
            sound.channels[1][k] = v;
        }
    return sound;
}

// Draws from the Ogg file on disk, so that must be written first. The command goes through the
// shell, with quotes that let the paths hold spaces; sox mixes the channels into one picture and
// writes no audio. False if the command ends with anything but 0.
bool Spectrogram(const std::filesystem::path& ogg, const std::filesystem::path& png, const std::string& title,
                 bool crackle)
{
    std::string command = "sox \"" + ogg.string() + "\" -n remix - spectrogram -o \"" + png.string() + "\" -t \"" +
                          title + "\" -x " + (crackle ? "600" : "1200") + " -y 257 -z 90";
    return std::system(command.c_str()) == 0;
}

// Always returns false, so a caller can report and clear its result in one statement and still go
// on to the next check.
bool Fails(const char* what)
{
    std::fprintf(stderr, "check: fire_loop01.ogg %s\n", what);
    return false;
}

// Runs through the checks without stopping at the first failure, so one run lists what is off;
// only a lack of burst peaks ends it early. `bytes` is the encoded size, and `burstPeaksDb` must
// already be lowered by the mixer's share, since it is compared directly with the bed's own pops.
bool CheckFireBed(const Pcm& bed, size_t bytes, const std::vector<double>& burstPeaksDb)
{
    bool ok = true;
    const double seconds = static_cast<double>(bed.Frames()) / bed.rate;
    if (seconds < kShortestLoop || seconds > kLongestLoop)
        ok = Fails("is no loop of 30 to 45 s");
    if (bytes > kLargestBed)
        ok = Fails("is too large a resource");
    if (!SeamIsClean(bed))
        ok = Fails("jumps at its seam");
    const double share = LowShare(bed);
    std::printf("    energy below 1 kHz: %.0f %%\n", share * 100.0);
    if (share < 0.6)
        ok = Fails("has too little energy below 1 kHz");

    const LevelSpread spread = MeasureLevelSpread(bed, kRounds, kShortestPeriod);
    std::printf("    level by the second (dB):");
    for (size_t i = 0; i < spread.seconds.size(); ++i)
        std::printf("%s %.1f", i % 12 == 0 ? "\n     " : "", spread.seconds[i]);
    std::printf("\n    spread %.2f dB, furthest from the median %.2f dB, a second off its neighbours by %.2f dB;\n"
                "    over %d rounds the strongest repeat under %.0f s: %.2f at %.0f s\n",
                spread.deviation, spread.furthest, spread.standout, kRounds, kShortestPeriod, spread.repeat,
                spread.period);
    if (spread.deviation < kLeastSpreadDb)
        ok = Fails("keeps one level: no slow changes");
    if (spread.deviation > kMostSpreadDb || spread.furthest > kFurthestDb)
        ok = Fails("swings too far in level");
    if (spread.standout > kStandoutDb)
        ok = Fails("has a swell or dip that stands out");
    if (spread.repeat >= kStrongestRepeat)
        ok = Fails("comes back to the same level at a beat under 30 s");

    // The burst peaks are dereferenced below as smallest and largest, which an empty list does not
    // have.
    if (burstPeaksDb.empty())
        return Fails("has no crackles to be quieter than");
    const FineCrackle fine = FindFineCrackle(bed, kCrackleMultiple);
    std::vector<double> loudness;
    size_t broadband = 0, brief = 0;
    for (const Crackle& c : fine.crackles)
    {
        loudness.push_back(c.peakDb);
        broadband += c.broadband;
        brief += c.lengthMs <= kLongestCrackleMs;
    }
    // At least 1, so the shares below never divide by zero. A bed without crackles then has 0 of 1
    // broadband and fails.
    const size_t count = std::max<size_t>(fine.crackles.size(), 1);
    // From the quietest tenth: the weakest pops found lie just over the
    // threshold, whatever the bed holds below it.
    std::sort(loudness.begin(), loudness.end());
    const double loudest = loudness.empty() ? 0.0 : loudness.back();
    // With 300 crackles this is the 31st quietest, with fewer than ten the quietest itself; the
    // index always stays inside the list.
    const double loudnessRange = loudness.empty() ? 0.0 : loudest - loudness[loudness.size() / 10];
    double beatPeriod = 0.0;
    const double beat = fine.Beat(&beatPeriod);
    const auto [quietestBurst, loudestBurst] = std::minmax_element(burstPeaksDb.begin(), burstPeaksDb.end());
    std::printf("    fine crackle: %.1f a second, keeping to a beat by %.2f at most (%.3f s), %.0f %% broadband,\n"
                "    %.0f %% within %.0f ms, %.1f dB from the quietest tenth to the loudest;\n"
                "    the top band's median %.1f dB, its pops up to %.1f dB, typically %.1f dB;\n"
                "    the bursts' crackles %.1f to %.1f dB, typically %.1f dB\n",
                fine.PerSecond(seconds), beat, beatPeriod, 100.0 * broadband / count, 100.0 * brief / count,
                kLongestCrackleMs, loudnessRange, fine.bandMedianDb, loudest, Median(loudness), *quietestBurst,
                *loudestBurst, Median(burstPeaksDb));
    // For a 36 s loop this means 108 to 432 crackles found.
    if (fine.PerSecond(seconds) < kFewestPerSecond || fine.PerSecond(seconds) > kMostPerSecond)
        ok = Fails("does not crackle finely a few times a second");
    if (beat > kStrongestBeat)
        ok = Fails("crackles to a beat");
    if (loudnessRange < kLeastLoudnessRangeDb)
        ok = Fails("crackles all about equally loud");
    // Of 100 crackles, at least 80 must be broadband and at least 90 last no more than 10 ms,
    // which is two of the 5 ms windows.
    if (broadband < kBroadbandShare * count || brief < kShortShare * count)
        ok = Fails("crackles in long or narrow sounds, not short broadband pops");
    // Two limits against the bursts' median. If that is -20 dB, the loudest pop may reach -20 dB,
    // but the median pop must stay at or below -28 dB.
    if (loudest > Median(burstPeaksDb) || Median(loudness) > Median(burstPeaksDb) - kBelowTypicalBurstDb)
        ok = Fails("crackles as loud as the crack bursts");
    return ok;
}
} // namespace

// Encodes, writes, counts and draws each hearth sound in turn, gathering on the way what the
// checks need, then checks the bed against the crackles and last writes the music fixtures. A
// sound that cannot be written or drawn ends the run at once; a failed check only makes the exit
// code 1.
int main(int argc, char** argv)
{
    bool withSheets = true, check = false;
    std::string output;
    const int exitCode = ToolSupport::ReadCommandLine(
        argc, argv, "SoundContent", {{"--no-sheets", &withSheets, false, nullptr}, {"--check", &check, true, nullptr}},
        PrintHelp, output);
    // A negative code means go on; help or a bad command line ends here.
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
    // A fixed start, raised by one per sound, gives each stream its own serial and the same one on
    // every run.
    int serial = 0x546f7200;
    std::vector<double> peaks, burstPeaksDb;
    std::vector<int16_t> bedSamples;
    int bedRate = 0;
    size_t bedBytes = 0;
    for (const NamedSound& named : MakeHearthSounds())
    {
        // The channel count alone tells the bed (stereo) from the crackles (mono).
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
        // The steps above are counted and printed on every run; what follows only serves --check.
        if (!check)
            continue;
        if (!count.ok)
        {
            std::fprintf(stderr, "check: %s does not decode whole\n", named.name.c_str());
            ok = false;
        }
        if (!crackle)
        {
            // Copied out because `count` ends with this pass, while the bed can be judged only
            // after all crackles have given their peaks.
            bedSamples = count.pcm;
            bedRate = named.sound.rate;
            bedBytes = ogg.size();
        }
        else
        {
            double peak = 0.0;
            for (int16_t v : count.pcm)
                peak = std::max(peak, std::fabs(double(v)) / 32767.0);
            peaks.push_back(peak);
            // Heard as a mono source between the two sides, each side takes
            // half its power.
            burstPeaksDb.push_back(TopBandPeakDb({count.pcm, 1, named.sound.rate}) - kSideShareDb);
        }
    }
    // Going over the allowance is only reported; it does not fail the run.
    std::printf("loading steps in all: %u (the loading screen allows %u%s)\n", totalSteps, kLoadingStepAllowance,
                totalSteps > kLoadingStepAllowance ? "; its line is full before the sounds are done" : "");
    if (check)
    {
        // An empty bed fails before anything is measured. The bed is checked even when an earlier
        // sound has already failed, because &= does not skip its right side.
        ok &= !bedSamples.empty() && CheckFireBed({bedSamples, 2, bedRate}, bedBytes, burstPeaksDb);
        const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
        // The loudest peak must be at least twice the quietest, about 6 dB. The specs' peaks of
        // 0.35 to 0.95 give a ratio of 2.7.
        if (peaks.empty() || *hi < 2.0 * *lo)
        {
            std::fprintf(stderr, "check: the crackles are all about equally loud\n");
            ok = false;
        }
    }

    const CSound steps = Steps(44100, {440.0, 660.0, 880.0}, 1.0);
    // The fixtures are written even after a failed check, and one that fails does not keep the
    // others from being tried.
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
