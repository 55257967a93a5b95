#include "host/base/error.h"
#include "host/base/strings.h"
#include "host/sys/process.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "host/user/internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

namespace host::user {

namespace {

std::mutex& QueuesLock()
{
    // These live to the end: static objects of the program reach them at exit.
    static auto* s_lock = new std::mutex;
    return *s_lock;
}
std::map<DWORD, std::shared_ptr<Queue>>& Queues()
{
    static auto* s_queues = new std::map<DWORD, std::shared_ptr<Queue>>;
    return *s_queues;
}

void InstallClockListener()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { AddClockListener([] { WakeAllQueues(); }); });
}

bool InRange(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

} // namespace

Queue::Queue() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

Queue::~Queue()
{
    if (wakeFd >= 0)
        close(wakeFd);
}

void Queue::Wake()
{
    serial.fetch_add(1);
    if (wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(wakeFd, &one, sizeof one);
        (void)r;
    }
    {
        std::lock_guard<std::mutex> g(m);
        cv.notify_all();
    }
    // Waits on kernel objects that also watch the queue (MsgWaitForMultipleObjects) wait on the
    // kernel objects' condition; only they are woken there, not every wait of every thread.
    if (kernelWaiters.load() > 0) {
        std::lock_guard<std::mutex> g(host::WaitLock());
        host::WaitCond().notify_all();
    }
}

namespace {

// A thread's hold on its queue. When the thread ends, its queue leaves the table and is emptied:
// its timers, wait sources and posted messages go, senders waiting on it are let go, and the
// queue (with its wake-up descriptor) is freed once no window of the thread holds it. The main
// thread keeps its queue: static objects of the program reach it at exit.
struct ThreadQueue {
    std::shared_ptr<Queue> q;
    ~ThreadQueue()
    {
        if (!q || q->threadId == static_cast<DWORD>(getpid()))
            return;
        {
            std::lock_guard<std::mutex> g(QueuesLock());
            auto it = Queues().find(q->threadId);
            if (it != Queues().end() && it->second == q)
                Queues().erase(it);
        }
        std::deque<std::shared_ptr<SentItem>> sent;
        {
            std::lock_guard<std::mutex> g(q->m);
            sent.swap(q->sent);
            q->posted.clear();
            q->input.clear();
            q->timers.clear();
            q->sources.clear();
        }
        for (auto& item : sent) {
            if (!item->wait || !item->sender)
                continue;
            std::lock_guard<std::mutex> g(item->sender->m);
            item->done = true;
            item->sender->cv.notify_all();
        }
        q.reset();
    }
};

} // namespace

std::shared_ptr<Queue> CurrentQueue()
{
    thread_local ThreadQueue t_queue;
    if (!t_queue.q) {
        InstallClockListener();
        auto q = std::make_shared<Queue>();
        q->threadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> g(QueuesLock());
        Queues()[q->threadId] = q;
        t_queue.q = q;
    }
    return t_queue.q;
}

std::shared_ptr<Queue> QueueOfThread(DWORD threadId)
{
    std::lock_guard<std::mutex> g(QueuesLock());
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second;
}

void WakeAllQueues()
{
    std::vector<std::shared_ptr<Queue>> all;
    {
        std::lock_guard<std::mutex> g(QueuesLock());
        for (auto& [id, q] : Queues())
            all.push_back(q);
    }
    for (auto& q : all)
        q->Wake();
}

