/*
 * Stands in for a person at the desktop: text is queued as input events, a pump dispatches them
 * and composes, and the clock advances by running that pump at each timer. The entry points that
 * queue or pump open the display first.
 */
#include "host/display/headless.h"

#include "host/base/codepage.h"
#include "host/display/desktop.h"
#include "host/user/internal.h"
#include "host/user/menu.h"

#include <atomic>

namespace host::display {

void InjectText(const char* utf8)
{
    if (!utf8)
        return;
    EnsureDisplay();
    std::string gbk;
    host::Utf8ToGbk(utf8, gbk, true);
    // Unsigned, so that a byte such as 0xD6 goes in as 214, not -42.
    for (unsigned char c : gbk) {
        user::InputEvent e;
        e.kind = user::InputEvent::Char;
        e.ch = c;
        e.time = GetTickCount();
        user::PushInput(e);
    }
}

bool ChooseMenuItem(UINT id) { return user::ChooseOpenMenuItem(id) != FALSE; }

HWND GetOpenMenu() { return user::GetOpenMenuWindow(); }

namespace {
std::atomic<PreTranslateHook> g_pfnPreTranslate { nullptr };
} // namespace

void SetPreTranslateHook(PreTranslateHook hook) { g_pfnPreTranslate.store(hook); }

bool PumpUntilIdle()
{
    EnsureDisplay();
    bool quit = false;
    int quitCode = 0;
    MSG m;
    // A bound that only a window painting itself forever would reach.
    for (int i = 0; i < 1000000; ++i) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            break;
        if (m.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            break;
        }
        // Loaded once, so that clearing the hook meanwhile cannot leave a null call.
        if (PreTranslateHook hook = g_pfnPreTranslate.load(); hook && hook(nullptr, &m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Put back for the caller's own loop to meet.
    if (quit)
        PostQuitMessage(quitCode);
    Compose();
    return quit;
}

void AdvanceClock(DWORD ms)
{
    EnsureDisplay();
    uint64_t target = NowMs() + ms;
    PumpUntilIdle();
    auto q = user::CurrentQueue();
    uint64_t lastDue = UINT64_MAX;
    while (true) {
        uint64_t due = user::NextTimerDue(*q);
        uint64_t now = NowMs();
        // A timer still overdue after its pump would otherwise loop forever. From 1000 with ms 50,
        // timers due at 1020 and 1040 are pumped, one at 1060 ends the loop, and the last 10 ms
        // follow below.
        if (due == UINT64_MAX || due > target || (due <= now && due == lastDue))
            break;
        lastDue = due;
        if (due > now)
            AdvanceTestClock(due - now);
        PumpUntilIdle();
    }
    uint64_t now = NowMs();
    if (target > now)
        AdvanceTestClock(target - now);
    PumpUntilIdle();
}

} // namespace host::display
