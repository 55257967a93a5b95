/*
 * Starts a daemon for a test and ties the daemon's life to the test's, with helpers for ports,
 * programs and temporary system accounts. Start forks a keeper process, which forks the daemon and
 * sends its process id back through one pipe; a second pipe, held open by the test, tells the
 * keeper when to stop. Readiness is judged from /proc: a listening socket on the port must belong
 * to a process of the daemon's group. Account handling runs the system tools through RunProgram
 * and must be paired with Remove.
 */
#include "peer_daemon.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace testing_daemon {

namespace {

void SleepMs(int ms)
{
    // tv_nsec has to stay below one second, hence the split: 1250 ms becomes 1 s and 250000000 ns.
    timespec ts { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&ts, nullptr);
}

// Signals a test process may ignore or block; an ignored one would stay ignored in the child.
void ResetSignals(posix_spawnattr_t* attr)
{
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : { SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM })
        sigaddset(&defaults, sig);
    // The mask and this set take effect only with the two flags RunProgram sets on the attribute
    // afterwards.
    posix_spawnattr_setsigdefault(attr, &defaults);
}

// The pointers borrow the characters of the caller's strings, so argv must outlive the result and
// stay unchanged. The closing null is what exec and spawn use to find the end.
std::vector<char*> Argv(const std::vector<std::string>& argv)
{
    std::vector<char*> v;
    for (const std::string& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Socket inodes of 127.0.0.1:port in the listening state.
std::set<std::string> ListeningInodes(int port)
{
    std::set<std::string> inodes;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the column names
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, loc, rem, st, queues, timer, retr, uid, timeout, inode;
        fields >> slot >> loc >> rem >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        // State 0A is TCP_LISTEN; connections that merely use the same local port have another
        // state.
        if (loc == local && st == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

bool ProcessListensOn(int pid, const std::set<std::string>& inodes)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(folder.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char target[64] = "";
        const std::string link = folder + "/" + e->d_name;
        // readlink adds no terminator, so one byte is kept back for it. Entries that are not
        // links, such as "." and "..", fail here and are skipped, as is a descriptor closed
        // meanwhile.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strncmp(target, "socket:[", 8) == 0) {
            // A socket's link reads like socket:[12345]; skipping 8 characters leaves 12345], and
            // dropping the bracket leaves the inode as /proc/net/tcp writes it.
            std::string inode(target + 8);
            inode.pop_back(); // ']'
            if (inodes.count(inode)) {
                found = true;
                break;
            }
        }
    }
    closedir(d);
    return found;
}

// The members of a process group.
std::vector<int> GroupMembers(int pgid)
{
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d)
        return pids;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        std::getline(in, text);
        // The command name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one: "42 (a) b) S 1 42" leaves "S 1 42", state, parent
        // and group. A process that ended since readdir gives no text and is skipped.
        const size_t paren = text.rfind(')');
        if (paren == std::string::npos)
            continue;
        std::istringstream fields(text.substr(paren + 1));
        std::string state;
        int ppid = 0, pgrp = 0;
        fields >> state >> ppid >> pgrp;
        if (pgrp == pgid)
            pids.push_back(std::atoi(e->d_name));
    }
    closedir(d);
    return pids;
}

// Some process of the group (the daemon or one it forked) listens on 127.0.0.1:port, so
// another program that took the port meanwhile is never mistaken for it.
bool GroupListensOn(int pgid, int port)
{
    const std::set<std::string> inodes = ListeningInodes(port);
    if (inodes.empty())
        return false;
    for (int pid : GroupMembers(pgid))
        if (ProcessListensOn(pid, inodes))
            return true;
    return false;
}

void KeeperSleep(long ms)
{
    // All of ms goes into the nanosecond field, so it must be below 1000.
    timespec ts { 0, ms * 1000000L };
    nanosleep(&ts, nullptr);
}

