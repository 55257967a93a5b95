/*
 * Steps an up-down control through two buttons that lie over its arrows. A button click is
 * replayed as a mouse press and release on the control, whose own handling then raises the delta
 * notification; that is checked here against a private copy of range and position before the
 * parent sees it. Initialize must run first, and again after the range or position is changed from
 * outside, because the copy is otherwise updated only by steps.
 */
#include "odctrl/ODSpinCtrl.h"

#include "host/user/sysinfo.h"
#include "odctrl/ODCtrl.h"
#include "platform/LogFile.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CODSpinCtrl, CSpinButtonCtrl)
ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, OnDeltaPos)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOVE()
ON_WM_SIZE()
ON_COMMAND(CODSpinCtrl::kFirstButtonId, OnButtonClicked)
ON_COMMAND(CODSpinCtrl::kSecondButtonId, OnButtonClicked)
END_MESSAGE_MAP()

CODSpinCtrl::CODSpinCtrl()
    : m_bActive(0)
    , m_bChanging(0)
    , m_rcPressed {}
    , m_nPos(0)
    , m_nMin(0)
    , m_nMax(0)
    , m_nEndState(ODSPIN_BETWEEN)
{
}

// The window goes while the buttons and this class's message handlers still exist; in the base
// destructor OnDestroy would no longer be reached.
CODSpinCtrl::~CODSpinCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CODSpinCtrl::Initialize()
{
    if (!m_hWnd) {
        theLog.Printf("【CODSpinCtrl::Initialize】the control has no window");
        return FALSE;
    }
    int lower = 0, upper = 0;
    GetRange32(lower, upper);
    // a range may run from high to low; the checks need it in order
    m_nMin = std::min(lower, upper);
    m_nMax = std::max(lower, upper);
    m_nPos = GetPos32();
    m_bActive = 1;
    const bool horizontal = (GetStyle() & UDS_HORZ) != 0;
    const RECT none {};
    if (!m_btnFirst.m_hWnd
        && !m_btnFirst.Create(horizontal ? "←" : "↑", WS_CHILD | WS_VISIBLE, none, this, kFirstButtonId)) {
        theLog.Printf("【CODSpinCtrl::Initialize】the first button cannot be created");
        return FALSE;
    }
    // The buttons start with an empty rectangle and get their place from LayoutButtons below.
    // Existing ones are kept, so a repeated call only refreshes the copied values.
    if (!m_btnSecond.m_hWnd
        && !m_btnSecond.Create(horizontal ? "→" : "↓", WS_CHILD | WS_VISIBLE, none, this, kSecondButtonId)) {
        theLog.Printf("【CODSpinCtrl::Initialize】the second button cannot be created");
        return FALSE;
    }
    LayoutButtons();
    return TRUE;
}

BOOL CODSpinCtrl::OnDeltaPos(NMHDR* hdr, LRESULT* result)
{
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(hdr);
    *result = 0;
    if (!m_bActive)
        return FALSE;
    // The step is cut to the range: with 0 to 10, position 9 and delta 5 give 14, which becomes 10
    // and counts as a change. From 10, delta 1 gives 10 again and is refused.
    int next = nm->iPos + nm->iDelta;
    if (next > m_nMax)
        next = m_nMax;
    else if (next < m_nMin)
        next = m_nMin;
    if (next == m_nPos) {
        *result = 1; // nothing would change: the step is refused before the parent sees it
        return TRUE;
    }
    if (nm->iDelta)
        m_bChanging = 1;
    if (next > m_nMin && next < m_nMax) {
        m_nEndState = ODSPIN_BETWEEN;
    } else {
        m_nEndState = m_nMin == m_nMax ? ODSPIN_MIN_IS_MAX : (next == m_nMax ? ODSPIN_AT_MAX : ODSPIN_AT_MIN);
        m_bChanging = 0;
    }
    m_nPos = next;
    Invalidate(FALSE);
    // FALSE lets the reflected notification go on to the parent.
    return FALSE;
}

void CODSpinCtrl::OnLButtonDown(UINT, CPoint)
{
    m_rcPressed = RECT {};
    Default();
}

void CODSpinCtrl::OnLButtonUp(UINT, CPoint)
{
    Invalidate(TRUE);
    UpdateWindow();
    Default();
}

BOOL CODSpinCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CODSpinCtrl::OnDestroy()
{
    EmptyHandler();
    CSpinButtonCtrl::OnDestroy();
}

// The buttons draw the arrows; the control itself only validates.
void CODSpinCtrl::OnPaint()
{
    // The BeginPaint and EndPaint pair empties the update region; without it WM_PAINT would keep
    // coming.
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
}

void CODSpinCtrl::OnMove(int, int)
{
    Default();
    LayoutButtons();
}

void CODSpinCtrl::OnSize(UINT, int, int)
{
    Default();
    LayoutButtons();
}

void CODSpinCtrl::LayoutButtons()
{
    // An odd pixel goes to the second button: a height of 25 splits into 12 and 13. Size and move
    // messages can come before Initialize, hence the window checks.
    RECT rc;
    GetClientRect(&rc);
    RECT first = rc, second = rc;
    if (GetStyle() & UDS_HORZ)
        first.right = second.left = (rc.left + rc.right) / 2;
    else
        first.bottom = second.top = (rc.top + rc.bottom) / 2;
    if (m_btnFirst.m_hWnd)
        m_btnFirst.MoveWindow(&first);
    if (m_btnSecond.m_hWnd)
        m_btnSecond.MoveWindow(&second);
}

// The button's click becomes a press and release of the control under the cursor, so the
// control's own handling steps the position.
void CODSpinCtrl::OnButtonClicked()
{
    // Mouse messages carry client coordinates, so the screen position is converted first. Each
    // button covers one half, so the point also tells the control which arrow is meant.
    POINT pt {};
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(WM_LBUTTONUP, 0, at);
}
