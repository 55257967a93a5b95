/*
 * Lays rows of text items out in a rectangle and slides them, wrapping by drawing a second copy
 * one cycle away. Draw with a context measures the rows, then goes through DrawRows and DrawRow to
 * DrawSegment; StepOnce takes the same path without a context to invalidate the places the text
 * leaves and takes. That path relies on the rectangle and measures of the last real drawing, so
 * before the first one a step invalidates nothing. Run picks the owner's timer or a thread, and a
 * recursive lock guards the rows across the nested calls.
 */
#include "odctrl/ODTxtMov.h"

#include "host/gdi/text.h"
#include "host/sys/event.h"
#include "host/sys/wait.h"
#include "odctrl/ODCtrl.h"
#include "platform/LogFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

constexpr COLORREF kNone = static_cast<COLORREF>(-1);
const char* const kSection = "ODTxtMov";
// In the order of the enum from kNormal to kVisited, because LoadTheme uses one index for the key
// and for s_crTheme.
const char* const kKeys[CODTxtMov::kColours]
    = { "TxtMovNormalColor", "TxtMovFocusColor", "TxtMovLinkerColor", "TxtMovLinkerFocusColor", "TxtMovVisitedColor" };

// The object whose movement thread is the calling thread.
thread_local const CODTxtMov* t_pMoving = nullptr;

// Cuts toward zero, so 0.75 and -0.75 both give 0. The offsets keep their fraction: at a speed of
// 0.25 a row moves one pixel every fourth step.
int Trunc(float f) { return static_cast<int>(f); }

} // namespace

COLORREF CODTxtMov::s_crTheme[kColours]
    = { RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0), RGB(128, 0, 128) };

void CODTxtMov::LoadTheme()
{
    for (int i = 0; i < kColours; ++i)
        s_crTheme[i] = ODGetColor(kSection, kKeys[i], s_crTheme[i]);
}

CODTxtMov::CODTxtMov()
    : m_bOverridden {}
    , m_lf(ODDefaultLogFont(-14))
    , m_nDefaultRowGap(0)
    , m_nDefaultRowAlign(0)
    , m_nVertAlign(0)
    , m_nVertGap(0)
    , m_fVertSpeed(0.0f)
    , m_nStepPeriod(25)
    , m_pOwner(nullptr)
    , m_bOwnerTimer(TRUE)
    , m_bInvalidateMode(TRUE)
    , m_nTimerId(0)
    , m_nHotRow(-1)
    , m_nHotItem(-1)
    , m_bMouseInside(FALSE)
    , m_ptMouse {}
    , m_bRunning(FALSE)
    , m_rcLast {}
    , m_nTotalHeight(0)
    , m_fVertOffset(0.0f)
    , m_hWake(CreateEvent(nullptr, TRUE, FALSE, nullptr))
    , m_bStop(false)
{
    std::memcpy(m_crColour, s_crTheme, sizeof m_crColour);
}

CODTxtMov::~CODTxtMov()
{
    // The thread waits on m_hWake, so it has to be joined before the handle is closed.
    StopThread();
    if (m_hWake)
        CloseHandle(m_hWake);
}

void CODTxtMov::ApplyTheme()
{
    for (int i = 0; i < kColours; ++i)
        if (!m_bOverridden[i])
            m_crColour[i] = s_crTheme[i];
}

// Keeps ApplyTheme off this colour. Even -1 counts as set: at kNormal, plain items without a
// colour of their own then keep the text colour the context already has.
void CODTxtMov::SetColor(int index, COLORREF colour)
{
    if (index < 0 || index >= kColours)
        return;
    m_crColour[index] = colour;
    m_bOverridden[index] = TRUE;
}

COLORREF CODTxtMov::GetColor(int index) const { return index >= 0 && index < kColours ? m_crColour[index] : kNone; }

void CODTxtMov::SetDefaultRow(int topGap, int alignment)
{
    m_nDefaultRowGap = topGap;
    m_nDefaultRowAlign = alignment;
}

