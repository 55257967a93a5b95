/*
 * Plays a prepared list of steps against a TCP client on the loopback. The builder methods append
 * steps until Start; then the script thread accepts the client and runs them in order, while a
 * reader thread cuts the incoming bytes into frames and queues them. One mutex guards what the
 * threads and the caller share, a condition variable announces changes, and bytes in two pipes
 * wake the polls. The first failing step ends the script and leaves its text for Report, and
 * Finish waits for the end.
 */
#include "tools/testserver/ScriptedServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread> // brings the clocks; <chrono> itself has a literal outside GBK
#include <unistd.h>
#include <zlib.h>

namespace tavktest {

namespace {

// The two top bits of a frame's id are flags. With the reply bit the header has 12 bytes, a status
// following the length, otherwise 8. The reader does not unpack compressed payloads: a check sees
// them as they came.
constexpr uint32_t kReplyFlag = 0x80000000u;
constexpr uint32_t kCompressedFlag = 0x40000000u;
// A header announcing more than this is taken for a garbled stream rather than waited for.
constexpr uint32_t kMaxPayload = 16u << 20;
// Reports show at most this much of each side.
constexpr size_t kDumpLimit = 4096;
// Holds for the steps added before the first call of Timeout.
constexpr int kDefaultTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// Little-endian, from the highest byte down: 2A 01 00 00 gives 0x12A. The caller makes sure that
// four bytes are there. Without the cast to unsigned char a byte of 0x80 or more could be
// sign-extended and spoil the bits above it.
uint32_t ReadU32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

std::string Hex32(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string Errno(int e) { return std::strerror(e); }

// One side of a report, indented under its title.
std::string Side(const char* title, const Bytes& bytes)
{
    std::string out = std::string("  ") + title + ", " + std::to_string(bytes.size()) + " bytes:\n";
    if (bytes.empty())
        return out;
    const bool cut = bytes.size() > kDumpLimit;
    // Cut before dumping, so that a frame of megabytes costs no dump of its full size; the title
    // has already given the true length.
    std::string dump = HexDump(cut ? bytes.substr(0, kDumpLimit) : bytes);
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        if (end == std::string::npos)
            end = dump.size();
        out += "    " + dump.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
    if (cut)
        out += "    ... " + std::to_string(bytes.size() - kDumpLimit) + " more bytes\n";
    return out;
}

// A new kind needs a name in KindName and a case in RunStep; without the latter the step returns
// false and ends the script with no text of its own.
enum class StepKind {
    Expect,
    ExpectFrame,
    Send,
    Mark,
    Sync,
    Pause,
    ExpectNothing,
    ExpectClose,
    Close,
    Reset,
    Do,
    Serve,
    Ignore
};

const char* KindName(StepKind kind)
{
    switch (kind) {
    case StepKind::Expect:
        return "expect";
    case StepKind::ExpectFrame:
        return "expect frame";
    case StepKind::Send:
        return "send";
    case StepKind::Mark:
        return "mark";
    case StepKind::Sync:
        return "sync";
    case StepKind::Pause:
        return "pause";
    case StepKind::ExpectNothing:
        return "expect nothing";
    case StepKind::ExpectClose:
        return "expect close";
    case StepKind::Close:
        return "close";
    case StepKind::Reset:
        return "reset";
    case StepKind::Do:
        return "do";
    case StepKind::Serve:
        return "serve";
    case StepKind::Ignore:
        return "ignore";
    }
    return "?";
}

// One entry of the script, a flat record for all kinds: each kind reads just the fields that its
// builder method fills, and the rest keep their defaults.
struct Step {
    explicit Step(StepKind k)
        : kind(k)
    {
    }
    StepKind kind;
    std::string label; // the label, or the name of a mark or sync
    Bytes bytes;
    // Offsets into bytes where a send is cut, strictly rising and strictly inside the bytes;
    // checked when the step runs, not when it is added.
    std::vector<size_t> splitAt;
    std::vector<uint32_t> ids;
    int ms = 0; // pause, quiet window, or the pause between the pieces of a send
    // Add overwrites this with the time-out in force at that moment.
    int timeoutMs = kDefaultTimeoutMs;
    uint32_t id = 0;
    FrameCheck check;
    std::function<void()> fn;
    ServeBody serve;
};

// Why no more bytes will come from the client.
enum class StreamEnd { Open, Closed, Reset, Broken, Ours };

} // namespace

// Low byte first: 0x1234 becomes 34 12.
Bytes U16(uint16_t v)
{
    Bytes b(2, '\0');
    b[0] = static_cast<char>(v & 0xFF);
    b[1] = static_cast<char>(v >> 8);
    return b;
}

// Byte i takes the eight bits from bit 8 * i up, so 0x12A becomes 2A 01 00 00, the order that
// ReadU32 expects.
Bytes U32(uint32_t v)
{
    Bytes b(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Exactly width bytes: "ab" in 4 gives 61 62 00 00. A longer text is cut, and one that fills the
// width has no zero after it.
Bytes Padded(const std::string& text, size_t width)
{
    Bytes b = text.substr(0, width);
    b.resize(width, '\0');
    return b;
}

// The status goes out only when the id has the reply bit; otherwise the argument is dropped. The
// length counts the payload alone, so a reply with 5 payload bytes says 5 and takes 4 + 4 + 4 + 5
// = 17 bytes.
Bytes EncodeFrame(uint32_t id, const Bytes& payload, uint32_t status)
{
    Bytes f = U32(id) + U32(static_cast<uint32_t>(payload.size()));
    if (id & kReplyFlag)
        f += U32(status);
    return f + payload;
}

// The payload becomes the unpacked size in four bytes followed by the zlib stream, and the
// header's length covers both. Failure gives an empty string, which no real frame can be, as a
// header alone has 8 bytes.
Bytes EncodeCompressedFrame(uint32_t id, const Bytes& payload, uint32_t status)
{
    // compressBound gives the worst case for the buffer; compress then writes the true size back
    // into size, and the resize below trims to it.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    Bytes packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
            static_cast<uLong>(payload.size()))
        != Z_OK)
        return Bytes(); // only on running out of memory
    packed.resize(size);
    return EncodeFrame(id | kCompressedFlag, U32(static_cast<uint32_t>(payload.size())) + packed, status);
}

// Sixteen bytes a line: the offset, the hex values in two groups of eight, then the text with a
// dot for what is not printable ASCII. Twenty bytes give a second line at 00000010 with four
// values and twelve blanks of the same width, which keep the text column aligned. No bytes give an
// empty string.
std::string HexDump(const Bytes& bytes)
{
    std::string out;
    char buf[32];
    for (size_t line = 0; line < bytes.size(); line += 16) {
        std::snprintf(buf, sizeof buf, "%08zx ", line);
        out += buf;
        std::string text;
        for (size_t i = line; i < line + 16; ++i) {
            if (i % 8 == 0)
                out += ' ';
            if (i < bytes.size()) {
                const unsigned char c = static_cast<unsigned char>(bytes[i]);
                std::snprintf(buf, sizeof buf, "%02x ", c);
                out += buf;
                text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
            } else {
                out += "   ";
            }
        }
        out += "|" + text + "|\n";
    }
    return out;
}

// The state shared by the caller, the script thread and the reader thread. The script thread walks
// the steps without the lock, which works because Add takes no more of them after Start. It also
// owns fd, and changes it only while no reader is running.
struct ScriptedServer::Impl {
    // Fixed before Start.
    int listenFd = -1;
    uint16_t port = 0;
    // The constructor does not throw; its failure waits here until Accept files it as a mismatch.
    std::string setupError;
    int stopPipe[2] = { -1, -1 }; // written once, on stop: every poll of both threads wakes
    int readerPipe[2] = { -1, -1 }; // ends the reader alone (a reset by the script)
    std::vector<Step> steps;
    int curTimeout = kDefaultTimeoutMs;
    // Still -1 when no step was added; Start then takes the current time-out.
    int connectTimeout = -1; // the time-out in force at the first step
    bool keepListening = false;

