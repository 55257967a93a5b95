/*
 * Runs a one-thread HTTP responder on a loopback port that the system picks. Start opens the stop
 * pipe and the listening socket, records the port for Url and only then starts the thread in Loop.
 * Loop takes one connection at a time through Answer, so a slow browser holds up the next one. The
 * destructor wakes the thread through the pipe and joins it before it closes the descriptors the
 * thread polls.
 */
#include "tools/tablesrv/ExchangePage.h"

#include "platform/LogFile.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tavktest {

namespace {

// Tested before each recv of up to 512 bytes, so a head can end at most 511 bytes past it.
const size_t kMaxRequest = 4096;
const int kReadMs = 2000;

// The page names its own character set, the one the program writes its texts in.
const char kPage[] = "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>兑换</title></head>"
                     "<body><p>兑换已提交：请回到牌桌查看结果。</p></body></html>";

// The monotonic clock keeps the deadline right when the wall clock is set during a read.
long long NowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

struct ExchangePage::Impl {
    std::function<void()> onVisit;
    int listenFd = -1;
    int stopPipe[2] = { -1, -1 };
    uint16_t port = 0;
    std::thread thread;

    // The request's head, up to its blank line, the size limit or the time-out.
    static std::string ReadHead(int fd)
    {
        std::string head;
        const long long until = NowMs() + kReadMs;
        while (head.size() < kMaxRequest && head.find("\r\n\r\n") == std::string::npos) {
            // One deadline covers the whole head: if the first piece comes after 1500 ms, the next
            // poll waits at most 500.
            const long long left = until - NowMs();
            pollfd p { fd, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            char buf[512];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        return head;
    }

    void Answer(int fd)
    {
        const std::string head = ReadHead(fd);
        const std::string line = head.substr(0, head.find("\r\n"));
        // "GET /exchange HTTP/1.1", a query after the path allowed.
        const bool ours = line.rfind("GET /exchange ", 0) == 0 || line.rfind("GET /exchange?", 0) == 0;
        const std::string body = ours ? kPage : "not found";
        SendAll(fd,
            std::string(ours ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n")
                + "Content-Type: text/html; charset=gbk\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n" + body);
        // The visit is reported after the page was sent, on this thread, so a long callback delays
        // the next accept.
        if (ours && onVisit)
            onVisit();
    }

    void Loop()
    {
        for (;;) {
            // Built anew each round: after an interrupted poll both revents are 0 and the loop
            // simply polls again.
            pollfd p[2] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
            if (poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            if (!(p[0].revents & POLLIN))
                continue;
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Answer(fd);
            close(fd);
        }
    }
};

ExchangePage::ExchangePage(std::function<void()> onVisit)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->onVisit = std::move(onVisit);
}

ExchangePage::~ExchangePage()
{
    Impl& d = *m_impl;
    if (d.thread.joinable()) {
        const char b = 1;
        [[maybe_unused]] ssize_t r = write(d.stopPipe[1], &b, 1);
        d.thread.join();
    }
    for (int fd : { d.listenFd, d.stopPipe[0], d.stopPipe[1] })
        if (fd >= 0)
            close(fd);
}

bool ExchangePage::Start()
{
    Impl& d = *m_impl;
    if (d.listenFd >= 0)
        return false;
    if (pipe2(d.stopPipe, O_CLOEXEC) != 0)
        return false;
    d.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so bind picks a free port and getsockname reads it back into sa.
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (d.listenFd < 0 || bind(d.listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0
        || listen(d.listenFd, 4) != 0 || getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        theLog.Printf("【ExchangePage::Start】no port for the exchange page: %d", errno);
        return false;
    }
    d.port = ntohs(sa.sin_port);
    // The thread refers to the Impl on the heap, which outlives it because the destructor joins
    // first.
    d.thread = std::thread([&d] { d.Loop(); });
    return true;
}

std::string ExchangePage::Url() const { return "http://127.0.0.1:" + std::to_string(m_impl->port) + "/exchange"; }

} // namespace tavktest
