// The entry point that the frame fuzzer drives, shared by the libFuzzer target and the smoke run
// in the unit tests: the bytes as the stream a game server sends, read by the platform socket's
// own frame reader (headers, lengths against the cap, each frame's block sized from its header,
// compressed frames through the inflater) from a loopback connection of its own. The first byte gives the
// size of the pieces the stream arrives in (0: all at once); whole frames are counted, not
// handled, and the stream's end or a bad frame closes the socket.
#pragma once

#include "host/base/types.h"
#include "host/net/socket.h"
#include "platform/MsgHeader.h"
#include "platform/ZKSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace frame_fuzz {

class CountingSocket : public CZKSocket {
public:
    BOOL OnMessage(MsgHeader* frame) override
    {
        ++m_nFrames;
        m_nBytes += frame->len;
        return TRUE;
    }
    void OnClose(int nErrorCode) override
    {
        m_bClosed = TRUE;
        m_nCloseError = nErrorCode;
    }
    int m_nFrames = 0;
    unsigned long long m_nBytes = 0;
    BOOL m_bClosed = FALSE;
    int m_nCloseError = 0;
};

// A connected pair on 127.0.0.1: the server's end (blocking) and the client's. False when the
// loopback cannot be used.
inline bool Connect(SOCKET* pServer, SOCKET* pClient)
{
    static SOCKET s_listener = [] {
        SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (l == INVALID_SOCKET || bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(l, 4) != 0)
            return INVALID_SOCKET;
        return l;
    }();
    if (s_listener == INVALID_SOCKET)
        return false;
    sockaddr_in sa {};
    int len = sizeof sa;
    getsockname(s_listener, reinterpret_cast<sockaddr*>(&sa), &len);
    *pClient = socket(AF_INET, SOCK_STREAM, 0);
    if (*pClient == INVALID_SOCKET)
        return false;
    if (connect(*pClient, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closesocket(*pClient);
        return false;
    }
    *pServer = accept(s_listener, nullptr, nullptr);
    if (*pServer == INVALID_SOCKET) {
        closesocket(*pClient);
        return false;
    }
    return true;
}

// The frames the reader delivered; -1 when no connection could be made.
inline int Run(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = data[0] ? data[0] : size;
    ++data;
    --size;
    SOCKET server, client;
    if (!Connect(&server, &client))
        return -1;
    CountingSocket sock;
    if (!sock.Attach(client, 0)) {
        closesocket(client);
        closesocket(server);
        return -1;
    }
    // Each piece, then as many reads as the reader takes to catch up with it.
    auto catchUp = [&] {
        for (int i = 0; i < 64 && !sock.m_bClosed; ++i) {
            DWORD waiting = 0;
            if (!sock.IOCtl(FIONREAD, &waiting) || waiting == 0)
                break;
            sock.OnReceive(0);
        }
    };
    for (size_t at = 0; at < size && !sock.m_bClosed;) {
        const int n = static_cast<int>(std::min(piece, size - at));
        const int sent = send(server, reinterpret_cast<const char*>(data + at), n, 0);
        if (sent <= 0)
            break;
        at += static_cast<size_t>(sent);
        host::WaitSocket(client, false, 100);
        catchUp();
    }
    // The end of the stream.
    shutdown(server, SD_SEND);
    for (int i = 0; i < 4 && !sock.m_bClosed; ++i) {
        host::WaitSocket(client, false, 100);
        sock.OnReceive(0);
    }
    closesocket(server);
    return sock.m_nFrames;
}

// Plain frames, a reply, a compressed frame, a frame split over pieces, one above the cap.
inline std::vector<std::string> Seeds()
{
    auto u32 = [](DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto frame = [&](DWORD id, const std::string& payload) {
        return u32(id) + u32(static_cast<DWORD>(payload.size())) + ((id & MSG_REPLY_FLAG) ? u32(1) : std::string())
            + payload;
    };
    // A stored (uncompressed) deflate block in a zlib stream: 78 01, final block, then the bytes.
    const std::string raw = "hello, table";
    std::string z = "\x78\x01\x01";
    z += static_cast<char>(raw.size());
    z += '\0';
    z += static_cast<char>(~raw.size());
    z += '\xFF';
    z += raw;
    DWORD adler_a = 1, adler_b = 0;
    for (unsigned char c : raw) {
        adler_a = (adler_a + c) % 65521;
        adler_b = (adler_b + adler_a) % 65521;
    }
    const DWORD adler = adler_b << 16 | adler_a;
    z += static_cast<char>(adler >> 24);
    z += static_cast<char>(adler >> 16);
    z += static_cast<char>(adler >> 8);
    z += static_cast<char>(adler);
    const std::string compressed = frame(0xB016 | MSG_COMPRESSED_FLAG, u32(static_cast<DWORD>(raw.size())) + z);
    const std::string plain = frame(0xB016, u32(0) + u32(7) + u32(0x113) + u32(0))
        + frame(0x80000200, std::string(24, '\0')) + frame(513, "");
    return {
        std::string(1, '\0') + plain,
        std::string(1, '\x03') + plain + compressed,
        std::string(1, '\x01') + compressed,
        std::string(1, '\0') + u32(0xB001) + u32(0x7FFFFFF0),
        std::string(1, '\x05') + frame(0xFFFFFFFF, "kicked") + plain,
    };
}

} // namespace frame_fuzz