// The forked side, which outlives the test only as long as it takes to stop the daemon: it
// starts the daemon in a process group of its own and stops that group when the test closes
// its end of lifeFd (also when the test process dies) or when the daemon ends. As the
// subreaper of the daemon's children it reaps them all. Only system calls from here on.
[[noreturn]] void RunKeeper(char* const* argv, const char* outputPath, int lifeFd, int reportFd)
{
    // The test's other descriptors (its listeners among them) stay with the test alone.
    const unsigned lo = static_cast<unsigned>(lifeFd < reportFd ? lifeFd : reportFd);
    // Closes everything from 3 up except the two pipe ends. With 5 and 8 the ranges are 3-4, 6-7
    // and 9 upwards; the tests before the first two calls skip ranges that would be empty.
    const unsigned hi = static_cast<unsigned>(lifeFd < reportFd ? reportFd : lifeFd);
    if (lo > 3)
        close_range(3, lo - 1, 0);
    if (hi > lo + 1)
        close_range(lo + 1, hi - 1, 0);
    close_range(hi + 1, ~0u, 0);
    // Orphans of the daemon are then handed to this process instead of init, which lets
    // waitpid(-1) below collect them.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A signal to the test's process group (a time-out's) ends the test; the keeper goes on
    // until its pipe closes, so that it still stops the daemon.
    for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
        signal(sig, SIG_IGN);
    const pid_t daemon = fork();
    if (daemon == 0) {
        setpgid(0, 0);
        for (int sig : { SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM })
            signal(sig, SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execve(argv[0], argv, environ);
        _exit(127);
    }
    if (daemon < 0)
        _exit(1);
    setpgid(daemon, daemon); // either side may get there first
    // The id is sent before the exec is known to have worked; a failed exec shows up in Start as a
    // keeper that ended. If the fork failed, nothing is written and Start reads end of file.
    if (write(reportFd, &daemon, sizeof daemon) < 0) { }
    close(reportFd);
    bool bDaemonGone = false;
    while (!bDaemonGone) {
        // Closing the test's end wakes poll at once and read returns 0, which ends the loop. The
        // 50 ms limit is there for the other case: it bounds how long the daemon's own end goes
        // unnoticed.
        pollfd p { lifeFd, POLLIN, 0 };
        if (poll(&p, 1, 50) > 0) {
            char c;
            if (read(lifeFd, &c, 1) <= 0)
                break;
        }
        pid_t w;
        while ((w = waitpid(-1, nullptr, WNOHANG)) > 0)
            if (w == daemon)
                bDaemonGone = true;
    }
    kill(-daemon, SIGTERM);
    // Signal 0 only asks whether the group still has members, and unreaped zombies count, so the
    // loop must reap as it waits. The group gets about a second (100 times 10 ms) before SIGKILL.
    for (int i = 0; i < 100 && kill(-daemon, 0) == 0; ++i) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) { }
        KeeperSleep(10);
    }
    if (kill(-daemon, 0) == 0)
        kill(-daemon, SIGKILL);
    // Blocks until waitpid fails with something other than an interruption, which is ECHILD once
    // no child is left.
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) { }
    // Plain exit would run the test program's exit handlers and flush its copied stdio buffers a
    // second time.
    _exit(0);
}

std::string Tail(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

} // namespace

std::string FindProgram(const char* name)
{
    // The system folders come first because an ordinary user's PATH often lacks them. With no
    // match the result is empty, which callers can test for.
    std::vector<std::string> folders { "/usr/sbin", "/sbin", "/usr/local/sbin" };
    if (const char* path = getenv("PATH")) {
        std::istringstream parts(path);
        std::string part;
        while (std::getline(parts, part, ':'))
            if (!part.empty())
                folders.push_back(part);
    }
    for (const std::string& folder : folders) {
        const std::string file = folder + "/" + name;
        if (access(file.c_str(), X_OK) == 0)
            return file;
    }
    return std::string();
}

bool RunningAsRoot() { return geteuid() == 0; }

// Binding to port 0 makes the kernel choose a free port. The socket is closed before returning, so
// the number is not reserved; 0 means failure.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    close(fd);
    return port;
}

bool UnprivilegedUser(std::string* pUser, std::string* pGroup)
{
    const passwd* pw = getpwnam("nobody");
    if (!pw)
        return false;
    const group* gr = getgrgid(pw->pw_gid);
    *pUser = pw->pw_name;
    *pGroup = gr ? gr->gr_name : std::to_string(pw->pw_gid);
    return true;
}

// Runs argv[0] as a path, without a PATH search, and collects stdout and stderr together. True
// means the program exited by itself with status 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* pOutput)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive while the original pipe ends
    // close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    ResetSignals(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args = Argv(argv);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    // While this process held a write end, the read loop below would never see end of file.
    close(out[1]);
    if (rc == 0 && !input.empty()) {
        // A program that exits without reading its input would otherwise kill the test with
        // SIGPIPE. The setting stays for the whole process, which is one reason children get their
        // signals reset.
        signal(SIGPIPE, SIG_IGN);
        if (write(in[1], input.data(), input.size()) < 0) { }
    }
    close(in[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // Output is drained before waiting; a child blocked on a full pipe would never exit.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (pOutput)
        *pOutput = text;
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Daemon::Start(const std::vector<std::string>& argv, const std::string& outputPath, int port, int timeoutMs)
{
    Stop();
    m_strError.clear();
    // Everything the forked side needs is made before the fork: after it, only system calls.
    std::vector<char*> args = Argv(argv);
    const char* out = outputPath.c_str();
    int life[2], report[2];
    if (pipe2(life, O_CLOEXEC) != 0)
        return false;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(life[0]);
        close(life[1]);
        return false;
    }
    const pid_t keeper = fork();
    if (keeper < 0) {
        m_strError = std::string("fork failed: ") + std::strerror(errno);
        close(life[0]);
        close(life[1]);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (keeper == 0)
        RunKeeper(args.data(), out, life[0], report[1]);
    // Without dropping these copies, a keeper that died early would leave the read below waiting
    // for ever.
    close(life[0]);
    close(report[1]);
    m_nKeeper = keeper;
    m_nLifeFd = life[1];
    int pid = 0;
    const ssize_t n = read(report[0], &pid, sizeof pid);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof pid) || pid <= 0) {
        m_strError = argv[0] + " did not start";
        Stop();
        return false;
    }
    m_nPid = pid;
    // Only the sleeps are counted, so 5000 means up to 500 checks and at least about five seconds.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (KeeperEnded()) {
            m_strError = argv[0] + " ended at start: " + Tail(outputPath);
            Stop();
            return false;
        }
        if (GroupListensOn(m_nPid, port))
            return true;
        SleepMs(10);
    }
    m_strError = argv[0] + " did not listen on port " + std::to_string(port) + ": " + Tail(outputPath);
    Stop();
    return false;
}

