// A test peer program started with its output in pipes: the lines it prints, its exit code and
// what it wrote to standard error.
#pragma once

#include "testserver/posix_client.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_ts {

class Program {
public:
    Program(const char* path, std::vector<std::string> args)
    {
        args.insert(args.begin(), path);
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
        if (posix_spawn(&m_pid, path, &fa, nullptr, argv.data(), environ) != 0)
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
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of its output without the line feed; what came of it after ms.
    std::string Line(int ms = 5000)
    {
        std::string line;
        const long long until = NowMs() + ms;
        while (NowMs() < until) {
            pollfd p { m_out, POLLIN, 0 };
            if (poll(&p, 1, 100) != 1)
                continue;
            char c;
            if (read(m_out, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }
    // The port from the first line of its output, 0 when it printed none.
    uint16_t Port(int ms = 5000)
    {
        const std::string line = Line(ms);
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
    pid_t Pid() const { return m_pid; }
    // A memory figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM" the peak), 0 when unread.
    long StatusKb(const char* field) const
    {
        if (m_pid <= 0)
            return 0;
        FILE* f = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
        if (!f)
            return 0;
        const std::string format = std::string(field) + ": %ld";
        long kb = 0;
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, format.c_str(), &kb) == 1)
                break;
        std::fclose(f);
        return kb;
    }
    void Signal(int sig)
    {
        if (m_pid > 0)
            kill(m_pid, sig);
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

} // namespace testing_ts
