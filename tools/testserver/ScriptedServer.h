// A scripted game server on 127.0.0.1 for tests and the demo table: it accepts one client and
// runs its script on its own thread, checking the client's frames and sending its own. Plain
// POSIX underneath, kept out of this header so that tests including host/windows.h can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavktest {

using Bytes = std::string; // raw bytes

// Little-endian words.
Bytes U16(uint16_t v);
Bytes U32(uint32_t v);
// The text, zero-filled to width (cut if longer).
Bytes Padded(const std::string& text, size_t width);
// {u32 id; u32 len; u32 status only when bit 31 of id is set} + payload
Bytes EncodeFrame(uint32_t id, const Bytes& payload, uint32_t status = 0);
// Bit 30 set on the id and the payload compressed as the client inflates it: the raw size as a
// u32, then the zlib stream.
Bytes EncodeCompressedFrame(uint32_t id, const Bytes& payload, uint32_t status = 0);
// Sixteen bytes a line: offset, hex, printable characters.
std::string HexDump(const Bytes& bytes);

struct WireFrame {
    uint32_t id = 0;
    uint32_t len = 0;
    uint32_t status = 0;
    bool hasStatus = false;
    Bytes payload;
    Bytes raw; // header and payload as they came
};
// True when the frame is what the script wants; otherwise says why.
using FrameCheck = std::function<bool(const WireFrame&, std::string& why)>;

// The connection as a serving step sees it, on the script thread.
class ScriptPeer {
public:
    enum class Next { Frame, Timeout, Closed, Stopped };
    // The next frame of any id not ignored, waiting up to ms. Closed: the client ended the stream
    // (or it broke) and no frame is left; Stopped: the server is going away.
    virtual Next NextFrame(int ms, WireFrame& out) = 0;
    // The bytes at once, within the step's time-out; false when they could not all go (the body
    // decides whether that fails the step: a client may go at any time).
    virtual bool SendNow(const Bytes& bytes) = 0;
    // A pause that a stop cuts short; false when stopped.
    virtual bool Pause(int ms) = 0;
    // After the client ended the stream: waits up to ms for another one on the same port (only
    // when the server keeps listening); true when it connected, its frames coming next.
    virtual bool AcceptAgain(int ms) = 0;

protected:
    ~ScriptPeer() = default;
};
// True when the step passed; otherwise says why.
using ServeBody = std::function<bool(ScriptPeer&, std::string& why)>;

class ScriptedServer {
public:
    ScriptedServer(); // 127.0.0.1, a free port
    explicit ScriptedServer(uint16_t port);
    ~ScriptedServer(); // stops the script thread, closes everything
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // 0 when the port could not be bound (Start then fails the script at once).
    uint16_t Port() const;

    // Building the script (before Start); each returns *this. The script first waits for the
    // client to connect, within the time-out in force.
    ScriptedServer& Expect(const Bytes& exactFrame, const std::string& label); // next frame byte for byte
    // Next frame has id and passes check (check may be empty).
    ScriptedServer& ExpectFrame(uint32_t id, FrameCheck check, const std::string& label);
    // The bytes in pieces cut at the offsets in splitAt, pauseMs between the pieces.
    ScriptedServer& Send(const Bytes& bytes, std::vector<size_t> splitAt = {}, int pauseMs = 20);
    ScriptedServer& SendFrame(uint32_t id, const Bytes& payload, uint32_t status = 0);
    ScriptedServer& SendCompressedFrame(uint32_t id, const Bytes& payload, uint32_t status = 0);
    ScriptedServer& Mark(const std::string& name); // the script says it got here (WaitReached)
    ScriptedServer& Sync(const std::string& name); // the script waits here until Release(name)
    ScriptedServer& Pause(int ms);
    // No byte for ms, and none waiting that the script has not taken.
    ScriptedServer& ExpectNothing(int ms, const std::string& label);
    // The client ends the stream (orderly or reset) without sending more.
    ScriptedServer& ExpectClose(const std::string& label);
    ScriptedServer& Close(); // orderly close
    ScriptedServer& Reset(); // abortive close
    ScriptedServer& Do(std::function<void()> step); // a test's own step on the script thread
    // A step that answers the client itself: body takes frames and sends while it runs.
    ScriptedServer& Serve(ServeBody body, const std::string& label);
    // Frames with these ids are passed over by the expectations that follow (keep-alives, say);
    // they still show in Received(). An empty list passes over nothing again.
    ScriptedServer& Ignore(std::vector<uint32_t> ids);
    // The time-out of the connect, the expectations and the syncs that follow (5000 ms at first).
    ScriptedServer& Timeout(int ms);
    // The port stays open after the first client, so that a serving step may take another once
    // the first has gone (AcceptAgain); others are refused while one is connected.
    ScriptedServer& KeepListening();

    // The script stops at its first mismatch and shuts its sending side, so that the client is not
    // left waiting for replies; marks after it are never reached.
    void Start();
    // True once the script passed Mark(name); false after ms, or at once when the script ended
    // without getting there.
    bool WaitReached(const std::string& name, int ms = 5000);
    // Lets the script past Sync(name), now or when it gets there.
    void Release(const std::string& name);
    // Waits up to ms for the script to end; one still running then is stopped and fails.
    // True when the whole script ran without a mismatch.
    bool Finish(int ms = 5000);
    bool Failed() const;
    std::string Report() const; // every mismatch, with expected and received bytes
    std::vector<WireFrame> Received() const; // every frame the client sent so far

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavktest
