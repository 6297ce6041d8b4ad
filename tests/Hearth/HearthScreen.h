// The hearth as a testing run of the renderer shows it on the test display:
// where the camera puts its pieces on the screen, and measures of captured
// pixels for the tests that judge what reached the screen.
#pragma once

#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace HearthScreen
{
// The test display's size: the renderer takes the desktop's mode.
const int kScreenWidth = 1280;
const int kScreenHeight = 1024;

struct Region
{
    int x, y, width, height;
};
// Where the camera frames the flames above the logs, and a piece of the wall
// beside the hearth that only the firelight's slow breathing changes.
const Region kFlames = {300, 380, 700, 160};
const Region kWall = {20, 20, 180, 130};

inline TestEnv::Rgb MeanOf(const std::vector<TestEnv::Rgb>& pixels, const Region& region)
{
    return TestEnv::MeanColour(pixels, kScreenWidth, region.x, region.y, region.width, region.height);
}

inline bool IsBrightWarm(const TestEnv::Rgb& colour)
{
    return colour.r > 100 && colour.r > colour.g && colour.g > colour.b && colour.r > 2 * colour.b;
}

// Mean absolute difference per channel of two captures within a region, after
// the second is scaled to the first's mean brightness: the firelight makes the
// whole wall breathe brighter and darker, while flames change their shape.
inline double ShapeChange(const std::vector<TestEnv::Rgb>& a, const std::vector<TestEnv::Rgb>& b,
                          const Region& region)
{
    const TestEnv::Rgb meanA = MeanOf(a, region);
    const TestEnv::Rgb meanB = MeanOf(b, region);
    const double sumB = meanB.r + meanB.g + meanB.b;
    const double gain = sumB > 0.0 ? (meanA.r + meanA.g + meanA.b) / sumB : 1.0;
    double sum = 0.0;
    for (int y = region.y; y < region.y + region.height; ++y)
        for (int x = region.x; x < region.x + region.width; ++x)
        {
            const TestEnv::Rgb& p = a[static_cast<size_t>(y) * kScreenWidth + x];
            const TestEnv::Rgb& q = b[static_cast<size_t>(y) * kScreenWidth + x];
            sum += std::abs(p.r - gain * q.r) + std::abs(p.g - gain * q.g) + std::abs(p.b - gain * q.b);
        }
    return sum / (3.0 * region.width * region.height);
}

// Captures the screen until the hearth burns: the hearth comes up out of the
// loading picture over its first seconds, and it is burning once the flames
// are bright and the wall has stopped brightening from one capture to the
// next. *pLast receives the last capture either way.
inline bool CaptureWhenBurning(std::vector<TestEnv::Rgb>* pLast, unsigned deadlineMs = 90000)
{
    bool bHaveWall = false;
    TestEnv::Rgb lastWall = {};
    return TestEnv::CaptureScreenUntil(
        0, 0, kScreenWidth, kScreenHeight,
        [&bHaveWall, &lastWall](const std::vector<TestEnv::Rgb>& pixels) {
            const TestEnv::Rgb wall = MeanOf(pixels, kWall);
            const bool bStill = bHaveWall && std::abs(int(wall.r) - int(lastWall.r)) <= 1 &&
                                std::abs(int(wall.g) - int(lastWall.g)) <= 1 &&
                                std::abs(int(wall.b) - int(lastWall.b)) <= 1;
            bHaveWall = true;
            lastWall = wall;
            return bStill && IsBrightWarm(MeanOf(pixels, kFlames));
        },
        pLast, deadlineMs);
}

// A capture as a PPM picture in the screens folder, for people to look at.
inline void SavePicture(const std::vector<TestEnv::Rgb>& pixels, const std::string& name)
{
    std::ofstream picture(TestEnv::ScreensFolder() + "\\" + name, std::ios::binary);
    picture << "P6\n" << kScreenWidth << " " << kScreenHeight << "\n255\n";
    picture.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 3));
}
} // namespace HearthScreen