namespace {

// Serves one message sent to this thread from another; false when none waits.
bool ServeOneSent(Queue& q)
{
    std::shared_ptr<SentItem> item;
    {
        std::lock_guard<std::mutex> g(q.m);
        if (q.sent.empty())
            return false;
        item = q.sent.front();
        q.sent.pop_front();
    }
    LRESULT r = 0;
    if (item->call) {
        item->call();
    } else if (WinQuiet(item->hwnd)) {
        ++q.sendDepth;
        r = CallProc(item->hwnd, item->msg, item->wp, item->lp);
        --q.sendDepth;
    }
    if (item->wait && item->sender) {
        std::lock_guard<std::mutex> g(item->sender->m);
        item->result = r;
        item->done = true;
        item->sender->cv.notify_all();
    }
    return true;
}

void ServeSent(Queue& q)
{
    while (ServeOneSent(q)) { }
}

// Polls the thread's wait sources without blocking and runs the callbacks of the ready ones.
// Nearly every check finds none ready: it copies nothing but the descriptors, into lists the
// thread keeps.
void PollSources(Queue& q)
{
    thread_local std::vector<pollfd> t_fds;
    thread_local std::vector<UINT> t_ids;
    {
        std::lock_guard<std::mutex> g(q.m);
        t_fds.clear();
        t_ids.clear();
        for (const Source& s : q.sources) {
            t_fds.push_back({ s.fd, s.events, 0 });
            t_ids.push_back(s.id);
        }
    }
    if (t_fds.empty() || poll(t_fds.data(), t_fds.size(), 0) <= 0)
        return;
    // A callback may check the queue again on this thread, which fills the kept lists anew.
    std::vector<std::pair<UINT, pollfd>> ready;
    for (size_t i = 0; i < t_fds.size(); ++i)
        if (t_fds[i].revents)
            ready.emplace_back(t_ids[i], t_fds[i]);
    for (const auto& [id, fd] : ready) {
        WaitSourceCallback cb;
        {
            std::lock_guard<std::mutex> g(q.m);
            for (const Source& s : q.sources)
                if (s.id == id) {
                    cb = s.cb;
                    break;
                }
        }
        if (cb)
            cb(fd.fd, fd.revents);
    }
}

// One read takes the whole count (the descriptor is no semaphore) and leaves it at zero.
void DrainWake(Queue& q)
{
    uint64_t v;
    ssize_t r = read(q.wakeFd, &v, sizeof v);
    (void)r;
}

bool MatchesWindow(HWND msgWnd, HWND filter)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return msgWnd == nullptr;
    return msgWnd == filter || IsChild(filter, msgWnd);
}

} // namespace

// The display's hook: it reads its backend's input and pushes the desktop when the thread goes idle.
void (*g_displayPoll)(bool idle) = nullptr;
bool (*g_displayWindowRequest)(HWND hwnd, int request) = nullptr;
void (*g_displayBackdrop)(HWND hwnd) = nullptr;
bool (*g_displayPresentShown)(HWND hwnd, const pixman_region32_t* changed) = nullptr;
// The longest the pump may sleep without asking the display (ms); -1 for as long as it likes.
int (*g_displaySleepLimit)() = nullptr;

// One check for a waiting message, in the order sent, posted, input, paint, timer.
bool CheckQueue(Queue& q, LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove)
{
    // What became ready since the sleep found the sources idle is found by the next check or
    // sleep.
    const bool bSourcesIdle = q.bSourcesIdle;
    q.bSourcesIdle = false;
    ServeSent(q);
    if (!bSourcesIdle)
        PollSources(q);
    if (g_displayPoll)
        g_displayPoll(false);
    ServeSent(q);
    bool take = (remove & PM_REMOVE) != 0;
    auto scanPosted = [&]() {
        std::unique_lock<std::mutex> g(q.m);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (MatchesWindow(it->hwnd, hwnd) && InRange(it->message, min, max)) {
                *msg = *it;
                if (take)
                    q.posted.erase(it);
                return true;
            }
        }
        return false;
    };
    if (scanPosted())
        return true;
    if (InRange(WM_MOUSEMOVE, min, max) || InRange(WM_KEYDOWN, min, max) || InRange(WM_NCMOUSEMOVE, min, max)
        || (min == 0 && max == 0)) {
        while (true) {
            InputEvent e;
            {
                std::lock_guard<std::mutex> g(q.m);
                if (q.input.empty())
                    break;
                e = q.input.front();
                q.input.pop_front();
            }
            MSG m {};
            if (TranslateInput(q, e, &m)) {
                if (!take || !MatchesWindow(m.hwnd, hwnd) || !InRange(m.message, min, max)) {
                    // Left for a later check, as a posted message.
                    std::lock_guard<std::mutex> g(q.m);
                    q.posted.push_back(m);
                    if (!MatchesWindow(m.hwnd, hwnd) || !InRange(m.message, min, max))
                        continue;
                    *msg = m;
                    return true;
                }
                *msg = m;
                return true;
            }
            // Input that became no message may have posted one (a mouse leave).
            ServeSent(q);
            if (scanPosted())
                return true;
        }
    }
    {
        std::lock_guard<std::mutex> g(q.m);
        if (q.quit && q.posted.empty()) {
            *msg = MSG {};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(q.quitCode);
            if (take)
                q.quit = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, min, max)) {
        HWND p = FindPaintWindow(q);
        if (p && MatchesWindow(p, hwnd)) {
            *msg = MSG {};
            msg->hwnd = p;
            msg->message = WM_PAINT;
            msg->time = GetTickCount();
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max) && NextTimerMessage(q, hwnd, min, max, take, msg))
        return true;
    return false;
}

