// The scripted game server as a program: tavk_testserver [--port N] <script-file>
// It listens on 127.0.0.1 (port 0 or no --port: the system picks), prints
// "tavk_testserver: listening on 127.0.0.1:<port>" on standard output, accepts one client and runs
// the script. It exits 0 when the script passed, 1 with the mismatch report on standard error
// when it did not, and 2 for a bad command line or script.
//
// The script: one step per line; '#' starts a comment; a line ending in '\' goes on on the next.
// Numbers are decimal or 0x hex.
//   timeout <ms>                     time-out of the connect and of the waits that follow (5000 at first)
//   expect <bytes>                   the next frame, byte for byte (header included)
//   expect-frame <id> [<len>]        the next frame has this id (and this payload length)
//   send <id> <status> [<bytes>]     a frame; the status word goes out only for ids with bit 31
//   send-compressed <id> <status> [<bytes>]   the same with its payload compressed (bit 30)
//   send-raw <bytes>                 the bytes as they stand
//   sleep <ms>
//   expect-nothing <ms>              the client sends nothing for ms
//   expect-close                     the client ends the stream (orderly or reset)
//   ignore [<id> ...]                frames with these ids are passed over from here on (none: stop)
//   close                            orderly close
//   reset                            abortive close
// <bytes> is a list of items, each one of:
//   0a0b0c...        hex digits, two a byte
//   u8:N u16:N u32:N a little-endian number
//   zero:N           N zero bytes
//   text:W:chars     the characters (no blanks; bytes as they stand in the file) zero-filled or cut to W
#include "tools/testserver/ScriptedServer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using tavktest::Bytes;
using tavktest::ScriptedServer;