void CODTxtMov::SetVertical(int alignment, int gap, float speed)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_nVertAlign = alignment;
    m_nVertGap = gap;
    m_fVertSpeed = speed;
}

// ---- content

void CODTxtMov::SetText(const CString& text)
{
    // Held across both calls, so a drawing on another thread cannot see the rows between Clear and
    // ParseText; both lock again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    Clear();
    ParseText(text);
}

void CODTxtMov::Clear()
{
    // Offsets and measures stay by row index: a new text continues where its rows were.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_vRows.clear();
}

// Appends to the rows already there. "a\n\nb" gives "a", " " and "b"; "a\n" gives "a" and a last
// row with an empty text, since the space is for lines closed by a newline. An empty text still
// adds one row.
void CODTxtMov::ParseText(const CString& text)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    int from = 0;
    for (;;) {
        const int at = text.Find('\n', from);
        CString piece = at < 0 ? text.Mid(from) : text.Mid(from, at - from);
        if (at >= 0 && piece.IsEmpty())
            piece = " ";
        const int row = AddRow(m_nDefaultRowGap, m_nDefaultRowAlign, 0.0f, 0);
        AddItem(row, piece, CString(), CString(), 0);
        if (at < 0)
            break;
        from = at + 1;
    }
}

int CODTxtMov::AddRow(int topGap, int alignment, float speed, int wrapGap)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    TxtMovRow row;
    row.nTopGap = topGap;
    row.nAlign = alignment;
    row.fSpeed = speed;
    row.nWrapGap = wrapGap;
    m_vRows.push_back(std::move(row));
    const size_t n = m_vRows.size();
    // The arrays only grow: three rows, then Clear and two rows leave them three long. They are
    // thus at least as long as m_vRows, which StepOnce and DrawSegment count on when they index
    // them unchecked.
    if (m_vRowOffsets.size() < n)
        m_vRowOffsets.resize(n, 0.0f);
    if (m_vRowWidths.size() < n)
        m_vRowWidths.resize(n, 0);
    if (m_vRowHeights.size() < n)
        m_vRowHeights.resize(n, 0);
    return static_cast<int>(n) - 1;
}

void CODTxtMov::AddItem(int row, const CString& text, const CString& link, const CString& tip, int spacing,
    COLORREF normal, COLORREF hot, COLORREF visited, LOGFONT* font)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return;
    TxtMovItem item;
    item.strText = text;
    item.strLink = link;
    item.strTip = tip;
    item.nSpacing = spacing;
    item.crNormal = normal;
    item.crHot = hot;
    item.crVisited = visited;
    item.pFont = font;
    item.nFlags = link.IsEmpty() ? TxtMovItem::kPlain : TxtMovItem::kLink;
    m_vRows[static_cast<size_t>(row)].vItems.push_back(item);
}

namespace {

// Everything of an item but its flags.
void CopyItem(TxtMovItem& to, const TxtMovItem& from)
{
    to.strText = from.strText;
    to.strLink = from.strLink;
    to.strTip = from.strTip;
    to.crNormal = from.crNormal;
    to.crHot = from.crHot;
    to.crVisited = from.crVisited;
    to.pFont = from.pFont;
    to.nSpacing = from.nSpacing;
}

} // namespace

void CODTxtMov::SetItem(int row, int item, const TxtMovItem& from)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return;
    auto& items = m_vRows[static_cast<size_t>(row)].vItems;
    if (item < 0 || item >= static_cast<int>(items.size()))
        return;
    TxtMovItem& to = items[static_cast<size_t>(item)];
    CopyItem(to, from);
    // New flags also drop kHot and kVisited, so a replaced link counts as unvisited. Nothing is
    // invalidated here, and the row keeps its old width until the next drawing measures it.
    to.nFlags = from.strLink.IsEmpty() ? TxtMovItem::kPlain : TxtMovItem::kLink;
}

