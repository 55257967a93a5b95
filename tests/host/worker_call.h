// Runs a call on a worker thread while this thread does not pump, and tells whether it came
// back on its own: a call that waits for the window's thread would not, until the pump runs.
#pragma once

#include "host/display/headless.h"

#include <atomic>
#include <functional>
#include <thread>

namespace testing_host {

inline bool ReturnsWithoutPump(std::function<void()> call)
{
    std::atomic<bool> done { false };
    std::thread worker([&] {
        call();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool alone = done;
    while (!done)
        host::display::PumpUntilIdle(); // let a waiting call finish so that the thread can be joined
    worker.join();
    return alone;
}

} // namespace testing_host