// Sleeps until the queue may have something, a source is ready or the time-out passes (ms, -1 none).
// True when it slept and found no wait source ready.
bool SleepForInput(Queue& q, int64_t timeoutMs)
{
    if (g_displayPoll)
        g_displayPoll(true);
    std::vector<pollfd> fds;
    fds.push_back({ q.wakeFd, POLLIN, 0 });
    {
        std::lock_guard<std::mutex> g(q.m);
        if (!q.sent.empty() || !q.posted.empty() || !q.input.empty())
            return false;
        for (auto& s : q.sources)
            fds.push_back({ s.fd, s.events, 0 });
    }
    const size_t nSources = fds.size() - 1;
    uint64_t due = NextTimerDue(q);
    int64_t wait = timeoutMs;
    if (due != UINT64_MAX && !TestClockEnabled()) {
        uint64_t now = NowMs();
        int64_t t = due > now ? static_cast<int64_t>(due - now) : 0;
        wait = wait < 0 ? t : std::min(wait, t);
    }
    if (TestClockEnabled() && due != UINT64_MAX && due <= NowMs())
        wait = 0;
    if (g_displaySleepLimit) {
        int lim = g_displaySleepLimit();
        if (lim >= 0)
            wait = wait < 0 ? lim : std::min<int64_t>(wait, lim);
    }
    int tw = host::CurrentThreadWakeFd();
    if (tw >= 0)
        fds.push_back({ tw, POLLIN, 0 });
    if (host::CurrentThreadAbandoned())
        return false;
    const bool bForTimer = due != UINT64_MAX && wait >= 0 && NowMs() + static_cast<uint64_t>(wait) >= due;
    const int r = poll(fds.data(), fds.size(), wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    const bool bIdle = r >= 0
        && std::none_of(fds.begin() + 1, fds.begin() + 1 + static_cast<ptrdiff_t>(nSources),
            [](const pollfd& p) { return p.revents != 0; });
    if (wait != 0) {
        q.wakeUps.fetch_add(1, std::memory_order_relaxed);
        if (r == 0 && bForTimer)
            q.timerWakeUps.fetch_add(1, std::memory_order_relaxed);
    }
    DrainWake(q);
    return bIdle;
}

} // namespace host::user

using namespace host;
using namespace host::user;

namespace {

void QueueSent(const std::shared_ptr<Queue>& target, std::shared_ptr<SentItem> item)
{
    {
        std::lock_guard<std::mutex> g(target->m);
        target->sent.push_back(std::move(item));
    }
    target->Wake();
}

std::shared_ptr<SentItem> MessageItem(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto item = std::make_shared<SentItem>();
    item->hwnd = hWnd;
    item->msg = Msg;
    item->wp = wParam;
    item->lp = lParam;
    return item;
}

// A message (or a call) to a window of another thread: waits, serving what is sent to this thread
// meanwhile, until it is handled (true), or the window goes, this thread is abandoned or the
// deadline (0: none) passes.
bool SendAcross(const std::shared_ptr<Queue>& target, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
    uint64_t deadline, LRESULT* result, std::function<void()> call = {})
{
    auto self = CurrentQueue();
    auto item = MessageItem(hWnd, Msg, wParam, lParam);
    item->call = std::move(call);
    item->sender = self;
    QueueSent(target, item);
    std::unique_lock<std::mutex> g(self->m);
    while (!item->done) {
        if (!self->sent.empty()) {
            g.unlock();
            ServeSent(*self);
            g.lock();
            continue;
        }
        if (host::CurrentThreadAbandoned() || !WinQuiet(hWnd) || (deadline && NowMs() >= deadline))
            return false;
        self->cv.wait_for(g, std::chrono::milliseconds(10));
    }
    *result = item->result;
    return true;
}

} // namespace

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::recursive_mutex> g(S().lock);
            tops = S().topLevels;
        }
        for (HWND h : tops)
            SendMessage(h, Msg, wParam, lParam);
        return 0;
    }
    auto w = Win(hWnd);
    if (!w)
        return 0;
    if (w->threadId == GetCurrentThreadId()) {
        w.reset();
        return CallProc(hWnd, Msg, wParam, lParam);
    }
    auto target = w->queue;
    w.reset();
    LRESULT result = 0;
    return SendAcross(target, hWnd, Msg, wParam, lParam, 0, &result) ? result : 0;
}