void CODTxtMov::GetItem(int row, int item, TxtMovItem& to)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return;
    const auto& items = m_vRows[static_cast<size_t>(row)].vItems;
    if (item < 0 || item >= static_cast<int>(items.size()))
        return;
    CopyItem(to, items[static_cast<size_t>(item)]);
}

void CODTxtMov::SetRowSpeed(int row, float speed, int wrapGap)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return;
    m_vRows[static_cast<size_t>(row)].fSpeed = speed;
    m_vRows[static_cast<size_t>(row)].nWrapGap = wrapGap;
}

int CODTxtMov::GetRowCount()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return static_cast<int>(m_vRows.size());
}

int CODTxtMov::GetItemCount(int row)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return row >= 0 && row < static_cast<int>(m_vRows.size())
        ? static_cast<int>(m_vRows[static_cast<size_t>(row)].vItems.size())
        : 0;
}

float CODTxtMov::GetRowOffset(int row)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return row >= 0 && row < static_cast<int>(m_vRowOffsets.size()) ? m_vRowOffsets[static_cast<size_t>(row)] : 0.0f;
}

float CODTxtMov::GetVerticalOffset()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_fVertOffset;
}

int CODTxtMov::GetRowWidth(int row)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return row >= 0 && row < static_cast<int>(m_vRowWidths.size()) ? m_vRowWidths[static_cast<size_t>(row)] : 0;
}

POINT CODTxtMov::GetHotPosition()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return POINT { m_nHotRow, m_nHotItem };
}

// ---- mouse

void CODTxtMov::SetMouse(BOOL inside, const POINT* point)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_nHotRow = m_nHotItem = -1;
        if (point)
            m_ptMouse = *point;
        m_bMouseInside = inside;
        if (OwnerIsWindow())
            ::InvalidateRect(m_pOwner->m_hWnd, nullptr, TRUE);
    }
    // Called after the lock is released: it may wait while the owner's thread paints, and that
    // paint needs the lock in Draw.
    Update();
}

BOOL CODTxtMov::GetHotText(CString& out, int which)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Clear leaves the hot position as it was, so the indexes may lie past the present rows. On
    // FALSE the output is untouched.
    if (!m_bMouseInside || m_nHotRow < 0 || m_nHotRow >= static_cast<int>(m_vRows.size()))
        return FALSE;
    const auto& items = m_vRows[static_cast<size_t>(m_nHotRow)].vItems;
    if (m_nHotItem < 0 || m_nHotItem >= static_cast<int>(items.size()))
        return FALSE;
    const TxtMovItem& item = items[static_cast<size_t>(m_nHotItem)];
    out = which == 1 ? item.strLink : which == 2 ? item.strTip : item.strText;
    return TRUE;
}

void CODTxtMov::MarkHotVisited()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_bMouseInside || m_nHotRow < 0 || m_nHotRow >= static_cast<int>(m_vRows.size()))
        return;
    auto& items = m_vRows[static_cast<size_t>(m_nHotRow)].vItems;
    if (m_nHotItem < 0 || m_nHotItem >= static_cast<int>(items.size()))
        return;
    TxtMovItem& item = items[static_cast<size_t>(m_nHotItem)];
    // The assignment also drops kLink and kHot. Without kPlain the item stays underlined, and a
    // second call finds no kLink and does nothing.
    if (item.nFlags & TxtMovItem::kLink)
        item.nFlags = TxtMovItem::kVisited;
}

// ---- drawing

LOGFONT CODTxtMov::ItemFont(const TxtMovItem& item) const
{
    LOGFONT lf = item.pFont ? *item.pFont : m_lf;
    lf.lfUnderline = (item.nFlags & TxtMovItem::kPlain) ? 0 : 1;
    return lf;
}

