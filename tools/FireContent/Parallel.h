#pragma once

// Spreads independent items over the machine's cores. Each item writes only
// its own output, so the result is the same whatever the thread count.

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace FireContent
{

inline void ParallelFor(int count, const std::function<void(int)>& fn)
{
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, count);
    if (threads <= 1)
    {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    std::atomic<int> next(0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                fn(i);
        });
    for (auto& th : pool)
        th.join();
}

} // namespace FireContent
