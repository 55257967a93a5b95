// The exchange panel's page, served by the local table server on 127.0.0.1: a browser's GET of
// /exchange answers a short page and counts as a visit, which the table answers on the game
// connection; any other request gets 404. A request is read up to 4 KiB within 2 seconds, and
// nothing in it but the path is looked at. POSIX underneath, kept out of this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavktest {

class ExchangePage {
public:
    // onVisit runs on the page's own thread.
    explicit ExchangePage(std::function<void()> onVisit);
    ~ExchangePage(); // the thread stopped and joined
    ExchangePage(const ExchangePage&) = delete;
    ExchangePage& operator=(const ExchangePage&) = delete;

    bool Start(); // false when no port could be bound
    std::string Url() const; // "http://127.0.0.1:<port>/exchange"

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavktest
