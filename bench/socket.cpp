// Reassembly of incoming frames on loopback: a server thread writes frames as fast as it can,
// the benchmark thread pumps messages and the game socket dispatches every frame. Headless.
// A figure far below tens of thousands of empty frames a second points to a sleep or a poll
// time-out in the notification path. The 64 KiB frames are also given as a share of a plain
// blocking read of the same bytes over loopback in the same run.
#include "bench/ratios.h"
#include "host/net/asyncsocket.h"
#include "host/user/message.h"
#include "platform/ZKSocket.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CountingSocket : public CZKSocket {
public:
    BOOL OnMessage(MsgHeader* frame) override
    {
        ++nFrames;
        nBytes += frame->len;
        return CZKSocket::OnMessage(frame);
    }
    long long nFrames = 0;
    long long nBytes = 0;
};

std::string Frames(int count, size_t payload)
{
    std::string one(8 + payload, '\x5A');
    DWORD id = 0xB001;
    DWORD len = static_cast<DWORD>(payload);
    std::memcpy(&one[0], &id, 4);
    std::memcpy(&one[4], &len, 4);
    std::string all;
    all.reserve(one.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all += one;
    return all;
}

// One loopback connection whose server end writes one batch per request on its own thread; the
// client end is attached to the socket, or read plainly when there is none.
class Feed {
public:
    Feed(CZKSocket* sock, std::string batch)
        : m_batch(std::move(batch))
    {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listener, 1);
        int len = sizeof sa;
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
        SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
        connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        m_hServer = accept(listener, nullptr, nullptr);
        closesocket(listener);
        m_hClient = client;
        m_bOwnClient = !sock;
        ok = (!sock || sock->Attach(client, FD_ALL_EVENTS) != FALSE) && m_hServer != INVALID_SOCKET;
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> g(m_lock);
            while (true) {
                m_cond.wait(g, [this] { return m_nRequests > 0 || m_bStop; });
                if (m_bStop)
                    return;
                --m_nRequests;
                g.unlock();
                host::SendAll(m_hServer, m_batch.data(), static_cast<int>(m_batch.size()));
                g.lock();
            }
        });
    }
    ~Feed()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_bStop = true;
        }
        m_cond.notify_all();
        shutdown(m_hServer, SD_BOTH);
        m_thread.join();
        closesocket(m_hServer);
        if (m_bOwnClient)
            closesocket(m_hClient);
    }
    SOCKET Client() const { return m_hClient; }
    void Send()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_nRequests;
        }
        m_cond.notify_all();
    }
    bool ok = false;

private:
    std::string m_batch;
    SOCKET m_hServer = INVALID_SOCKET;
    SOCKET m_hClient = INVALID_SOCKET;
    bool m_bOwnClient = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cond;
    int m_nRequests = 0;
    bool m_bStop = false;
};

void PumpUntil(const CountingSocket& sock, long long frames)
{
    MSG msg;
    while (sock.nFrames < frames && sock.m_hSocket != INVALID_SOCKET) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }
}

void Reassemble(benchmark::State& state, int perBatch, size_t payload)
{
    CountingSocket sock;
    Feed feed(&sock, Frames(perBatch, payload));
    if (!feed.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    for (auto _ : state) {
        feed.Send();
        PumpUntil(sock, sock.nFrames + perBatch);
        if (sock.m_hSocket == INVALID_SOCKET) {
            state.SkipWithError("connection closed");
            return;
        }
    }
    state.SetItemsProcessed(sock.nFrames);
    state.SetBytesProcessed(sock.nBytes);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(sock.nFrames), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(sock.nBytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_EmptyFrames(benchmark::State& state) { Reassemble(state, 2000, 0); }
BENCHMARK(BM_EmptyFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Frames64KiB(benchmark::State& state) { Reassemble(state, 32, 65536); }
BENCHMARK(BM_Frames64KiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same batch read by blocking reads into one buffer: what the loopback itself costs.
void BM_RawLoopback64KiB(benchmark::State& state)
{
    const std::string batch = Frames(32, 65536);
    Feed feed(nullptr, batch);
    if (!feed.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<char> buf(65536 + 8);
    long long total = 0;
    for (auto _ : state) {
        feed.Send();
        for (size_t got = 0; got < batch.size();) {
            const int r = recv(feed.Client(), buf.data(), static_cast<int>(buf.size()), 0);
            if (r <= 0) {
                state.SkipWithError("connection closed");
                return;
            }
            got += static_cast<size_t>(r);
        }
        total += static_cast<long long>(batch.size());
    }
    state.SetBytesProcessed(total);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawLoopback64KiB)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, { { "BM_Frames64KiB", "BM_RawLoopback64KiB", 0.9, true } });
}