    // The script thread's own.
    int fd = -1;
    std::thread script;
    std::thread reader;
    std::set<uint32_t> ignored;

    // Atomic because it is also read without mu, between steps and after polls.
    std::atomic<bool> stop { false };
    mutable std::mutex mu;
    std::condition_variable cv;
    // Under mu.
    bool started = false;
    bool connected = false;
    bool done = false;
    // Counted from 0, while the reports show it plus 1.
    size_t at = 0; // the step running
    std::vector<std::string> mismatches;
    // The names stay in both sets, so a wait for a mark already passed returns at once, and a
    // release given early still lets its sync through.
    std::set<std::string> reached, released;
    std::deque<WireFrame> queue; // frames the script has not taken yet
    std::vector<WireFrame> received;
    Bytes partial; // the start of a frame still coming
    StreamEnd end = StreamEnd::Open;
    std::string endWhy;

    // Stamps the step with the time-out in force; the first step's also becomes the limit for the
    // client to connect. After Start the step is refused and filed as a mismatch, since the script
    // thread may be reading the vector.
    void Add(Step step)
    {
        std::lock_guard<std::mutex> guard(mu);
        if (started) {
            mismatches.push_back(std::string("a ") + KindName(step.kind) + " step added after Start was ignored");
            return;
        }
        if (steps.empty())
            connectTimeout = curTimeout;
        step.timeoutMs = curTimeout;
        steps.push_back(std::move(step));
    }

