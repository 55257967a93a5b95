// The program against a fake client: the example login script, a client that sends the wrong
// frame, and a script that does not parse.
#include "testserver/program.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavktest;
using testing_ts::Client;
using testing_ts::SleepMs;

namespace {

// The program on its own port, its output in pipes.
class Program : public testing_ts::Program {
public:
    explicit Program(std::vector<std::string> args)
        : testing_ts::Program(TAVK_TESTSERVER, std::move(args))
    {
    }
};

// The payload is 20 + 80 + 2 + 2 + 4 = 108 bytes, the size the wrong-frame test sees named in the
// error report. The last literal needs its explicit length, or the string would end at its first
// zero byte.
Bytes LoginRequest()
{
    return EncodeFrame(512, Padded("player", 20) + Bytes(80, '\0') + U16(0) + U16(0) + Bytes("\x03\0\0\0", 4));
}

TEST(TestServerProgram, ExampleScriptSeatsFourPlayers)
{
    Program program({ TAVK_LOGIN_SCRIPT });
    // Port() consumes the first output line, so it has to come before any other read of the
    // output.
    const uint16_t port = program.Port();
    ASSERT_NE(port, 0);
    Client client(port);
    ASSERT_TRUE(client.Write(LoginRequest()));
    Bytes reply = client.ReadFrame();
    // The id has its top bit set, so ReadFrame takes 4 extra bytes after the 8 of id and length.
    // The 200 that follow are 4 + 4 * 48 + 4.
    ASSERT_EQ(reply.size(), 12u + 200u);
    EXPECT_EQ(reply.substr(0, 12), U32(0x80000200u) + U32(200) + U32(1));
    EXPECT_EQ(reply.substr(12, 4), U16(4) + U16(2));
    const char* names[] = { "player", "south", "west", "north" };
    for (size_t seat = 0; seat < 4; ++seat) {
        // Entries start at 16, 64, 112 and 160.
        const Bytes entry = reply.substr(16 + 48 * seat, 48);
        EXPECT_EQ(entry.substr(0, 4), U32(static_cast<uint32_t>(1001 + seat)));
        EXPECT_EQ(entry.substr(4, 20), Padded(names[seat], 20));
        EXPECT_EQ(entry.substr(44, 4), U32(0));
    }
    EXPECT_EQ(reply.substr(16 + 4 * 48), U32(0)) << "a first block of no bytes";
    // Start-up message and keep-alive are let pass; then the client leaves.
    ASSERT_TRUE(client.Write(EncodeFrame(520, "") + EncodeFrame(513, "")));
    SleepMs(20);
    client.Close();
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

TEST(TestServerProgram, WrongFrameFailsWithTheReport)
{
    Program program({ "--port", "0", TAVK_LOGIN_SCRIPT });
    const uint16_t port = program.Port();
    ASSERT_NE(port, 0);
    Client client(port);
    ASSERT_TRUE(client.Write(EncodeFrame(512, "short")));
    EXPECT_EQ(client.EndOfStream(), 0) << "the server lets the client go";
    EXPECT_EQ(program.Wait(), 1);
    // Errors() reads until the pipe ends, so the exit is awaited first.
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("payload of 5 bytes, expected 108"), std::string::npos) << errors;
    // The bytes of "short" in hex.
    EXPECT_NE(errors.find("73 68 6f 72 74"), std::string::npos) << errors;
}

TEST(TestServerProgram, BadScriptsAndArguments)
{
    // A writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/tavk_testserver_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "timeout 100\n# fine so far\nsend 1 0 u16:70000\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    {
        Program program({ path });
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_NE(program.Errors().find("line 3: bad item \"u16:70000\""), std::string::npos);
    }
    unlink(path);
    // A port that is no number also ends with 2, while a failed script run gives 1.
    Program usage({ "--port", "x", TAVK_LOGIN_SCRIPT });
    EXPECT_EQ(usage.Wait(), 2);
    EXPECT_NE(usage.Errors().find("usage:"), std::string::npos);
}

} // namespace