// The visited colour is applied last and so beats the hot one. With no colours of its own, a
// visited link under the mouse first gets m_crColour[kLinkFocus], then m_crColour[kVisited] unless
// that is -1.
COLORREF CODTxtMov::ItemColour(const TxtMovItem& item) const
{
    const bool plain = (item.nFlags & TxtMovItem::kPlain) != 0;
    COLORREF c;
    if (item.nFlags & TxtMovItem::kHot)
        c = item.crHot != kNone ? item.crHot : m_crColour[plain ? kFocus : kLinkFocus];
    else
        c = item.crNormal != kNone ? item.crNormal : m_crColour[plain ? kNormal : kLink];
    if (item.nFlags & TxtMovItem::kVisited) {
        const COLORREF v = item.crVisited != kNone ? item.crVisited : m_crColour[kVisited];
        if (v != kNone)
            c = v;
    }
    return c;
}

// Expects the lock to be held. Items 30 and 50 wide with spacings 0 and 10 make a row 90 wide. A
// row's top gap counts toward the total height even if the row has no items.
void CODTxtMov::Measure(CDC* dc)
{
    m_nTotalHeight = 0;
    const size_t n = m_vRows.size();
    m_vRowWidths.resize(std::max(m_vRowWidths.size(), n), 0);
    m_vRowHeights.resize(std::max(m_vRowHeights.size(), n), 0);
    for (size_t r = 0; r < n; ++r) {
        int width = 0, height = 0;
        for (const TxtMovItem& item : m_vRows[r].vItems) {
            width += item.nSpacing;
            const LOGFONT lf = ItemFont(item);
            HFONT font = CreateFontIndirect(&lf);
            HGDIOBJ old = dc->SelectObject(static_cast<HGDIOBJ>(font));
            const CSize size = dc->GetTextExtent(item.strText);
            dc->SelectObject(old);
            DeleteObject(font);
            height = std::max(height, static_cast<int>(size.cy));
            width += size.cx;
        }
        m_vRowWidths[r] = width;
        m_vRowHeights[r] = height;
        m_nTotalHeight += m_vRows[r].nTopGap + height;
    }
}

void CODTxtMov::Draw(CDC* dc, const RECT* rect)
{
    if (!rect)
        return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const RECT rc = *rect;
    int oldMode = 0;
    if (dc) {
        m_rcLast = rc;
        // The item under the mouse is found again by this drawing.
        m_nHotRow = m_nHotItem = -1;
        Measure(dc);
        oldMode = dc->SetBkMode(TRANSPARENT);
    }
    // The distance between two copies. A block 40 high in a rectangle of 100 with a gap of 10 has
    // a cycle of 110: at offset 110 the second copy stands where the first began, and from 111 on
    // the offset goes back to 0.
    const int cycle = std::max(m_nTotalHeight, static_cast<int>(rc.bottom - rc.top)) + m_nVertGap;
    if (cycle < std::abs(Trunc(m_fVertOffset)))
        m_fVertOffset = 0.0f;
    const int y = rc.top + Trunc(m_fVertOffset);
    DrawRows(dc, rc, y);
    // The copy follows on the side the text comes from: with a cycle of 110, offset 30 draws at 30
    // and -80, offset -30 at -30 and 80.
    DrawRows(dc, rc, m_fVertOffset > 0.0f ? y - cycle : y + cycle);
    if (dc)
        dc->SetBkMode(oldMode);
}

// Both copies get the same alignment shift, so their distance stays the cycle. A block 40 high in
// 100 moves down by 30 when centred and by 60 at the bottom.
void CODTxtMov::DrawRows(CDC* dc, const RECT& rc, int y)
{
    const int height = rc.bottom - rc.top;
    if (m_nVertAlign == 1)
        y += (height - m_nTotalHeight) / 2;
    else if (m_nVertAlign == 2)
        y += height - m_nTotalHeight;
    if (y + m_nTotalHeight < rc.top || y > rc.bottom || m_vRows.empty())
        return;
    for (size_t r = 0; r < m_vRows.size(); ++r) {
        y += m_vRows[r].nTopGap;
        const int rowHeight = r < m_vRowHeights.size() ? m_vRowHeights[r] : 0;
        if (y + rowHeight > rc.top && y < rc.bottom)
            DrawRow(dc, rc, static_cast<int>(r), y);
        y += rowHeight;
    }
}