namespace {

using Action = std::function<void(ScriptedServer&)>;

bool ParseNumber(const std::string& s, unsigned long long max, unsigned long long& out)
{
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && out <= max;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseItem(const std::string& item, Bytes& out, std::string& error)
{
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
        if (item.size() % 2 != 0) {
            error = "odd number of hex digits in \"" + item + "\"";
            return false;
        }
        for (size_t i = 0; i < item.size(); i += 2) {
            const int hi = HexDigit(item[i]), lo = HexDigit(item[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "not hex: \"" + item + "\"";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
        }
        return true;
    }
    const std::string kind = item.substr(0, colon), rest = item.substr(colon + 1);
    unsigned long long v = 0;
    if (kind == "text") {
        const size_t colon2 = rest.find(':');
        if (colon2 == std::string::npos || !ParseNumber(rest.substr(0, colon2), 0x10000, v)) {
            error = "text wants text:<width>:<chars>, got \"" + item + "\"";
            return false;
        }
        out += tavktest::Padded(rest.substr(colon2 + 1), static_cast<size_t>(v));
        return true;
    }
    const unsigned long long max = kind == "u8" ? 0xFF
        : kind == "u16"                         ? 0xFFFF
        : kind == "zero"                        ? 0x1000000
                                                : 0xFFFFFFFF;
    if ((kind != "u8" && kind != "u16" && kind != "u32" && kind != "zero") || !ParseNumber(rest, max, v)) {
        error = "bad item \"" + item + "\"";
        return false;
    }
    if (kind == "u8")
        out += static_cast<char>(v);
    else if (kind == "u16")
        out += tavktest::U16(static_cast<uint16_t>(v));
    else if (kind == "u32")
        out += tavktest::U32(static_cast<uint32_t>(v));
    else
        out += Bytes(static_cast<size_t>(v), '\0');
    return true;
}

bool ParseBytes(const std::vector<std::string>& words, size_t from, Bytes& out, std::string& error)
{
    for (size_t i = from; i < words.size(); ++i)
        if (!ParseItem(words[i], out, error))
            return false;
    return true;
}

// One step; boundMs grows by the longest the step may take.
bool ParseStep(const std::vector<std::string>& w, int& timeoutMs, long long& boundMs, std::vector<Action>& actions,
    std::string& error)
{
    const std::string& op = w[0];
    const std::string label = op + (w.size() > 1 ? " " + w[1] : std::string());
    unsigned long long a = 0, b = 0;
    auto want = [&](size_t lo, size_t hi) {
        if (w.size() - 1 < lo || w.size() - 1 > hi) {
            error = op + " takes " + std::to_string(lo) + (lo == hi ? "" : " to " + std::to_string(hi)) + " arguments";
            return false;
        }
        return true;
    };
    auto number = [&](size_t i, unsigned long long max, unsigned long long& v) {
        if (!ParseNumber(w[i], max, v)) {
            error = "bad number \"" + w[i] + "\"";
            return false;
        }
        return true;
    };
    if (op == "timeout" || op == "sleep" || op == "expect-nothing") {
        if (!want(1, 1) || !number(1, INT_MAX, a))
            return false;
        const int ms = static_cast<int>(a);
        if (op == "timeout") {
            timeoutMs = ms;
            actions.push_back([ms](ScriptedServer& s) { s.Timeout(ms); });
        } else if (op == "sleep") {
            boundMs += ms;
            actions.push_back([ms](ScriptedServer& s) { s.Pause(ms); });
        } else {
            boundMs += ms;
            actions.push_back([ms, label](ScriptedServer& s) { s.ExpectNothing(ms, label); });
        }
        return true;
    }
    if (op == "expect") {
        Bytes bytes;
        if (!want(1, SIZE_MAX) || !ParseBytes(w, 1, bytes, error))
            return false;
        boundMs += timeoutMs;
        actions.push_back([bytes](ScriptedServer& s) { s.Expect(bytes, "expect"); });
        return true;
    }
    if (op == "expect-frame") {
        if (!want(1, 2) || !number(1, 0xFFFFFFFF, a) || (w.size() == 3 && !number(2, 0xFFFFFFFF, b)))
            return false;
        const uint32_t id = static_cast<uint32_t>(a);
        const bool checkLen = w.size() == 3;
        const uint32_t len = static_cast<uint32_t>(b);
        boundMs += timeoutMs;
        actions.push_back([=](ScriptedServer& s) {
            s.ExpectFrame(id,
                checkLen ? tavktest::FrameCheck([len](const tavktest::WireFrame& f, std::string& why) {
                    if (f.len == len)
                        return true;
                    why = "payload of " + std::to_string(f.len) + " bytes, expected " + std::to_string(len);
                    return false;
                })
                         : tavktest::FrameCheck(),
                label);
        });
        return true;
    }
    if (op == "send" || op == "send-compressed") {
        Bytes payload;
        if (!want(2, SIZE_MAX) || !number(1, 0xFFFFFFFF, a) || !number(2, 0xFFFFFFFF, b)
            || !ParseBytes(w, 3, payload, error))
            return false;
        const uint32_t id = static_cast<uint32_t>(a), status = static_cast<uint32_t>(b);
        boundMs += timeoutMs;
        if (op == "send")
            actions.push_back([=](ScriptedServer& s) { s.SendFrame(id, payload, status); });
        else
            actions.push_back([=](ScriptedServer& s) { s.SendCompressedFrame(id, payload, status); });
        return true;
    }
    if (op == "send-raw") {
        Bytes bytes;
        if (!want(1, SIZE_MAX) || !ParseBytes(w, 1, bytes, error))
            return false;
        boundMs += timeoutMs;
        actions.push_back([bytes](ScriptedServer& s) { s.Send(bytes); });
        return true;
    }
    if (op == "ignore") {
        std::vector<uint32_t> ids;
        for (size_t i = 1; i < w.size(); ++i) {
            if (!number(i, 0xFFFFFFFF, a))
                return false;
            ids.push_back(static_cast<uint32_t>(a));
        }
        actions.push_back([ids](ScriptedServer& s) { s.Ignore(ids); });
        return true;
    }
    if (op == "expect-close" || op == "close" || op == "reset") {
        if (!want(0, 0))
            return false;
        if (op == "expect-close") {
            boundMs += timeoutMs;
            actions.push_back([](ScriptedServer& s) { s.ExpectClose("expect-close"); });
        } else if (op == "close") {
            actions.push_back([](ScriptedServer& s) { s.Close(); });
        } else {
            actions.push_back([](ScriptedServer& s) { s.Reset(); });
        }
        return true;
    }
    error = "unknown step \"" + op + "\"";
    return false;
}

bool ParseScript(std::istream& in, long long& boundMs, std::vector<Action>& actions, std::string& error)
{
    int timeoutMs = 5000;
    boundMs = 0;
    bool firstStep = true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const int startLine = lineNo;
        std::string next;
        while (!line.empty() && line.back() == '\\' && std::getline(in, next)) {
            ++lineNo;
            line.back() = ' ';
            line += next;
        }
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        if (firstStep && w[0] != "timeout") {
            boundMs += timeoutMs; // the connect
            firstStep = false;
        }
        if (!ParseStep(w, timeoutMs, boundMs, actions, error)) {
            error = "line " + std::to_string(startLine) + ": " + error;
            return false;
        }
    }
    if (firstStep)
        boundMs += timeoutMs;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long port = 0;
    const char* path = nullptr;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc && ParseNumber(argv[i + 1], 65535, port))
            ++i;
        else if (!path && !arg.empty() && arg[0] != '-')
            path = argv[i];
        else
            usage = true;
    }
    if (usage || !path) {
        std::fprintf(stderr, "usage: tavk_testserver [--port N] <script-file>\n");
        return 2;
    }
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "tavk_testserver: cannot read %s\n", path);
        return 2;
    }
    long long boundMs = 0;
    std::vector<Action> actions;
    std::string error;
    if (!ParseScript(file, boundMs, actions, error)) {
        std::fprintf(stderr, "tavk_testserver: %s: %s\n", path, error.c_str());
        return 2;
    }
    ScriptedServer server(static_cast<uint16_t>(port));
    for (const Action& action : actions)
        action(server);
    if (server.Port() != 0) {
        std::printf("tavk_testserver: listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);
    }
    server.Start();
    // Every step is bounded, so the script is too; the margin covers the sends' own pauses.
    const bool ok = server.Finish(static_cast<int>(std::min<long long>(boundMs + 10000, INT_MAX)));
    if (!ok) {
        std::fputs(server.Report().c_str(), stderr);
        return 1;
    }
    std::printf("tavk_testserver: the script passed\n");
    return 0;
}
