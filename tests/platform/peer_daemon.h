// Real proxy daemons for the socket tests: a program run in the foreground under the test, in a
// process group of its own, listening on a free port of 127.0.0.1, and stopped (the whole
// group) when the test ends or dies. Kept free of the host's headers: the POSIX side lives
// in peer_daemon.cpp alone.
#pragma once

#include <string>
#include <vector>

namespace testing_daemon {

// The program's full path (the sbin folders first, then PATH), or empty when it is not installed.
std::string FindProgram(const char* name);

bool RunningAsRoot();

// A port of 127.0.0.1 that was free a moment ago (bound to port 0 and closed).
int FreeLoopbackPort();

// The unprivileged account and its group that a daemon started as root drops to; false when
// the machine has no "nobody".
bool UnprivilegedUser(std::string* pUser, std::string* pGroup);

// Runs a program with an argument vector (never a shell), input as its standard input; true when
// it ended with exit code 0. What it printed (stdout and stderr) goes to *pOutput when given.
bool RunProgram(
    const std::vector<std::string>& argv, const std::string& input = std::string(), std::string* pOutput = nullptr);

class Daemon {
public:
    Daemon() = default;
    ~Daemon() { Stop(); }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Starts argv with stdout and stderr into outputPath and waits up to timeoutMs for the daemon
    // itself to listen on 127.0.0.1:port (read from /proc, so another program that took the port
    // meanwhile is never mistaken for it). False, with the reason in Error(), when it did not.
    bool Start(const std::vector<std::string>& argv, const std::string& outputPath, int port, int timeoutMs = 5000);
    // SIGTERM to the daemon's group, SIGKILL after a second if anything of it is left; all of it
    // reaped. The same happens when the test process dies without stopping it.
    void Stop();

    bool Running() const { return m_nKeeper > 0; }
    const std::string& Error() const { return m_strError; }

private:
    bool KeeperEnded() const;

    int m_nKeeper = 0; // the forked process that starts, watches and stops the daemon
    int m_nLifeFd = -1; // closing it stops the daemon
    int m_nPid = 0; // the daemon and its process group
    std::string m_strError;
};

// A dedicated account of the machine with a random password, removed again at the end. Only
// root can make one.
class TestAccount {
public:
    TestAccount() = default;
    ~TestAccount() { Remove(); }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    // A name unique to this process (accounts left by killed test processes go first); false
    // with the reason in Error().
    bool Create();
    void Remove();

    const std::string& Name() const { return m_strName; }
    const std::string& Password() const { return m_strPassword; }
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strName;
    std::string m_strPassword;
    std::string m_strError;
    bool m_bMade = false;
};

// Hex digits from /dev/urandom.
std::string RandomText(size_t length);
// The machine's own resolver knows the name (what a proxy asked for it looks up).
bool MachineResolves(const char* name);

} // namespace testing_daemon
