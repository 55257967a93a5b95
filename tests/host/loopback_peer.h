// A scripted TCP peer on a loopback address for the socket tests: it listens on 127.0.0.x at a
// free port and runs a script on its own thread for each connection it accepts. Built on the
// host's own socket calls; it never talks to anything outside 127.0.0.0/8.
#pragma once

#include "host/net/resolve.h"
#include "host/net/socket.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_net {

inline ULONG Loopback(int last) { return htonl(0x7F000000u | static_cast<ULONG>(last)); }

inline sockaddr_in Address(ULONG addr, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<USHORT>(port));
    sa.sin_addr.s_addr = addr;
    return sa;
}

// A listener that nobody serves; backlog 0 lets its queue fill.
inline SOCKET Listener(ULONG addr, int backlog, int* pPort)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = Address(addr, 0);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, backlog) != 0)
        return INVALID_SOCKET;
    int len = sizeof sa;
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    *pPort = ntohs(sa.sin_port);
    return s;
}

// A port on which nothing listens (bound and closed at once).
inline int ClosedPort()
{
    int port = 0;
    SOCKET s = Listener(Loopback(1), 1, &port);
    closesocket(s);
    return port;
}

// Up to n bytes, fewer when the peer closes or nothing comes for ms milliseconds.
inline std::string ReadBytes(SOCKET s, size_t n, int ms = 3000)
{
    std::string out;
    while (out.size() < n) {
        if (host::WaitSocket(s, false, static_cast<DWORD>(ms)) != 1)
            break;
        char buf[4096];
        int want = static_cast<int>(std::min(n - out.size(), sizeof buf));
        int r = recv(s, buf, want, 0);
        if (r <= 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// Bytes up to and including the first blank line (CR LF CR LF or LF LF).
inline std::string ReadHeader(SOCKET s, int ms = 3000)
{
    std::string out;
    while (out.size() < 65536) {
        std::string b = ReadBytes(s, 1, ms);
        if (b.empty())
            break;
        out += b;
        if (out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0)
            break;
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0)
            break;
    }
    return out;
}

inline bool WriteBytes(SOCKET s, const std::string& bytes)
{
    return host::SendAll(s, bytes.data(), static_cast<int>(bytes.size()));
}

class LoopbackPeer {
public:
    // script(connection, index) runs for each accepted connection, which is closed after it.
    using Script = std::function<void(SOCKET s, int index)>;

    explicit LoopbackPeer(Script script, int connections = 1, ULONG addr = Loopback(1))
        : m_script(std::move(script))
    {
        m_hListen = Listener(addr, 8, &m_nPort);
        if (m_hListen == INVALID_SOCKET)
            return;
        m_thread = std::thread([this, connections] {
            for (int i = 0; i < connections && !m_bStop.load(); ++i) {
                int r = 0;
                while (!m_bStop.load() && (r = host::WaitSocket(m_hListen, false, 50)) == 0) { }
                if (r != 1)
                    break;
                SOCKET c = accept(m_hListen, nullptr, nullptr);
                if (c == INVALID_SOCKET)
                    break;
                m_nAccepted.fetch_add(1);
                m_script(c, i);
                closesocket(c);
            }
        });
    }
    ~LoopbackPeer()
    {
        m_bStop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_hListen != INVALID_SOCKET)
            closesocket(m_hListen);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Ok() const { return m_hListen != INVALID_SOCKET; }
    int Port() const { return m_nPort; }
    int Accepted() const { return m_nAccepted.load(); }
    // Waits for the script threads to finish their connections.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // What the script saw, kept for the test's checks.
    void Record(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_vReceived.push_back(text);
    }
    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_vReceived;
    }

private:
    Script m_script;
    SOCKET m_hListen = INVALID_SOCKET;
    int m_nPort = 0;
    std::atomic<bool> m_bStop { false };
    std::atomic<int> m_nAccepted { 0 };
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_vReceived;
};

// The resolver seam for tests: "localhost" is 127.0.0.1 and every other name fails at once.
inline int TestResolver(const char* name, ULONG* pAddr)
{
    if (std::strcmp(name, "localhost") == 0) {
        *pAddr = Loopback(1);
        return 0;
    }
    return WSAHOST_NOT_FOUND;
}

// How many descriptors the process holds: a leak check around a connect that was given up.
inline int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

} // namespace testing_net
