// A plain blocking client on 127.0.0.1 that plays the table client's side against the scripted
// server in these tests.
#pragma once

#include "tools/testserver/ScriptedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK
#include <unistd.h>

namespace testing_ts {

inline long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Client {
public:
    explicit Client(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return m_fd >= 0; }
    bool Write(const std::string& bytes)
    {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Up to n bytes, fewer when the stream ends or nothing comes for ms.
    std::string Read(size_t n, int ms = 3000)
    {
        std::string out;
        while (out.size() < n && Readable(ms)) {
            char buf[4096];
            ssize_t r = recv(m_fd, buf, std::min(n - out.size(), sizeof buf), 0);
            if (r <= 0) {
                m_nLastRecv = r < 0 ? -errno : 0;
                break;
            }
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    // One whole frame, or what came of it.
    std::string ReadFrame(int ms = 3000)
    {
        std::string f = Read(8, ms);
        if (f.size() < 8)
            return f;
        uint32_t id, len;
        std::memcpy(&id, f.data(), 4);
        std::memcpy(&len, f.data() + 4, 4);
        return f + Read(((id & 0x80000000u) ? 4 : 0) + len, ms);
    }
    bool Readable(int ms)
    {
        pollfd p { m_fd, POLLIN, 0 };
        return poll(&p, 1, ms) == 1;
    }
    int Waiting()
    {
        int n = 0;
        ioctl(m_fd, FIONREAD, &n);
        return n;
    }
    // 0 after an orderly end, -ECONNRESET after a reset, 1 while the stream stays open for ms.
    int EndOfStream(int ms = 3000)
    {
        if (!Readable(ms))
            return 1;
        char c;
        ssize_t r = recv(m_fd, &c, 1, 0);
        return r == 0 ? 0 : r < 0 ? -errno : 2;
    }
    void Close()
    {
        close(m_fd);
        m_fd = -1;
    }
    void Reset()
    {
        linger l { 1, 0 };
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    int LastRecv() const { return m_nLastRecv; }

private:
    int m_fd = -1;
    int m_nLastRecv = 1;
};

} // namespace testing_ts