LRESULT SendMessageTimeout(
    HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout, PDWORD_PTR lpdwResult)
{
    (void)fuFlags;
    auto w = Win(hWnd);
    if (!w)
        return 0;
    if (w->threadId == GetCurrentThreadId()) {
        w.reset();
        LRESULT r = CallProc(hWnd, Msg, wParam, lParam);
        if (lpdwResult)
            *lpdwResult = static_cast<DWORD_PTR>(r);
        return 1;
    }
    auto target = w->queue;
    w.reset();
    LRESULT result = 0;
    if (!SendAcross(target, hWnd, Msg, wParam, lParam, NowMs() + uTimeout, &result)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (lpdwResult)
        *lpdwResult = static_cast<DWORD_PTR>(result);
    return 1;
}

BOOL SendNotifyMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    if (w->threadId == GetCurrentThreadId()) {
        w.reset();
        CallProc(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    auto item = MessageItem(hWnd, Msg, wParam, lParam);
    item->wait = false;
    QueueSent(w->queue, std::move(item));
    return TRUE;
}

namespace {

// Runs fn on the window's thread: at once when it is this one, else queued there, waiting (up to
// the time-out, serving what is sent here meanwhile) when asked to.
bool OnWindowThread(HWND hWnd, std::function<void()> fn, bool bWait, DWORD timeoutMs)
{
    auto w = WinQuiet(hWnd);
    if (!w)
        return false;
    if (w->threadId == GetCurrentThreadId()) {
        w.reset();
        fn();
        return true;
    }
    auto target = w->queue;
    w.reset();
    if (bWait) {
        LRESULT result = 0;
        return SendAcross(target, hWnd, WM_NULL, 0, 0, NowMs() + timeoutMs, &result, std::move(fn));
    }
    auto item = std::make_shared<SentItem>();
    item->call = std::move(fn);
    item->wait = false;
    QueueSent(target, std::move(item));
    return true;
}

} // namespace

bool host::RunOnWindowThread(HWND hWnd, std::function<void()> fn)
{
    return OnWindowThread(hWnd, std::move(fn), false, 0);
}

bool host::CallOnWindowThread(HWND hWnd, std::function<void()> fn, DWORD timeoutMs)
{
    return OnWindowThread(hWnd, std::move(fn), true, timeoutMs);
}

namespace {

BOOL PostTo(const std::shared_ptr<Queue>& q, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    MSG m {};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    {
        std::lock_guard<std::recursive_mutex> g(S().lock);
        m.pt = S().cursor;
    }
    {
        std::lock_guard<std::mutex> g(q->m);
        q->posted.push_back(m);
    }
    q->Wake();
    return TRUE;
}

} // namespace

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (Msg == WM_COPYDATA) {
        // Its data lives only as long as a send: it cannot wait in a queue.
        SetLastError(1159); // ERROR_MESSAGE_SYNC_ONLY
        return FALSE;
    }
    if (!hWnd)
        return PostTo(CurrentQueue(), nullptr, Msg, wParam, lParam);
    if (hWnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::recursive_mutex> g(S().lock);
            tops = S().topLevels;
        }
        for (HWND h : tops)
            PostMessage(h, Msg, wParam, lParam);
        return TRUE;
    }
    auto w = Win(hWnd);
    if (!w)
        return FALSE;
    return PostTo(w->queue, hWnd, Msg, wParam, lParam);
}

