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

// One channel through a band, window by window: the mean square and the
// median of the mean squares of the second around (the loop going round).
struct BandWindows
{
    std::vector<double> energy, median;
    double Excess(size_t k) const { return std::max(0.0, energy[k] - median[k]); }
};

BandWindows FilterWindows(const Pcm& pcm, int channel, double lowHz, double highHz)
{
    CBiquad filters[4] = {CBiquad::HighPass(pcm.rate, lowHz, 0.7071), CBiquad::HighPass(pcm.rate, lowHz, 0.7071),
                          CBiquad::LowPass(pcm.rate, highHz, 0.7071), CBiquad::LowPass(pcm.rate, highHz, 0.7071)};
    const size_t window = static_cast<size_t>(kWindowSeconds * pcm.rate);
    BandWindows band;
    double sum = 0.0;
    for (size_t i = 0; i < pcm.Frames(); ++i)
    {
        double v = Sample(pcm, i, channel);
        for (CBiquad& filter : filters)
            v = filter.Process(v);
        sum += v * v;
        if ((i + 1) % window == 0)
        {
            band.energy.push_back(sum / static_cast<double>(window));
            sum = 0.0;
        }
    }
    const long reach = static_cast<long>(kMedianSeconds / kWindowSeconds / 2.0);
    const long count = static_cast<long>(band.energy.size());
    std::vector<double> around;
    for (long k = 0; k < count; ++k)
    {
        around.clear();
        for (long j = k - reach; j <= k + reach; ++j)
            around.push_back(band.energy[static_cast<size_t>(((j % count) + count) % count)]);
        band.median.push_back(Median(around));
    }
    return band;
}

const double kTopLow = 2000.0, kTopHigh = 10000.0, kSplitLow = 4000.0, kSplitHigh = 5000.0;
// Of what a broadband pop adds to the band, each half takes at least this.
const double kHalfShare = 0.1;
// The beats the onsets of a crackle are tried against.
const double kShortestBeat = 0.025, kLongestBeat = 2.0;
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

double FineCrackle::Beat(double* pPeriod) const
{
    // The vector strength of the onsets at each rate: 1 when every onset
    // falls at the same phase, about 1 / sqrt(count) for times at random.
    // The rates lie closer than one cycle over the whole span, so that a
    // clock is not missed between two of them.
    double strongest = 0.0;
    *pPeriod = 0.0;
    if (onsets.size() < 3)
        return 0.0;
    const double span = onsets.back() - onsets.front();
    const double step = 0.25 / std::max(span, kLongestBeat);
    for (double hz = 1.0 / kLongestBeat; hz <= 1.0 / kShortestBeat; hz += step)
    {
        double re = 0.0, im = 0.0;
        for (double t : onsets)
        {
            re += std::cos(2.0 * kPi * hz * t);
            im += std::sin(2.0 * kPi * hz * t);
        }
        const double strength = std::sqrt(re * re + im * im) / static_cast<double>(onsets.size());
        if (strength > strongest)
        {
            strongest = strength;
            *pPeriod = 1.0 / hz;
        }
    }
    return strongest;
}

FineCrackle FindFineCrackle(const Pcm& pcm, double multiple)
{
    FineCrackle found;
    std::vector<BandWindows> top, lower, upper;
    std::vector<double> all;
    for (int c = 0; c < pcm.channels; ++c)
    {
        top.push_back(FilterWindows(pcm, c, kTopLow, kTopHigh));
        lower.push_back(FilterWindows(pcm, c, kTopLow, kSplitLow));
        upper.push_back(FilterWindows(pcm, c, kSplitHigh, kTopHigh));
        all.insert(all.end(), top.back().energy.begin(), top.back().energy.end());
    }
    found.bandMedianDb = Db(Median(all));
    const size_t windows = top.empty() ? 0 : top[0].energy.size();
    // A pop is panned: it stands out on the side it is placed on.
    auto over = [&top](size_t k, int c) { return top[c].median[k] > 0.0 ? top[c].energy[k] / top[c].median[k] : 0.0; };
    auto loudestSide = [&top, &over](size_t k) {
        int side = 0;
        for (int c = 1; c < static_cast<int>(top.size()); ++c)
            if (over(k, c) > over(k, side))
                side = c;
        return side;
    };
    for (size_t k = 0; k < windows;)
    {
        if (over(k, loudestSide(k)) <= multiple)
        {
            ++k;
            continue;
        }
        size_t peak = k, end = k;
        while (end < windows && over(end, loudestSide(end)) > multiple)
        {
            if (top[loudestSide(end)].energy[end] > top[loudestSide(peak)].energy[peak])
                peak = end;
            ++end;
        }
        const int side = loudestSide(peak);
        const double low = lower[side].Excess(peak), high = upper[side].Excess(peak);
        found.onsets.push_back(static_cast<double>(k) * kWindowSeconds);
        found.crackles.push_back({Db(top[side].energy[peak]), 1000.0 * kWindowSeconds * static_cast<double>(end - k),
                                  low >= kHalfShare * (low + high) && high >= kHalfShare * (low + high)});
        k = end;
    }
    return found;
}

double TopBandPeakDb(const Pcm& pcm)
{
    double peak = 0.0;
    for (int c = 0; c < pcm.channels; ++c)
        for (double e : FilterWindows(pcm, c, kTopLow, kTopHigh).energy)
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
