#include "BedCheck.h"

#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace SoundContent
{
namespace
{
const double kWindowSeconds = 0.005;
// The median a window is held against: the second around it, so that the
// bed's slow swells do not count as transients.
const double kMedianSeconds = 1.0;

double Sample(const Pcm& pcm, size_t frame, int channel)
{
    return pcm.samples[frame * static_cast<size_t>(pcm.channels) + static_cast<size_t>(channel)] / 32768.0;
}

double Db(double energy)
{
    return 10.0 * std::log10(std::max(energy, 1e-20));
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// Mean square of one channel through a band, window by window.
std::vector<double> WindowEnergies(const Pcm& pcm, int channel, double lowHz, double highHz)
{
    std::vector<CBiquad> filters = {CBiquad::HighPass(pcm.rate, lowHz, 0.7071),
                                    CBiquad::HighPass(pcm.rate, lowHz, 0.7071)};
    if (highHz > 0.0)
    {
        filters.push_back(CBiquad::LowPass(pcm.rate, highHz, 0.7071));
        filters.push_back(CBiquad::LowPass(pcm.rate, highHz, 0.7071));
    }
    const size_t window = static_cast<size_t>(kWindowSeconds * pcm.rate);
    std::vector<double> energies;
    double sum = 0.0;
    for (size_t i = 0; i < pcm.Frames(); ++i)
    {
        double v = Sample(pcm, i, channel);
        for (CBiquad& filter : filters)
            v = filter.Process(v);
        sum += v * v;
        if ((i + 1) % window == 0)
        {
            energies.push_back(sum / static_cast<double>(window));
            sum = 0.0;
        }
    }
    return energies;
}

// Each window over the median of the windows around it, the loop going round.
std::vector<double> OverLocalMedian(const std::vector<double>& energies)
{
    const long reach = static_cast<long>(kMedianSeconds / kWindowSeconds / 2.0);
    const long count = static_cast<long>(energies.size());
    std::vector<double> ratios(energies.size(), 0.0), around;
    for (long k = 0; k < count; ++k)
    {
        around.clear();
        for (long j = k - reach; j <= k + reach; ++j)
            around.push_back(energies[static_cast<size_t>(((j % count) + count) % count)]);
        const double median = Median(around);
        ratios[static_cast<size_t>(k)] = median > 0.0 ? energies[static_cast<size_t>(k)] / median : 0.0;
    }
    return ratios;
}

const double kTopLow = 2000.0, kTopHigh = 10000.0, kSplitLow = 4000.0, kSplitHigh = 5000.0;
// Both halves of the band stand out this much at a broadband pop.
const double kBroadbandRatio = 1.5;
} // namespace

bool SeamIsClean(const Pcm& pcm)
{
    const size_t frames = pcm.Frames();
    for (int c = 0; c < pcm.channels; ++c)
    {
        std::vector<double> steps;
        for (size_t i = 1; i < frames; ++i)
            steps.push_back(std::fabs(Sample(pcm, i, c) - Sample(pcm, i - 1, c)));
        if (std::fabs(Sample(pcm, 0, c) - Sample(pcm, frames - 1, c)) > Percentile(steps, 0.999))
            return false;
    }
    // Level over half a second on either side of the seam, against the same
    // measure at every twentieth of a second inside the loop.
    const size_t half = static_cast<size_t>(0.5 * pcm.rate), hop = static_cast<size_t>(0.05 * pcm.rate);
    auto level = [&pcm](size_t first, size_t count) {
        double sum = 0.0;
        for (size_t i = first; i < first + count; ++i)
            for (int c = 0; c < pcm.channels; ++c)
                sum += Sample(pcm, i % pcm.Frames(), c) * Sample(pcm, i % pcm.Frames(), c);
        return Db(sum / static_cast<double>(count * static_cast<size_t>(pcm.channels)));
    };
    std::vector<double> steps;
    for (size_t at = half; at + half <= frames; at += hop)
        steps.push_back(std::fabs(level(at, half) - level(at - half, half)));
    return std::fabs(level(0, half) - level(frames - half, half)) <= Percentile(steps, 0.99);
}

double LowShare(const Pcm& pcm)
{
    // A plain DFT over a few windows of the first channel.
    const size_t n = 2048;
    double low = 0.0, all = 0.0;
    for (size_t start = 0; start + n < pcm.Frames(); start += pcm.Frames() / 8)
        for (size_t k = 1; k < n / 2; k += 2)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
                const double x = w * Sample(pcm, start + i, 0);
                re += x * std::cos(2.0 * kPi * k * i / n);
                im -= x * std::sin(2.0 * kPi * k * i / n);
            }
            const double e = re * re + im * im;
            all += e;
            if (double(k) * pcm.rate / n < 1000.0)
                low += e;
        }
    return all > 0.0 ? low / all : 0.0;
}