void CODTxtMov::DrawRow(CDC* dc, const RECT& rc, int row, int y)
{
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return;
    const size_t r = static_cast<size_t>(row);
    const int width = r < m_vRowWidths.size() ? m_vRowWidths[r] : 0;
    const int cycle = std::max(width, static_cast<int>(rc.right - rc.left)) + m_vRows[r].nWrapGap;
    float& offset = m_vRowOffsets[r];
    if (cycle < std::abs(Trunc(offset)))
        offset = 0.0f;
    const int x = rc.left + Trunc(offset);
    // A row 300 wide in a rectangle of 200 with a wrap gap of 20 has a cycle of 320: at offset
    // -150 it covers -150 to 150, and the copy enters at 170.
    DrawSegment(dc, rc, row, x, y);
    DrawSegment(dc, rc, row, offset > 0.0f ? x - cycle : x + cycle, y);
}

void CODTxtMov::DrawSegment(CDC* dc, const RECT& rc, int row, int x, int y)
{
    TxtMovRow& data = m_vRows[static_cast<size_t>(row)];
    const int width = m_vRowWidths[static_cast<size_t>(row)];
    const int height = m_vRowHeights[static_cast<size_t>(row)];
    const int rectWidth = rc.right - rc.left;
    if (data.nAlign == 1)
        x += (rectWidth - width) / 2;
    else if (data.nAlign == 2)
        x += rectWidth - width;
    if (x + width < rc.left || x > rc.right)
        return;
    if (!dc) {
        const RECT where { x, y, x + width, y + height };
        Invalidate(&where, FALSE);
        return;
    }
    for (size_t i = 0; i < data.vItems.size(); ++i) {
        TxtMovItem& item = data.vItems[i];
        x += item.nSpacing;
        if (x >= rc.right)
            break;
        const LOGFONT lf = ItemFont(item);
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ oldFont = dc->SelectObject(static_cast<HGDIOBJ>(font));
        const CSize size = dc->GetTextExtent(item.strText);
        RECT where { x, y, x + size.cx, y + size.cy };
        // One paint can draw several copies of an item. The flag is set or cleared for each copy
        // just before its colour is chosen, so a copy away from the mouse is not drawn hot, while
        // m_nHotRow and m_nHotItem keep the hit whichever copy comes last.
        if (m_bMouseInside && PtInRect(&where, m_ptMouse)) {
            item.nFlags |= TxtMovItem::kHot;
            m_nHotRow = row;
            m_nHotItem = static_cast<int>(i);
        } else {
            item.nFlags &= ~TxtMovItem::kHot;
        }
        const COLORREF colour = ItemColour(item);
        const COLORREF oldColour = colour != kNone ? dc->SetTextColor(colour) : kNone;
        dc->DrawText(item.strText, &where, DT_SINGLELINE | DT_NOCLIP);
        if (colour != kNone)
            dc->SetTextColor(oldColour);
        dc->SelectObject(oldFont);
        DeleteObject(font);
        x += size.cx;
    }
}

// ---- repainting

bool CODTxtMov::OwnerIsWindow() const { return m_pOwner && ::IsWindow(m_pOwner->m_hWnd); }

bool CODTxtMov::OwnerTimer() const { return m_bOwnerTimer && OwnerIsWindow(); }

void CODTxtMov::Invalidate(const RECT* rect, BOOL erase)
{
    if (OwnerIsWindow() && m_bInvalidateMode)
        ::InvalidateRect(m_pOwner->m_hWnd, rect, erase);
}