bool host::IsQuitPending()
{
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> g(q->m);
    if (q->quit)
        return true;
    for (const MSG& m : q->posted)
        if (m.message == WM_QUIT)
            return true;
    return false;
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto q = idThread == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(idThread);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(q, nullptr, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode)
{
    auto q = CurrentQueue();
    {
        std::lock_guard<std::mutex> g(q->m);
        q->quit = true;
        q->quitCode = nExitCode;
    }
    q->Wake();
}

UINT RegisterWindowMessage(LPCSTR lpString)
{
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex s_lock;
    static std::map<std::string, UINT> s_names;
    std::string key(lpString);
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::lock_guard<std::mutex> g(s_lock);
    auto it = s_names.find(key);
    if (it != s_names.end())
        return it->second;
    UINT id = 0xC000 + static_cast<UINT>(s_names.size());
    if (id > 0xFFFF)
        return 0;
    s_names[key] = id;
    return id;
}

namespace host::user {
bool CheckQueue(Queue& q, LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove);
bool SleepForInput(Queue& q, int64_t timeoutMs);
} // namespace host::user

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg)
        return -1;
    auto q = CurrentQueue();
    while (true) {
        if (CheckQueue(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) {
            q->current = *lpMsg;
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (host::CurrentThreadAbandoned()) {
            *lpMsg = MSG {};
            lpMsg->message = WM_QUIT;
            return FALSE;
        }
        // Nothing of this thread's runs before the check that follows: it need not poll the
        // sources the sleep found idle again.
        q->bSourcesIdle = SleepForInput(*q, -1);
    }
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    auto q = CurrentQueue();
    if (CheckQueue(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg)) {
        if (wRemoveMsg & PM_REMOVE)
            q->current = *lpMsg;
        return TRUE;
    }
    if (g_displayPoll)
        g_displayPoll(true);
    return FALSE;
}

BOOL WaitMessage()
{
    auto q = CurrentQueue();
    MSG m;
    if (CheckQueue(*q, &m, nullptr, 0, 0, PM_NOREMOVE))
        return TRUE;
    SleepForInput(*q, -1);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    auto q = CurrentQueue();
    DWORD r = 0;
    std::lock_guard<std::mutex> g(q->m);
    if (!q->posted.empty())
        r |= QS_POSTMESSAGE;
    if (!q->sent.empty())
        r |= QS_SENDMESSAGE;
    if (!q->input.empty())
        r |= QS_INPUT;
    return (r & flags) | ((r & flags) << 16);
}

BOOL InSendMessage() { return CurrentQueue()->sendDepth > 0 ? TRUE : FALSE; }
BOOL ReplyMessage(LRESULT) { return FALSE; }
DWORD GetMessageTime() { return CurrentQueue()->current.time; }
DWORD GetMessagePos()
{
    POINT p = CurrentQueue()->current.pt;
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}
LPARAM GetMessageExtraInfo() { return 0; }

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN))
        return FALSE;
    // Printable text arrives as text input; only the keys that make control characters give WM_CHAR here.
    BYTE ch = 0;
    switch (lpMsg->wParam) {
    case VK_RETURN:
        ch = '\r';
        break;
    case VK_BACK:
        ch = 8;
        break;
    case VK_TAB:
        ch = '\t';
        break;
    case VK_ESCAPE:
        ch = 27;
        break;
    default:
        return FALSE;
    }
    PostTo(CurrentQueue(), lpMsg->hwnd, lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, lpMsg->lParam);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Thread timers have no window: their procedure is the only receiver. Only a procedure
        // a live timer holds is called, never whatever a posted message carries.
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        if (IsTimerProc(*CurrentQueue(), lpMsg->hwnd, lpMsg->wParam, proc)) {
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
            return 0;
        }
        if (!lpMsg->hwnd)
            return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    if (!WinQuiet(lpMsg->hwnd))
        return 0;
    LRESULT r = CallProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    if (lpMsg->message == WM_PAINT) {
        // A window procedure that did not validate gets the default painting, so WM_PAINT stops.
        auto w = WinQuiet(lpMsg->hwnd);
        if (w && NeedsPaint(*w)) {
            PAINTSTRUCT ps;
            w.reset();
            BeginPaint(lpMsg->hwnd, &ps);
            EndPaint(lpMsg->hwnd, &ps);
        }
    }
    return r;
}

