// Handle tables: freed slots come back with a new generation, so a program that makes and frees
// handles without end never runs out, while a stale or wrong-kind handle stays refused.
#include "host/base/handle.h"
#include "host/gdi/dc.h"

#include "user_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Small limits for one kind while a test runs; the defaults again afterwards.
class HandleLimits {
public:
    HandleLimits(host::HandleKind kind, uint32_t slots, uint32_t generations, size_t delay)
        : m_kind(kind)
    {
        host::SetHandleLimitsForTest(kind, slots, generations, delay);
    }
    ~HandleLimits() { host::SetHandleLimitsForTest(m_kind, 0, 0, 0); }
    HandleLimits(const HandleLimits&) = delete;
    HandleLimits& operator=(const HandleLimits&) = delete;

private:
    host::HandleKind m_kind;
};

void* Issue() { return host::IssueHandle(host::HandleKind::Other, std::make_shared<host::HandleObject>()); }
bool Live(void* h) { return host::LookupHandle(h, host::HandleKind::Other) != nullptr; }
bool Release(void* h) { return host::ReleaseHandle(h, host::HandleKind::Other); }

TEST(HandleTable, FreedSlotsComeBackUnderANewNumberAndStaleOnesStayRefused)
{
    HandleLimits limits(host::HandleKind::Other, 4, 8, 2);
    std::vector<void*> live;
    for (int i = 0; i < 4; ++i)
        live.push_back(Issue());
    for (void* h : live)
        ASSERT_NE(h, nullptr);
    EXPECT_EQ(Issue(), nullptr); // every slot is live

    void* stale = live[1];
    ASSERT_TRUE(Release(stale));
    void* again = Issue();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, stale);
    EXPECT_FALSE(Live(stale));
    EXPECT_FALSE(Release(stale));
    EXPECT_TRUE(Live(again));
    EXPECT_FALSE(host::LookupHandle(again, host::HandleKind::Event)); // the kind is part of the number
    live[1] = again;
    ASSERT_TRUE(Release(live[0]));
    live.erase(live.begin());

    // Far more issues than the limited numbers could ever give without reuse.
    std::set<void*> seen;
    for (int i = 0; i < 100000; ++i) {
        void* h = Issue();
        ASSERT_NE(h, nullptr) << i;
        seen.insert(h);
        ASSERT_TRUE(Release(h)) << i;
    }
    EXPECT_LE(seen.size(), 4u * 8u);
    for (void* h : live)
        EXPECT_TRUE(Release(h));
}

TEST(HandleTable, AFreedSlotWaitsBehindTheOthersBeforeItIsIssuedAgain)
{
    HandleLimits limits(host::HandleKind::Other, 0, 0, 10);
    auto slotOf = [](void* h) { return host::HandleNumber(h) & 0x3FFFF; };
    void* h = Issue();
    Release(h);
    // Until nine more are freed behind it, new handles take other slots.
    std::vector<void*> held;
    for (int i = 0; i < 50; ++i) {
        held.push_back(Issue());
        EXPECT_NE(slotOf(held.back()), slotOf(h)) << i;
    }
    for (void* k : held)
        Release(k);
}

// Look-ups take no lock while other threads issue and free handles of the same few slots: a
// look-up finds the object issued under that very number, or none.
struct Numbered : host::HandleObject {
    std::atomic<uintptr_t> number { 0 };
};

TEST(HandleTableConcurrency, LookUpsFindOnlyTheObjectOfTheirOwnNumber)
{
    HandleLimits limits(host::HandleKind::Other, 6, 4, 1);
    std::atomic<uintptr_t> recent[8] = {};
    std::atomic<int> wrong { 0 };
    auto churn = [&](int first) {
        for (int i = 0; i < 20000; ++i) {
            auto object = std::make_shared<Numbered>();
            void* h = host::IssueHandle(host::HandleKind::Other, object);
            if (!h)
                continue; // every slot live for a moment
            object->number = reinterpret_cast<uintptr_t>(h);
            recent[(first + i) % 8] = reinterpret_cast<uintptr_t>(h);
            host::ReleaseHandle(h, host::HandleKind::Other);
        }
    };
    auto look = [&](int first) {
        for (int i = 0; i < 50000; ++i) {
            const uintptr_t n = recent[(first + i) % 8].load();
            auto object = host::LookupHandleAs<Numbered>(reinterpret_cast<void*>(n), host::HandleKind::Other);
            const uintptr_t seen = object ? object->number.load() : 0;
            if (object && seen != 0 && seen != n)
                ++wrong;
        }
    };
    std::thread a(churn, 0), b(churn, 4), c(look, 1), d(look, 3);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(wrong.load(), 0);
}

class HandleDcTest : public UserTest { };

TEST_F(HandleDcTest, GettingAndReleasingDeviceContextsNeverRunsOut)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 40);
    ASSERT_NE(w, nullptr);
    // 1024 numbers: the loop passes them two hundred times over.
    HandleLimits limits(host::HandleKind::DC, 64, 16, 8);
    HDC first = GetDC(w);
    ASSERT_NE(first, nullptr);
    ReleaseDC(w, first);
    for (int i = 0; i < 200000; ++i) {
        HDC dc = GetDC(w);
        ASSERT_NE(dc, nullptr) << i;
        ASSERT_EQ(ReleaseDC(w, dc), 1) << i;
    }
    PAINTSTRUCT ps;
    InvalidateRect(w, nullptr, TRUE);
    HDC paint = BeginPaint(w, &ps);
    EXPECT_NE(paint, nullptr);
    EndPaint(w, &ps);
}

} // namespace