void CODTxtMov::Update()
{
    HWND owner = nullptr;
    BOOL invalidateMode = TRUE;
    {
        // Window and mode are copied out so that this lock is not held below: UpdateWindow and
        // SendMessage return after the owner has handled the paint.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (!OwnerIsWindow())
            return;
        owner = m_pOwner->m_hWnd;
        invalidateMode = m_bInvalidateMode;
    }
    // The movement thread never waits for the owner's thread: its invalidations are queued and
    // its frame repaint posted, so a stop that joins it cannot deadlock.
    if (t_pMoving == this) {
        if (!invalidateMode)
            ::PostMessage(owner, WM_NCPAINT, 0, 0);
        return;
    }
    if (invalidateMode)
        ::UpdateWindow(owner);
    else
        ::SendMessage(owner, WM_NCPAINT, 0, 0);
}

// ---- movement

void CODTxtMov::SetOwner(CWnd* owner, UINT timerId, BOOL invalidateMode)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_pOwner = owner;
    m_nTimerId = timerId;
    m_bInvalidateMode = invalidateMode;
}

void CODTxtMov::StepOnce()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Marks the old place, and the second call the new one: a left-aligned row 90 wide at 10
        // with a speed of 2 marks 10 to 100, then 12 to 102.
        if (m_bInvalidateMode)
            Draw(nullptr, &m_rcLast);
        for (size_t r = 0; r < m_vRows.size(); ++r)
            m_vRowOffsets[r] += m_vRows[r].fSpeed;
        m_fVertOffset += m_fVertSpeed;
        if (m_bInvalidateMode)
            Draw(nullptr, &m_rcLast);
    }
    Update();
}

int CODTxtMov::Step()
{
    // Any other thread takes a single step, even the movement thread of another object, since
    // t_pMoving is compared with this.
    if (t_pMoving != this) {
        StepOnce();
        return 0;
    }
    for (;;) {
        // A timeout means it is time to step; StopThread's event ends the wait early. The period
        // is read each round, so SetStepPeriod works while running. The lower bound of 1 keeps 0
        // from spinning and -1 from becoming INFINITE.
        WaitForSingleObject(m_hWake, static_cast<DWORD>(std::max(m_nStepPeriod.load(), 1)));
        if (m_bStop.load())
            return 0;
        StepOnce();
    }
}

void CODTxtMov::ThreadBody()
{
    // Set before Step, which loops only when it finds this object here; Update looks at it too, to
    // post rather than wait.
    t_pMoving = this;
    Step();
    t_pMoving = nullptr;
}

BOOL CODTxtMov::Run(BOOL start)
{
    if (start) {
        if (OwnerTimer()) {
            m_pOwner->SetTimer(m_nTimerId, static_cast<UINT>(std::max(m_nStepPeriod.load(), 1)), nullptr);
            return TRUE;
        }
        if (m_thread.joinable() || !m_hWake)
            return FALSE;
        // The last stop left both the flag and the manual-reset event set; without this a new
        // thread would end at its first wait.
        m_bStop.store(false);
        ResetEvent(m_hWake);
        try {
            m_thread = std::thread(&CODTxtMov::ThreadBody, this);
        } catch (const std::system_error&) {
            theLog.Printf("【CODTxtMov::Run】the movement thread could not be started");
            return FALSE;
        }
        return TRUE;
    }
    // A thread started while there was no owner window must still be joined, even if there is a
    // window by now.
    if (OwnerTimer() && !m_thread.joinable()) {
        m_pOwner->KillTimer(m_nTimerId);
        return TRUE;
    }
    if (!m_thread.joinable())
        return FALSE;
    StopThread();
    return TRUE;
}

void CODTxtMov::StopThread()
{
    if (!m_thread.joinable())
        return;
    // The flag is set before the event, so the woken thread finds it at once. Do not call this
    // with m_lock held: the thread may be waiting for that lock in StepOnce, and the join would
    // never return.
    m_bStop.store(true);
    SetEvent(m_hWake);
    m_thread.join();
}

// Remembers the outcome, not the wish: a failed start leaves m_bRunning FALSE, a failed stop
// leaves it TRUE, and asking for the present state does nothing.
void CODTxtMov::SetRunning(BOOL run)
{
    if (run && !m_bRunning)
        m_bRunning = Run(TRUE);
    else if (!run && m_bRunning)
        m_bRunning = !Run(FALSE);
}