LevelSpread MeasureLevelSpread(const Pcm& pcm, int rounds, double shortestPeriod)
{
    LevelSpread spread;
    const size_t second = static_cast<size_t>(pcm.rate);
    for (size_t first = 0; first + second <= pcm.Frames(); first += second)
    {
        double sum = 0.0;
        for (size_t i = first; i < first + second; ++i)
            for (int c = 0; c < pcm.channels; ++c)
                sum += Sample(pcm, i, c) * Sample(pcm, i, c);
        spread.seconds.push_back(Db(sum / static_cast<double>(second * static_cast<size_t>(pcm.channels))));
    }
    const std::vector<double>& s = spread.seconds;
    const size_t n = s.size();
    if (n < 3)
        return spread;
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(n);
    const double median = Median(s);
    for (size_t i = 0; i < n; ++i)
    {
        spread.deviation += (s[i] - mean) * (s[i] - mean);
        spread.furthest = std::max(spread.furthest, std::fabs(s[i] - median));
        const double neighbours = 0.5 * (s[(i + n - 1) % n] + s[(i + 1) % n]);
        spread.standout = std::max(spread.standout, std::fabs(s[i] - neighbours));
    }
    spread.deviation = std::sqrt(spread.deviation / static_cast<double>(n));

    // A level that comes back after p seconds shows as a peak of the
    // autocorrelation at lag p; the bed's slow drift only as its fall from
    // lag 0, which is no peak.
    std::vector<double> x;
    for (int r = 0; r < rounds; ++r)
        for (double v : s)
            x.push_back(v - mean);
    const size_t count = x.size();
    double power = 0.0;
    for (double v : x)
        power += v * v;
    power /= static_cast<double>(count);
    auto correlation = [&x, count, power](size_t lag) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < count; ++i)
            sum += x[i] * x[i + lag];
        return power > 0.0 ? sum / static_cast<double>(count - lag) / power : 0.0;
    };
    const size_t longest = std::min(static_cast<size_t>(shortestPeriod), count / 2);
    for (size_t lag = 2; lag < longest; ++lag)
    {
        const double r = correlation(lag);
        if (r >= correlation(lag - 1) && r >= correlation(lag + 1) && r > spread.repeat)
        {
            spread.repeat = r;
            spread.period = static_cast<double>(lag);
        }
    }
    return spread;
}

double FineCrackle::GapVariation() const
{
    if (onsets.size() < 3)
        return 0.0;
    std::vector<double> gaps;
    for (size_t i = 1; i < onsets.size(); ++i)
        gaps.push_back(onsets[i] - onsets[i - 1]);
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
    double square = 0.0;
    for (double g : gaps)
        square += (g - mean) * (g - mean);
    return std::sqrt(square / static_cast<double>(gaps.size())) / mean;
}

FineCrackle FindFineCrackle(const Pcm& pcm, double multiple)
{
    FineCrackle found;
    std::vector<std::vector<double>> top, over, lower, upper;
    std::vector<double> all;
    for (int c = 0; c < pcm.channels; ++c)
    {
        top.push_back(WindowEnergies(pcm, c, kTopLow, kTopHigh));
        over.push_back(OverLocalMedian(top.back()));
        lower.push_back(OverLocalMedian(WindowEnergies(pcm, c, kTopLow, kSplitLow)));
        upper.push_back(OverLocalMedian(WindowEnergies(pcm, c, kSplitHigh, kTopHigh)));
        all.insert(all.end(), top.back().begin(), top.back().end());
    }
    found.bandMedianDb = Db(Median(all));
    const size_t windows = top.empty() ? 0 : top[0].size();
    // A pop is panned: it stands out on the side it is placed on.
    auto loudestSide = [&over](size_t k) {
        int side = 0;
        for (int c = 1; c < static_cast<int>(over.size()); ++c)
            if (over[c][k] > over[side][k])
                side = c;
        return side;
    };
    for (size_t k = 0; k < windows;)
    {
        if (over[loudestSide(k)][k] <= multiple)
        {
            ++k;
            continue;
        }
        size_t peak = k, end = k;
        while (end < windows && over[loudestSide(end)][end] > multiple)
        {
            if (top[loudestSide(end)][end] > top[loudestSide(peak)][peak])
                peak = end;
            ++end;
        }
        const int side = loudestSide(peak);
        found.onsets.push_back(static_cast<double>(k) * kWindowSeconds);
        found.crackles.push_back({Db(top[side][peak]), 1000.0 * kWindowSeconds * static_cast<double>(end - k),
                                  lower[side][peak] > kBroadbandRatio && upper[side][peak] > kBroadbandRatio});
        k = end;
    }
    return found;
}

double TopBandPeakDb(const Pcm& pcm)
{
    double peak = 0.0;
    for (int c = 0; c < pcm.channels; ++c)
        for (double e : WindowEnergies(pcm, c, kTopLow, kTopHigh))
            peak = std::max(peak, e);
    return Db(peak);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace SoundContent