bool Daemon::KeeperEnded() const
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    // WNOWAIT leaves the ended keeper to be collected by Stop. With WNOHANG the call also succeeds
    // when nothing has ended, and the zeroed si_pid tells the two apart.
    return waitid(P_PID, static_cast<id_t>(m_nKeeper), &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid == m_nKeeper;
}

void Daemon::Stop()
{
    if (m_nLifeFd >= 0)
        close(m_nLifeFd); // the keeper stops the daemon's group and leaves
    m_nLifeFd = -1;
    // The pipe must be closed first, since the keeper ends on that signal or the daemon's death.
    // Once this returns the keeper is gone; a repeated call finds both fields cleared and does
    // nothing.
    if (m_nKeeper > 0)
        while (waitpid(m_nKeeper, nullptr, 0) < 0 && errno == EINTR) { }
    m_nKeeper = 0;
    m_nPid = 0;
}

std::string RandomText(size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    std::ifstream in("/dev/urandom", std::ios::binary);
    while (text.size() < length) {
        const int c = in.get();
        if (c == EOF)
            break;
        // The low four bits pick the digit: byte 0x3A gives 10, hence 'a'. The text is shorter
        // than asked if the device cannot be read.
        text += digits[c & 15];
    }
    return text;
}

namespace {

const char kAccountPrefix[] = "tavkpx";

// Accounts of test processes that were killed before they could remove theirs.
void RemoveLeftovers()
{
    std::ifstream in("/etc/passwd");
    std::string line;
    // Names are gathered first because userdel rewrites the file being read. An account counts as
    // stale when its suffix is all digits and no such process exists, so tavkpx4242 stays while
    // /proc/4242 does.
    std::vector<std::string> stale;
    const size_t prefix = std::strlen(kAccountPrefix);
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find(':'));
        if (name.size() <= prefix || name.compare(0, prefix, kAccountPrefix) != 0)
            continue;
        const std::string pid = name.substr(prefix);
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (access(("/proc/" + pid).c_str(), F_OK) != 0)
            stale.push_back(name);
    }
    for (const std::string& name : stale)
        RunProgram({ FindProgram("userdel"), name });
}

} // namespace

bool TestAccount::Create()
{
    Remove();
    const std::string useradd = FindProgram("useradd");
    const std::string chpasswd = FindProgram("chpasswd");
    if (useradd.empty() || chpasswd.empty()) {
        m_strError = "useradd or chpasswd is not installed";
        return false;
    }
    RemoveLeftovers();
    m_strName = std::string(kAccountPrefix) + std::to_string(getpid());
    m_strPassword = RandomText(20);
    std::string output;
    // No home, no group of its own, no shell: an account for the proxy's password check only.
    const std::vector<std::string> add { useradd, "-M", "-N", "-s", "/usr/sbin/nologin", "-c", "tavk proxy test",
        m_strName };
    if (!RunProgram(add, std::string(), &output)) {
        // a leftover of an earlier run of the same process number
        RunProgram({ FindProgram("userdel"), m_strName });
        if (!RunProgram(add, std::string(), &output)) {
            m_strError = "useradd failed: " + output;
            return false;
        }
    }
    // Set before the password step so that Remove deletes the account if chpasswd fails.
    m_bMade = true;
    // Passing the password on stdin keeps it off the command line, which other users can list.
    if (!RunProgram({ chpasswd }, m_strName + ":" + m_strPassword + "\n", &output)) {
        m_strError = "chpasswd failed: " + output;
        Remove();
        return false;
    }
    return true;
}

void TestAccount::Remove()
{
    if (m_bMade)
        RunProgram({ FindProgram("userdel"), m_strName });
    m_bMade = false;
}

bool MachineResolves(const char* name)
{
    addrinfo* found = nullptr;
    const bool ok = ::getaddrinfo(name, nullptr, nullptr, &found) == 0;
    if (found)
        ::freeaddrinfo(found);
    return ok;
}

} // namespace testing_daemon