DWORD MsgWaitForMultipleObjects(
    DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask)
{
    auto q = CurrentQueue();
    const bool bPosted = (dwWakeMask & QS_POSTMESSAGE) != 0;
    const bool bInput = (dwWakeMask & QS_INPUT) != 0;
    // The pump's own sleep ends for posted messages and input; a wait that does not return for
    // them sleeps on the objects' condition instead, or it would spin while they wait.
    const bool bPumpSleep = nCount == 0 && bPosted && bInput;
    uint64_t start = NowMs();
    while (true) {
        if (nCount) {
            DWORD r = WaitForMultipleObjects(nCount, pHandles, fWaitAll, 0);
            if (r != WAIT_TIMEOUT)
                return r;
        }
        ServeSent(*q);
        // Socket notifications stand for posted messages: their handlers are not run for a wait
        // that only serves what is sent.
        if (bPosted)
            PollSources(*q);
        if (g_displayPoll)
            g_displayPoll(false);
        {
            std::lock_guard<std::mutex> g(q->m);
            if ((bPosted && (!q->posted.empty() || q->quit)) || (bInput && !q->input.empty()))
                return WAIT_OBJECT_0 + nCount;
        }
        if ((dwWakeMask & QS_PAINT) && FindPaintWindow(*q))
            return WAIT_OBJECT_0 + nCount;
        uint64_t now = NowMs();
        if (dwWakeMask & QS_TIMER) {
            uint64_t due = NextTimerDue(*q);
            if (due != UINT64_MAX && due <= now)
                return WAIT_OBJECT_0 + nCount;
        }
        if (dwMilliseconds != INFINITE && now - start >= dwMilliseconds)
            return WAIT_TIMEOUT;
        if (host::CurrentThreadAbandoned())
            return WAIT_FAILED;
        int64_t slice = bPumpSleep ? -1 : 10;
        if (dwMilliseconds != INFINITE && !TestClockEnabled()) {
            int64_t left = static_cast<int64_t>(start + dwMilliseconds - now);
            slice = slice < 0 ? left : std::min(slice, left);
        }
        if (!bPumpSleep) {
            // Kernel objects wake the shared condition; so do the queue's wakes while this wait
            // is counted (before the serial is read: a wake after that read sees the count).
            q->kernelWaiters.fetch_add(1);
            uint64_t seen = q->serial.load();
            {
                std::unique_lock<std::mutex> g(host::WaitLock());
                if (q->serial.load() == seen)
                    host::WaitCond().wait_for(g, std::chrono::milliseconds(std::max<int64_t>(slice, 1)));
            }
            q->kernelWaiters.fetch_sub(1);
        } else {
            SleepForInput(*q, TestClockEnabled() && dwMilliseconds != INFINITE ? -1 : slice);
        }
    }
}

UINT host::AddWaitSource(int fd, short events, WaitSourceCallback callback)
{
    if (fd < 0)
        return 0;
    static std::atomic<UINT> s_next { 1 };
    auto q = CurrentQueue();
    Source s;
    s.id = s_next.fetch_add(1);
    s.fd = fd;
    s.events = events;
    s.cb = std::move(callback);
    UINT id = s.id;
    {
        std::lock_guard<std::mutex> g(q->m);
        q->sources.push_back(std::move(s));
    }
    q->Wake();
    return id;
}

void host::RemoveWaitSource(UINT id)
{
    std::vector<std::shared_ptr<Queue>> all;
    {
        std::lock_guard<std::mutex> g(QueuesLock());
        for (auto& [tid, q] : Queues())
            all.push_back(q);
    }
    for (auto& q : all) {
        std::lock_guard<std::mutex> g(q->m);
        q->sources.erase(
            std::remove_if(q->sources.begin(), q->sources.end(), [id](const Source& s) { return s.id == id; }),
            q->sources.end());
    }
}
