// Outside links: only http and https addresses without spaces or control characters reach the
// browser, as UTF-8, and only through a plain "open".
#include "host/sys/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The hook is a plain function with no place for state of its own, so the addresses go into a
// global that each case empties first.
std::vector<std::string> g_opened;
void Record(const std::string& url) { g_opened.push_back(url); }

TEST(ShellTest, OnlyPlainWebAddressesAreOpened)
{
    // The scheme may be in capitals and is handed on unchanged, but has to come first and be
    // followed by something. The Chinese character goes in as GBK and comes out as the three UTF-8
    // bytes E8 B7 AF.
    struct Case {
        const char* url;
        const char* opened; // null: refused
    } cases[] = {
        { "http://www.a.com/x?y=1", "http://www.a.com/x?y=1" },
        { "HTTPS://b.cn", "HTTPS://b.cn" },
        { "http://c.cn/路", "http://c.cn/\xE8\xB7\xAF" },
        { "http://a b", nullptr },
        { "http://a\tb", nullptr },
        { "http://a\x7F", nullptr },
        { "http://", nullptr },
        { "ftp://a.cn", nullptr },
        { "-http://a.cn", nullptr },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "www.a.com", nullptr },
    };
    host::SetOpenLinkHook(Record);
    for (const Case& c : cases) {
        g_opened.clear();
        // The returned handle is really a number: above 32 means success, 32 or less is an error.
        HINSTANCE r = ShellExecute(nullptr, "open", c.url, nullptr, nullptr, 1);
        if (c.opened) {
            EXPECT_GT(reinterpret_cast<UINT_PTR>(r), 32u) << c.url;
            // Fatal, because the next line reads element 0.
            ASSERT_EQ(g_opened.size(), 1u) << c.url;
            EXPECT_EQ(g_opened[0], c.opened);
        } else {
            EXPECT_LE(reinterpret_cast<UINT_PTR>(r), 32u) << c.url;
            EXPECT_TRUE(g_opened.empty()) << c.url;
        }
    }
    host::SetOpenLinkHook(nullptr);
}

TEST(ShellTest, OtherVerbsAndParametersAreRefused)
{
    host::SetOpenLinkHook(Record);
    g_opened.clear();
    EXPECT_LE(reinterpret_cast<UINT_PTR>(ShellExecute(nullptr, "print", "http://a.cn", nullptr, nullptr, 1)), 32u);
    EXPECT_LE(reinterpret_cast<UINT_PTR>(ShellExecute(nullptr, "open", "http://a.cn", "--x", nullptr, 1)), 32u);
    EXPECT_LE(reinterpret_cast<UINT_PTR>(ShellExecute(nullptr, "open", nullptr, nullptr, nullptr, 1)), 32u);
    // Covers the three refusals above together, as the list was not emptied between them.
    EXPECT_TRUE(g_opened.empty());
    // A null verb means the default one and is treated like "open".
    EXPECT_GT(reinterpret_cast<UINT_PTR>(ShellExecute(nullptr, nullptr, "http://a.cn", nullptr, nullptr, 1)), 32u);
    EXPECT_EQ(g_opened.size(), 1u);
    host::SetOpenLinkHook(nullptr);
}

} // namespace

namespace {

TEST(ShellTest, TheTaskbarIsThereOnlyWhenATestPutsOneOnTheDesktop)
{
    APPBARDATA abd {};
    abd.cbSize = sizeof abd;
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &abd), 0u);
    // A strip 30 pixels high at the bottom of a 1024 by 768 desktop.
    const RECT bar { 0, 738, 1024, 768 };
    host::SetTaskbarOverride(&bar, ABE_BOTTOM);
    ASSERT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &abd), static_cast<UINT_PTR>(TRUE));
    EXPECT_EQ(abd.rc.top, 738);
    EXPECT_EQ(abd.uEdge, static_cast<UINT>(ABE_BOTTOM));
    // With the bar in place, another message or a null structure still gets 0.
    EXPECT_EQ(SHAppBarMessage(0, &abd), 0u);
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, nullptr), 0u);
    // A null rectangle takes the bar away again, so the state does not leak into other tests.
    host::SetTaskbarOverride(nullptr, ABE_BOTTOM);
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &abd), 0u);
}

} // namespace
