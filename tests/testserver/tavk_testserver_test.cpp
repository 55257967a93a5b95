// The program against a fake client: the example login script, a client that sends the wrong
// frame, and a script that does not parse.
#include "testserver/posix_client.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace tavktest;
using testing_ts::Client;
using testing_ts::NowMs;
using testing_ts::SleepMs;

namespace {

// The program on its own port, its output in pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        args.insert(args.begin(), TAVK_TESTSERVER);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        if (posix_spawn(&m_pid, TAVK_TESTSERVER, &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Program()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // The port from the first line of its output, 0 when it printed none.
    uint16_t Port(int ms = 5000)
    {
        std::string line;
        const long long until = NowMs() + ms;
        while (line.find('\n') == std::string::npos && NowMs() < until) {
            pollfd p { m_out, POLLIN, 0 };
            if (poll(&p, 1, 100) != 1)
                continue;
            char c;
            if (read(m_out, &c, 1) != 1)
                break;
            line += c;
        }
        const size_t colon = line.rfind(':');
        return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
    }
    // The exit code, -1 when it did not end within ms.
    int Wait(int ms = 10000)
    {
        const long long until = NowMs() + ms;
        while (m_pid > 0 && NowMs() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            SleepMs(10);
        }
        return -1;
    }
    std::string Errors()
    {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(m_err, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

Bytes LoginRequest()
{
    return EncodeFrame(512, Padded("player", 20) + Bytes(80, '\0') + U16(0) + U16(0) + Bytes("\x03\0\0\0", 4));
}

TEST(TestServerProgram, ExampleScriptSeatsFourPlayers)
{
    Program program({ TAVK_LOGIN_SCRIPT });
    const uint16_t port = program.Port();
    ASSERT_NE(port, 0);
    Client client(port);
    ASSERT_TRUE(client.Write(LoginRequest()));
    Bytes reply = client.ReadFrame();
    ASSERT_EQ(reply.size(), 12u + 200u);
    EXPECT_EQ(reply.substr(0, 12), U32(0x80000200u) + U32(200) + U32(1));
    EXPECT_EQ(reply.substr(12, 4), U16(4) + U16(2));
    const char* names[] = { "player", "south", "west", "north" };
    for (size_t seat = 0; seat < 4; ++seat) {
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
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("payload of 5 bytes, expected 108"), std::string::npos) << errors;
    EXPECT_NE(errors.find("73 68 6f 72 74"), std::string::npos) << errors;
}

TEST(TestServerProgram, BadScriptsAndArguments)
{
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
    Program usage({ "--port", "x", TAVK_LOGIN_SCRIPT });
    EXPECT_EQ(usage.Wait(), 2);
    EXPECT_NE(usage.Errors().find("usage:"), std::string::npos);
}

} // namespace
