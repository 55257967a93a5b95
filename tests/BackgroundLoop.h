// A loop on a thread of its own that a test's other threads work against (a render thread
// drawing under the table's lock, readers of a store). After each run it pauses with nothing
// held for at least as long as the run took, so a thread waiting for the lock a run takes gets
// it within a run or two, however slow the runs (a sanitiser) and however the scheduler hands a
// lock that is released and taken again at once. It stops after a bounded number of runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK

class CBackgroundLoop {
public:
    explicit CBackgroundLoop(std::function<void()> run, int nMaxRuns = 5000)
        : m_thread([this, run = std::move(run), nMaxRuns] {
            using Clock = std::chrono::steady_clock;
            while (!m_bStop.load() && m_nRuns.load() < nMaxRuns) {
                const Clock::time_point start = Clock::now();
                run();
                m_nRuns.fetch_add(1);
                const auto took = Clock::now() - start;
                std::this_thread::sleep_for(std::max<Clock::duration>(took, std::chrono::microseconds(200)));
            }
        })
    {
    }
    ~CBackgroundLoop() { Stop(); }
    CBackgroundLoop(const CBackgroundLoop&) = delete;
    CBackgroundLoop& operator=(const CBackgroundLoop&) = delete;

    // Ends the loop after the run under way and waits for its thread.
    void Stop()
    {
        m_bStop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Runs() const { return m_nRuns.load(); }

private:
    std::atomic<bool> m_bStop { false };
    std::atomic<int> m_nRuns { 0 };
    std::thread m_thread;
};