    // Takes mu, which is not recursive: whoever holds it must let go first, as the steps below do
    // before they report.
    void Fail(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(mu);
        mismatches.push_back(text);
    }
    // A null expected or got leaves that side out of the text; an empty one still appears, with 0
    // bytes.
    void FailStep(size_t i, const Step& step, const std::string& what, const Bytes* expected, const Bytes* got)
    {
        std::string text = "step " + std::to_string(i + 1) + " (" + KindName(step.kind);
        if (!step.label.empty())
            text += " \"" + step.label + "\"";
        text += "): " + what + "\n";
        if (expected)
            text += Side("expected", *expected);
        if (got)
            text += Side("received", *got);
        Fail(text);
    }

    void SignalStop()
    {
        // Only the first caller goes on and writes the byte. Nobody reads it back, so the pipe
        // stays readable and later polls see the stop as well.
        if (stop.exchange(true))
            return;
        if (stopPipe[1] >= 0) {
            const char b = 1;
            [[maybe_unused]] ssize_t r = write(stopPipe[1], &b, 1);
        }
        // The lock closes a gap: a waiter that has tested stop but is not asleep yet still holds
        // mu, so this notification cannot fall between its test and its sleep.
        std::lock_guard<std::mutex> guard(mu);
        cv.notify_all();
    }

    // Waits until pred holds (under mu), the script is stopped or ms passed; true when pred holds.
    template <class Pred> bool WaitFor(std::unique_lock<std::mutex>& lock, int ms, Pred pred)
    {
        // pred is evaluated repeatedly, and once more after the wait, so it must bear repetition.
        // A stop wins even when pred holds.
        cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return stop.load() || pred(); });
        return !stop.load() && pred();
    }

    // Bytes that the client sent and the script has not taken (under mu).
    Bytes Unconsumed() const
    {
        Bytes b;
        for (const WireFrame& f : queue)
            b += f.raw;
        return b + partial;
    }
    // Drops from the front only (under mu): an ignored frame behind a wanted one stays until it
    // gets there, which is why the waits call this on each wake-up. The frames remain in received.
    void DropIgnored()
    {
        while (!queue.empty() && ignored.count(queue.front().id))
            queue.pop_front();
    }

