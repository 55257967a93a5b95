// A game socket wired to a loopback peer for the socket tests: the client end is a plain
// socket connected to 127.0.0.1 and attached with all six notifications, the server end stays
// with the test (blocking), and frames are built and parsed in code.
#pragma once

#include "host/base/time.h"
#include "host/net/asyncsocket.h"
#include "host/user/message.h"
#include "platform/ZKSocket.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_zk {

inline std::string U32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A frame as bytes: the status word only for ids with bit 31.
inline std::string Frame(DWORD id, const std::string& payload, DWORD status = 0)
{
    std::string f = U32(id) + U32(static_cast<DWORD>(payload.size()));
    if (id & MSG_REPLY_FLAG)
        f += U32(status);
    return f + payload;
}

// A frame in a runtime-heap block, as senders hand it to Request.
struct HeapFrame {
    explicit HeapFrame(const std::string& bytes)
        : p(static_cast<MsgHeader*>(std::malloc(bytes.size() + 4)))
    {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    ~HeapFrame() { std::free(p); }
    HeapFrame(const HeapFrame&) = delete;
    HeapFrame& operator=(const HeapFrame&) = delete;
    MsgHeader* p;
};

struct Seen {
    DWORD id;
    DWORD status;
    std::string payload;
    DWORD waitingAfter; // bytes left in the socket when it was dispatched
};

class TestSocket : public CZKSocket {
public:
    BOOL OnMessage(MsgHeader* frame) override
    {
        DWORD waiting = 0;
        IOCtl(FIONREAD, &waiting);
        const size_t head = MsgHeaderSize(frame->id);
        seen.push_back({ frame->id, head == 12 ? frame->status : 0,
            std::string(reinterpret_cast<const char*>(frame) + head, frame->len), waiting });
        if (onMessage)
            onMessage(frame);
        return CZKSocket::OnMessage(frame);
    }
    void OnClose(int nErrorCode) override
    {
        closes.push_back(nErrorCode);
        CZKSocket::OnClose(nErrorCode);
    }
    std::vector<Seen> seen;
    std::vector<int> closes;
    std::function<void(MsgHeader*)> onMessage;
};

// The server end of one loopback connection; the client end is attached to the socket.
class Connection {
public:
    explicit Connection(CZKSocket& sock, int sndBuf = 0, int rcvBuf = 0)
    {
        m_hListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (rcvBuf)
            setsockopt(m_hListen, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&rcvBuf), sizeof rcvBuf);
        bind(m_hListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(m_hListen, 4);
        int len = sizeof sa;
        getsockname(m_hListen, reinterpret_cast<sockaddr*>(&sa), &len);
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        if (sndBuf)
            setsockopt(c, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sndBuf), sizeof sndBuf);
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        server = accept(m_hListen, nullptr, nullptr);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ok = c != INVALID_SOCKET && server != INVALID_SOCKET && sock.Attach(c, FD_ALL_EVENTS);
    }
    ~Connection()
    {
        CloseServer();
        closesocket(m_hListen);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Write(const std::string& bytes) { return host::SendAll(server, bytes.data(), static_cast<int>(bytes.size())); }
    // Up to n bytes, fewer when nothing comes for ms milliseconds.
    std::string Read(size_t n, int ms = 3000)
    {
        std::string out;
        while (out.size() < n && host::WaitSocket(server, false, static_cast<DWORD>(ms)) == 1) {
            char buf[65536];
            int r = recv(server, buf, static_cast<int>(std::min(n - out.size(), sizeof buf)), 0);
            if (r <= 0)
                break;
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    void CloseServer()
    {
        if (server != INVALID_SOCKET)
            closesocket(server);
        server = INVALID_SOCKET;
    }
    // A reset instead of an orderly close.
    void ResetServer()
    {
        LINGER l { 1, 0 };
        setsockopt(server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        CloseServer();
    }

    SOCKET server = INVALID_SOCKET;
    bool ok = false;

private:
    SOCKET m_hListen = INVALID_SOCKET;
};

// Pumps the calling thread's messages until done() holds or ms of real time passed.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (done())
                return true;
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (host::TestClockEnabled()) // the pump's sleep would wait for the test clock
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// Bytes the client end has not read yet.
inline DWORD Unread(CZKSocket& sock)
{
    DWORD n = 0;
    sock.IOCtl(FIONREAD, &n);
    return n;
}

} // namespace testing_zk