    // Body of the reader thread. It leaves on the end of the stream, on a garbled one or on a byte
    // in either pipe; since its poll has no time-out, the pipes are what ends it while the client
    // stays silent.
    void ReaderLoop()
    {
        for (;;) {
            pollfd p[3] = { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 }, { readerPipe[0], POLLIN, 0 } };
            int r = poll(p, 3, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                EndStream(StreamEnd::Broken, "poll failed: " + Errno(errno));
                return;
            }
            // The byte is left in its pipe. The stop pipe's must go on waking others, and the
            // reader pipe's is taken out by AcceptAgain before the next reader starts.
            if (p[1].revents || p[2].revents)
                return;
            char buf[65536];
            // MSG_DONTWAIT keeps the thread from blocking here when poll woke it for nothing; in
            // recv the pipes could not reach it.
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n == 0) {
                EndStream(StreamEnd::Closed, "the client closed the connection");
                return;
            }
            if (n < 0) {
                const int e = errno;
                if (e == ECONNRESET)
                    EndStream(StreamEnd::Reset, "the client reset the connection");
                else
                    EndStream(StreamEnd::Broken, "receive failed: " + Errno(e));
                return;
            }
            std::lock_guard<std::mutex> guard(mu);
            partial.append(buf, static_cast<size_t>(n));
            // SplitFrames has then set the end of the stream and woken the waiters itself.
            if (!SplitFrames())
                return;
            cv.notify_all();
        }
    }

    // Moves the complete frames out of partial (under mu); false when the stream is garbled.
    bool SplitFrames()
    {
        // One receive may bring several frames or a piece of one. A reply with 5 payload bytes
        // needs 12 + 5 = 17: with 10 of them here the loop breaks and leaves them in partial for
        // the next receive.
        while (partial.size() >= 8) {
            WireFrame f;
            f.id = ReadU32(partial, 0);
            f.len = ReadU32(partial, 4);
            f.hasStatus = (f.id & kReplyFlag) != 0;
            const size_t head = f.hasStatus ? 12 : 8;
            // Comes before the test for completeness, which a senseless length might never pass.
            if (f.len > kMaxPayload) {
                end = StreamEnd::Broken;
                endWhy = "a frame header announces " + std::to_string(f.len) + " payload bytes";
                cv.notify_all();
                return false;
            }
            if (partial.size() < head + f.len)
                break;
            if (f.hasStatus)
                f.status = ReadU32(partial, 8);
            f.raw = partial.substr(0, head + f.len);
            f.payload = f.raw.substr(head);
            partial.erase(0, head + f.len);
            // Copied here first, then moved into the queue: the other way round received would get
            // an emptied frame. received keeps its copy for the whole run.
            received.push_back(f);
            queue.push_back(std::move(f));
        }
        return true;
    }

    // The first cause stays: a reset by the script after the client has closed does not replace
    // the client's end. Queued frames are left alone and can still be taken.
    void EndStream(StreamEnd how, const std::string& why)
    {
        std::lock_guard<std::mutex> guard(mu);
        if (end == StreamEnd::Open) {
            end = how;
            endWhy = why;
        }
        cv.notify_all();
    }

    // Waits for the first client and starts its reader. On false Run skips the steps; the reason
    // is filed unless a stop ended the wait.
    bool Accept()
    {
        if (listenFd < 0) {
            Fail(setupError);
            return false;
        }
        pollfd p[2] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
        // One deadline for all rounds, so that a signal or a connection dropped before the accept
        // does not start the time anew.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(connectTimeout);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Time that has run out is passed as 0, because a negative value would make poll wait
            // without end.
            int r = poll(p, 2, left > 0 ? static_cast<int>(left) : 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (stop.load() || p[1].revents)
                return false;
            if (r == 0) {
                Fail("no client connected to port " + std::to_string(port) + " within " + std::to_string(connectTimeout)
                    + " ms");
                return false;
            }
            if (r < 0) {
                Fail("waiting for the client failed: " + Errno(errno));
                return false;
            }
            fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED))
                continue;
            if (fd < 0) {
                Fail("accept failed: " + Errno(errno));
                return false;
            }
            break;
        }
        // One client: later connects are refused rather than left in the queue, unless a serving
        // step may take another after it.
        if (!keepListening) {
            // The -1 also tells AcceptAgain that nobody else can come, and keeps the destructor
            // from closing the descriptor twice.
            close(listenFd);
            listenFd = -1;
        }
        // Without TCP_NODELAY the system may hold back a small piece and join it to the next one,
        // which would undo the cuts of a split send.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> guard(mu);
            connected = true;
        }
        reader = std::thread([this] { ReaderLoop(); });
        return true;
    }

    // Another client once the last one's stream has ended; false when none came within ms.
    bool AcceptAgain(int ms)
    {
        {
            // Refuses while the last stream is still open, so a connected client is not pushed out
            // by a second one.
            std::lock_guard<std::mutex> guard(mu);
            if (!keepListening || listenFd < 0 || end == StreamEnd::Open)
                return false;
        }
        pollfd p[2] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
        if (poll(p, 2, ms < 0 ? 0 : ms) <= 0 || stop.load() || p[1].revents)
            return false;
        const int next = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (next < 0)
            return false;
        // The last reader ended with its stream; a byte that stopped it must not stop the next.
        if (reader.joinable())
            reader.join();
        pollfd r { readerPipe[0], POLLIN, 0 };
        char b = 0;
        // The poll with 0 comes before each read, as reading the empty pipe would block.
        while (poll(&r, 1, 0) > 0 && read(readerPipe[0], &b, 1) == 1) { }
        // The old connection goes only now that a new one is there: after a time-out fd and the
        // stream's end are as before, and the caller may try again.
        if (fd >= 0)
            close(fd);
        fd = next;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> guard(mu);
            // Done between the two readers, when nobody appends. Frames and half frames of the
            // last client are dropped here, but received still holds its complete frames.
            queue.clear();
            partial.clear();
            end = StreamEnd::Open;
            endWhy.clear();
        }
        reader = std::thread([this] { ReaderLoop(); });
        return true;
    }

    // Every byte within the step's time-out; false with the reason otherwise.
    bool SendAll(const char* data, size_t size, Clock::time_point deadline, std::string& why)
    {
        // With size 0 this returns true without touching the connection.
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which would by default end the process. MSG_DONTWAIT leaves the waiting to
            // the poll below, where the deadline and a stop count.
            ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                why = "send failed: " + Errno(errno);
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                why = "the client took no more bytes within the time-out";
                return false;
            }
            // Sleeps until the client takes bytes, the deadline passes or a stop comes. A time-out
            // is not judged here: the next round tries send once more and then finds no time left.
            pollfd p[2] = { { fd, POLLOUT, 0 }, { stopPipe[0], POLLIN, 0 } };
            if (poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) {
                why = "poll failed: " + Errno(errno);
                return false;
            }
            if (stop.load()) {
                why = "stopped";
                return false;
            }
        }
        return true;
    }

    // The next frame the script does not pass over; false with the reason and what came instead.
    bool NextFrame(int timeoutMs, WireFrame& out, std::string& why, Bytes& got)
    {
        std::unique_lock<std::mutex> lock(mu);
        // The end of the stream ends the wait too, so that a client that has gone does not cost
        // the full time-out.
        bool have = WaitFor(lock, timeoutMs, [&] {
            DropIgnored();
            return !queue.empty() || end != StreamEnd::Open;
        });
        if (stop.load())
            return false;
        // The queue is asked before the end of the stream: frames that arrived ahead of a close
        // are still handed out one by one.
        if (have && !queue.empty()) {
            out = std::move(queue.front());
            queue.pop_front();
            return true;
        }
        // The start of an unfinished frame goes into the report, as it often shows what the client
        // was about to send. After a stop neither got nor why is set, so the callers test stop
        // before they report.
        got = partial;
        why = have ? endWhy + " before the frame" : "no frame within " + std::to_string(timeoutMs) + " ms";
        return false;
    }

    // What a serving step reaches of the connection.
    struct Peer : ScriptPeer {
        Peer(Impl& impl, int timeoutMs)
            : d(impl)
            , timeoutMs(timeoutMs)
        {
        }
        // Turns the plain false into its cause: a stop first, then an ended stream, else a
        // time-out. No mismatch is filed, so the serving body decides what a silent or lost client
        // means.
        Next NextFrame(int ms, WireFrame& out) override
        {
            std::string why;
            Bytes got;
            if (d.NextFrame(ms, out, why, got))
                return Next::Frame;
            if (d.stop.load())
                return Next::Stopped;
            std::lock_guard<std::mutex> guard(d.mu);
            return d.end == StreamEnd::Open ? Next::Timeout : Next::Closed;
        }
        // Each call has the step's full time-out from its own start. False, without the reason,
        // when the bytes did not all go out or the script has reset the connection.
        bool SendNow(const Bytes& bytes) override
        {
            std::string why;
            return d.fd >= 0
                && d.SendAll(bytes.data(), bytes.size(), Clock::now() + std::chrono::milliseconds(timeoutMs), why);
        }
        bool Pause(int ms) override { return d.Sleep(ms); }
        bool AcceptAgain(int ms) override { return d.AcceptAgain(ms); }
        Impl& d;
        int timeoutMs;
    };

    // Runs on the script thread; false ends the script. The steps file the reason through FailStep
    // first, except where a stop cut a wait short, which is no fault of the client.
    bool RunStep(size_t i, Step& step)
    {
        switch (step.kind) {
        case StepKind::Expect: {
            WireFrame f;
            std::string why;
            Bytes got;
            if (!NextFrame(step.timeoutMs, f, why, got)) {
                if (!stop.load())
                    FailStep(i, step, why, &step.bytes, &got);
                return false;
            }
            // Compares the raw bytes, header included, so a wrong length or status fails as well.
            if (f.raw == step.bytes)
                return true;
            // The index of the first difference; when one side is the start of the other, the
            // length of the shorter. Against an expected 12 bytes, a frame that equals their first
            // 8 reports byte 8.
            size_t diff = 0;
            while (diff < f.raw.size() && diff < step.bytes.size() && f.raw[diff] == step.bytes[diff])
                ++diff;
            FailStep(i, step, "the frame differs from byte " + std::to_string(diff), &step.bytes, &f.raw);
            return false;
        }
        case StepKind::ExpectFrame: {
            WireFrame f;
            std::string why;
            Bytes got;
            if (!NextFrame(step.timeoutMs, f, why, got)) {
                if (!stop.load())
                    FailStep(i, step, why + " (wanted frame " + Hex32(step.id) + ")", nullptr, &got);
                return false;
            }
            // The whole id counts, flag bits included: a compressed frame matches only if the
            // wanted id has that bit too.
            if (f.id != step.id) {
                FailStep(i, step, "frame " + Hex32(f.id) + " instead of " + Hex32(step.id), nullptr, &f.raw);
                return false;
            }
            if (!step.check)
                return true;
            why.clear();
            bool ok = false;
            // Caught here because an exception that leaves a thread's function ends the whole
            // program. The same goes for Do and Serve.
            try {
                ok = step.check(f, why);
            } catch (const std::exception& e) {
                why = std::string("the check threw: ") + e.what();
            } catch (...) {
                why = "the check threw";
            }
            if (!ok)
                FailStep(
                    i, step, "frame " + Hex32(f.id) + ": " + (why.empty() ? "the check failed" : why), nullptr, &f.raw);
            return ok;
        }
        case StepKind::Send: {
            if (fd < 0) {
                FailStep(i, step, "the connection is already reset", &step.bytes, nullptr);
                return false;
            }
            size_t from = 0;
            // All the cuts are checked before the first byte goes, so a bad list sends nothing. In
            // 10 bytes the cuts 4, 4 fail at the second, as it is not beyond the first.
            for (size_t cut : step.splitAt) {
                if (cut <= from || cut >= step.bytes.size()) {
                    FailStep(i, step,
                        "split point " + std::to_string(cut) + " is not inside the bytes after " + std::to_string(from),
                        &step.bytes, nullptr);
                    return false;
                }
                from = cut;
            }
            // One deadline covers all the pieces, the pauses between them included.
            const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(step.timeoutMs);
            from = 0;
            // There is one piece more than there are cuts: 10 bytes cut at 3 and 7 go as 0 to 3, 3
            // to 7 and 7 to 10, with a pause after the first two.
            for (size_t k = 0; k <= step.splitAt.size(); ++k) {
                const size_t to = k < step.splitAt.size() ? step.splitAt[k] : step.bytes.size();
                std::string why;
                if (!SendAll(step.bytes.data() + from, to - from, deadline, why)) {
                    if (!stop.load())
                        FailStep(i, step, why + " (after " + std::to_string(from) + " bytes)", &step.bytes, nullptr);
                    return false;
                }
                from = to;
                if (k < step.splitAt.size() && !Sleep(step.ms))
                    return false;
            }
            return true;
        }
        case StepKind::Mark: {
            std::lock_guard<std::mutex> guard(mu);
            reached.insert(step.label);
            cv.notify_all();
            return true;
        }
        case StepKind::Sync: {
            std::unique_lock<std::mutex> lock(mu);
            if (WaitFor(lock, step.timeoutMs, [&] { return released.count(step.label) > 0; }))
                return true;
            // FailStep locks mu again, so it has to be free by then.
            lock.unlock();
            if (!stop.load())
                FailStep(i, step, "not released within " + std::to_string(step.timeoutMs) + " ms", nullptr, nullptr);
            return false;
        }
        case StepKind::Pause:
            return Sleep(step.ms);
        case StepKind::ExpectNothing: {
            std::unique_lock<std::mutex> lock(mu);
            // The result is not needed, since what has arrived is looked at below. A complete
            // frame cuts the window short; half a frame does not, but Unconsumed finds it at the
            // end. A close by the client is no bytes and passes.
            WaitFor(lock, step.ms, [&] {
                DropIgnored();
                return !queue.empty();
            });
            if (stop.load())
                return false;
            DropIgnored();
            Bytes got = Unconsumed();
            lock.unlock();
            if (got.empty())
                return true;
            FailStep(i, step, "the client sent bytes within " + std::to_string(step.ms) + " ms", nullptr, &got);
            return false;
        }
        case StepKind::ExpectClose: {
            std::unique_lock<std::mutex> lock(mu);
            bool ended = WaitFor(lock, step.timeoutMs, [&] { return end != StreamEnd::Open; });
            if (stop.load())
                return false;
            DropIgnored();
            Bytes got = Unconsumed();
            const StreamEnd how = end;
            const std::string why = endWhy;
            lock.unlock();
            // Leftover bytes are judged first: a client that closes after an unexpected frame
            // fails for the frame, and the text shows it.
            if (!got.empty()) {
                FailStep(i, step, ended ? "bytes came before the end: " + why : "bytes came and the stream stays open",
                    nullptr, &got);
                return false;
            }
            if (!ended) {
                FailStep(i, step, "the client did not close within " + std::to_string(step.timeoutMs) + " ms", nullptr,
                    nullptr);
                return false;
            }
            // An orderly close and a reset by the client both pass; a broken stream or a reset by
            // the script does not.
            if (how == StreamEnd::Closed || how == StreamEnd::Reset)
                return true;
            FailStep(i, step, why, nullptr, nullptr);
            return false;
        }
        // Shuts the sending half only. The client sees the end of the stream, while the reader
        // goes on taking what it sends, so an ExpectClose can follow.
        case StepKind::Close:
            if (fd >= 0)
                shutdown(fd, SHUT_WR);
            return true;
        case StepKind::Reset:
            ResetConnection();
            return true;
        case StepKind::Do:
            try {
                step.fn();
                return true;
            } catch (const std::exception& e) {
                FailStep(i, step, std::string("the step threw: ") + e.what(), nullptr, nullptr);
            } catch (...) {
                FailStep(i, step, "the step threw", nullptr, nullptr);
            }
            return false;
        // The body has the connection to itself until it returns; the frames it leaves in the
        // queue fall to the next step.
        case StepKind::Serve: {
            Peer peer(*this, step.timeoutMs);
            std::string why;
            bool ok = false;
            try {
                ok = step.serve(peer, why);
            } catch (const std::exception& e) {
                why = std::string("the step threw: ") + e.what();
            } catch (...) {
                why = "the step threw";
            }
            if (!ok && !stop.load())
                FailStep(i, step, why.empty() ? "the step failed" : why, nullptr, nullptr);
            return ok;
        }
        case StepKind::Ignore:
            // Replaces the earlier list rather than adding to it. No lock is needed, as only the
            // script thread uses the set, even inside the waits.
            ignored = std::set<uint32_t>(step.ids.begin(), step.ids.end());
            return true;
        }
        return false;
    }

    // False when stopped meanwhile.
    bool Sleep(int ms)
    {
        // Waits on cv instead of sleeping, so that a stop cuts it short; the notifications for
        // frames and marks just lead to another test.
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return stop.load(); });
        return !stop.load();
    }

    // Ends the reader while the stream may still be open. When it has already ended by itself the
    // byte is written all the same and stays in the pipe.
    void StopReader()
    {
        if (!reader.joinable())
            return;
        const char b = 1;
        [[maybe_unused]] ssize_t r = write(readerPipe[1], &b, 1);
        reader.join();
    }

    void ResetConnection()
    {
        if (fd < 0)
            return;
        // The reader must be gone before the close: it would otherwise poll a descriptor number
        // that the system may already have given to something else.
        StopReader();
        // Lingering switched on with 0 seconds makes close drop unsent data and send a reset
        // instead of the orderly end.
        linger l {};
        l.l_onoff = 1;
        l.l_linger = 0;
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
        // From here on a Send step fails, a peer's SendNow returns false and the destructor has
        // nothing left to close.
        fd = -1;
        EndStream(StreamEnd::Ours, "the script reset the connection itself");
    }

    // Body of the script thread. The steps after a failed one do not run, since they would build
    // on a conversation that has already gone wrong.
    void Run()
    {
        if (Accept()) {
            for (size_t i = 0; i < steps.size() && !stop.load(); ++i) {
                {
                    std::lock_guard<std::mutex> guard(mu);
                    at = i;
                }
                Step& step = steps[i];
                if (!RunStep(i, step)) {
                    // The client is not left waiting for replies that will not come.
                    if (fd >= 0)
                        shutdown(fd, SHUT_WR);
                    break;
                }
            }
        }
        std::lock_guard<std::mutex> guard(mu);
        // Reached on each way out, also when no client came, because Finish and WaitReached wait
        // for it.
        done = true;
        cv.notify_all();
    }

    void StopAll()
    {
        SignalStop();
        // The script goes first because it is the thread that starts readers; once it is joined,
        // no new one can appear behind the second join.
        if (script.joinable())
            script.join();
        if (reader.joinable())
            reader.join();
    }
};

ScriptedServer::ScriptedServer()
    : ScriptedServer(0)
{
}

// Binds and listens at once, so the port is known and a client can already connect before Start;
// it then waits in the listen queue. On failure the port stays 0 and the reason is kept in
// setupError.
ScriptedServer::ScriptedServer(uint16_t port)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    if (pipe2(d.stopPipe, O_CLOEXEC) != 0 || pipe2(d.readerPipe, O_CLOEXEC) != 0) {
        d.setupError = "cannot make the wake-up pipes: " + Errno(errno);
        return;
    }
    d.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    // SO_REUSEADDR lets a fixed port be bound again while connections of an earlier run are still
    // dying away.
    int one = 1;
    socklen_t len = sizeof sa;
    if (d.listenFd < 0 || setsockopt(d.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
        || bind(d.listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(d.listenFd, 4) != 0
        || getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        d.setupError = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + Errno(errno);
        if (d.listenFd >= 0)
            close(d.listenFd);
        d.listenFd = -1;
        return;
    }
    // Read back through getsockname, because for port 0 the system has picked the number.
    d.port = ntohs(sa.sin_port);
}

// The threads are joined before the descriptors are closed, as they poll them to the end.
ScriptedServer::~ScriptedServer()
{
    Impl& d = *m_impl;
    d.StopAll();
    for (int f : { d.fd, d.listenFd, d.stopPipe[0], d.stopPipe[1], d.readerPipe[0], d.readerPipe[1] })
        if (f >= 0)
            close(f);
}

uint16_t ScriptedServer::Port() const { return m_impl->port; }

ScriptedServer& ScriptedServer::Expect(const Bytes& exactFrame, const std::string& label)
{
    Step s(StepKind::Expect);
    s.bytes = exactFrame;
    s.label = label;
    m_impl->Add(std::move(s));
    return *this;
}

// With an empty check the id alone decides. The check runs on the script thread, without the lock.
ScriptedServer& ScriptedServer::ExpectFrame(uint32_t id, FrameCheck check, const std::string& label)
{
    Step s(StepKind::ExpectFrame);
    s.id = id;
    s.check = std::move(check);
    s.label = label;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::Send(const Bytes& bytes, std::vector<size_t> splitAt, int pauseMs)
{
    Step s(StepKind::Send);
    s.bytes = bytes;
    s.splitAt = std::move(splitAt);
    s.ms = pauseMs;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::SendFrame(uint32_t id, const Bytes& payload, uint32_t status)
{
    return Send(EncodeFrame(id, payload, status));
}

ScriptedServer& ScriptedServer::SendCompressedFrame(uint32_t id, const Bytes& payload, uint32_t status)
{
    return Send(EncodeCompressedFrame(id, payload, status));
}

// Tells the caller how far the script has come: WaitReached with the same name returns once this
// step has run.
ScriptedServer& ScriptedServer::Mark(const std::string& name)
{
    Step s(StepKind::Mark);
    s.label = name;
    m_impl->Add(std::move(s));
    return *this;
}

// The counterpart of Mark: the script halts here until the caller releases the name, and fails
// when that takes longer than the step's time-out.
ScriptedServer& ScriptedServer::Sync(const std::string& name)
{
    Step s(StepKind::Sync);
    s.label = name;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::Pause(int ms)
{
    Step s(StepKind::Pause);
    s.ms = ms;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::ExpectNothing(int ms, const std::string& label)
{
    Step s(StepKind::ExpectNothing);
    s.ms = ms;
    s.label = label;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::ExpectClose(const std::string& label)
{
    Step s(StepKind::ExpectClose);
    s.label = label;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::Close()
{
    m_impl->Add(Step(StepKind::Close));
    return *this;
}

ScriptedServer& ScriptedServer::Reset()
{
    m_impl->Add(Step(StepKind::Reset));
    return *this;
}

// The function runs on the script thread, so data it shares with the caller needs a guard or a
// Mark and Sync around it.
ScriptedServer& ScriptedServer::Do(std::function<void()> step)
{
    Step s(StepKind::Do);
    s.fn = std::move(step);
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::Serve(ServeBody body, const std::string& label)
{
    Step s(StepKind::Serve);
    s.serve = std::move(body);
    s.label = label;
    m_impl->Add(std::move(s));
    return *this;
}

ScriptedServer& ScriptedServer::Ignore(std::vector<uint32_t> ids)
{
    Step s(StepKind::Ignore);
    s.ids = std::move(ids);
    m_impl->Add(std::move(s));
    return *this;
}

// Applies to the steps added from here on, not to earlier ones: Timeout(60000) ahead of the first
// step allows the client 60 s to connect and that step 60 s as well. A negative value counts as 0.
ScriptedServer& ScriptedServer::Timeout(int ms)
{
    std::lock_guard<std::mutex> guard(m_impl->mu);
    m_impl->curTimeout = ms < 0 ? 0 : ms;
    return *this;
}

// Has to be called before Start: Accept closes the listening socket after the first client unless
// this is set, and AcceptAgain then has nothing to accept from.
ScriptedServer& ScriptedServer::KeepListening()
{
    std::lock_guard<std::mutex> guard(m_impl->mu);
    m_impl->keepListening = true;
    return *this;
}

// started is set under mu before the thread exists, so from the first step on the list no longer
// changes. A second call does nothing.
void ScriptedServer::Start()
{
    Impl& d = *m_impl;
    {
        std::lock_guard<std::mutex> guard(d.mu);
        if (d.started)
            return;
        d.started = true;
        if (d.connectTimeout < 0)
            d.connectTimeout = d.curTimeout;
    }
    d.script = std::thread([&d] { d.Run(); });
}

// Also wakes when the script ends or is stopped, so a failed script does not cost the full wait.
// The result tells only whether the mark was reached.
bool ScriptedServer::WaitReached(const std::string& name, int ms)
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> lock(d.mu);
    d.cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
        [&] { return d.reached.count(name) > 0 || d.done || d.stop.load(); });
    return d.reached.count(name) > 0;
}

// May come before the script gets to the sync; the name is kept and the step then passes at once.
void ScriptedServer::Release(const std::string& name)
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.mu);
    d.released.insert(name);
    d.cv.notify_all();
}

// True only when the script ran to its end without a mismatch. A script that never started or took
// too long files one itself, so Report explains those results too.
bool ScriptedServer::Finish(int ms)
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> lock(d.mu);
    if (!d.started) {
        d.mismatches.push_back("the script was never started");
        return false;
    }
    if (!d.cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return d.done; })) {
        // Built while mu is held, since the script thread moves at along. Without a client it says
        // so instead of naming the first step, which has not begun.
        std::string where = "waiting for the client";
        if (d.connected && d.at < d.steps.size()) {
            const Step& step = d.steps[d.at];
            where = "at step " + std::to_string(d.at + 1) + " (" + KindName(step.kind)
                + (step.label.empty() ? std::string() : " \"" + step.label + "\"") + ")";
        }
        d.mismatches.push_back("the script did not finish within " + std::to_string(ms) + " ms; it was " + where);
        // StopAll takes mu itself, and the threads need it to come to their end; holding it here
        // would block all three.
        lock.unlock();
        d.StopAll();
        return false;
    }
    const bool ok = d.mismatches.empty();
    lock.unlock();
    if (d.script.joinable())
        d.script.join();
    return ok;
}

bool ScriptedServer::Failed() const
{
    std::lock_guard<std::mutex> guard(m_impl->mu);
    return !m_impl->mismatches.empty();
}

std::string ScriptedServer::Report() const
{
    std::lock_guard<std::mutex> guard(m_impl->mu);
    std::string out;
    // Adds a line break only where one is missing: the texts of FailStep end with one, those of
    // Accept and Add do not.
    for (const std::string& m : m_impl->mismatches)
        out += m + (m.empty() || m.back() != '\n' ? "\n" : "");
    return out;
}

// A copy made under the lock, so it can be asked for while the script runs. It includes ignored
// frames and those of earlier clients, in the order they came.
std::vector<WireFrame> ScriptedServer::Received() const
{
    std::lock_guard<std::mutex> guard(m_impl->mu);
    return m_impl->received;
}

} // namespace tavktest
