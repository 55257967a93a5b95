/*
 * Shows a player's items as a bar inside the client's frame and plays a short effect in a popup
 * window. Game records come in through OnGameRecord and replace or adjust the item list; clicks,
 * points and the greeting go out through Fire to the one advised sink. Both windows share
 * WindowProc, which finds its object in the window's user data. InstallItemServer has to run
 * before a server is created, since each copies the pictures at its start, and Attach has to
 * succeed before Place can show the bar. Point totals change only through SetAccount; records
 * merely lead to events that carry differences.
 */
#include "host/com/itemserver.h"

#include "host/base/hostlog.h"
#include "host/com/builtin.h"
#include "host/com/dispatch.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/font.h"
#include "host/gdi/text.h"
#include "host/user/controls.h"
#include "host/user/icon.h"
#include "host/user/input.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/timer.h"
#include "host/user/window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

const CLSID CLSID_ItemServer = host::MakeGuid("{7D1425D4-E2FC-4A52-BDA9-B9DCAC5EF574}");
const IID IID_IItemServer = host::MakeGuid("{86922E03-9D70-4574-8A00-9C0F80CA469E}");
const IID IID_IItemServer2 = host::MakeGuid("{A0CF19C0-6087-4E28-B328-99FCD4295ACA}");
const IID DIID_IItemServerEvents = host::MakeGuid("{EC9C5907-ADF1-4446-8C7B-AD74C5412808}");

namespace host {

namespace {

const char kBarClass[] = "TavkItemBarWnd";
const char kEffectClass[] = "TavkItemEffectWnd";
// A private message the bar posts to itself, so that the greeting goes out from the message loop
// and not from within the client's call.
const UINT WM_BAR_HELLO = WM_APP + 1;
const UINT_PTR kEffectTimer = 1;
const UINT kEffectMs = 1500;
// Pixels of this colour in the strip are left out when a cell is drawn.
const COLORREF kKey = RGB(255, 0, 255);
const COLORREF kPanel = RGB(34, 22, 16);
const COLORREF kText = RGB(230, 210, 160);
const COLORREF kActive = RGB(255, 210, 80);
// Pixels between two cells; half of it stands before the first.
const int kGap = 4;

// The bar's records (see the header).
enum : DWORD { REC_HELLO = 0xB0C0, REC_ITEMS = 0xB0C1, REC_USED = 0xB0C2, BAR_VERSION = 1 };
// Five LONGs of 4 bytes and the name's 16 make up the 36.
const size_t kItemBytes = 36;
const size_t kNameBytes = 16;
const size_t kMaxItems = 8;

// A static inside a function is built on first use, so the lock is there however early in the
// program's start it is asked for.
std::mutex& PicturesLock()
{
    static std::mutex s_lock;
    return s_lock;
}
// The caller must hold PicturesLock while it reads or writes the result.
ItemBarPictures& Pictures()
{
    static ItemBarPictures s_pictures;
    return s_pictures;
}

// Copies the bytes because a record's fields need not be aligned for a LONG. The caller makes sure
// that four bytes are there.
LONG ReadLong(const BYTE* p)
{
    LONG v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Most fields come from the item list record. bEnabled and bActive do not: the client sets them
// through EnableItem and SetItemActive, and they are carried over when a new list arrives.
struct BarItem {
    LONG nId = 0;
    LONG nCount = 0;
    LONG nPrice = 0;
    LONG nCell = 0;
    bool bAims = false; // its use picks on the table: the cursor shows it
    bool bEnabled = false;
    bool bActive = false;
    std::string strName;
};

// One object stands behind all four interfaces, its own connection point included, so a reference
// to any of them keeps the whole bar alive through the one count.
class ItemBarServer final : public IItemServer,
                            public IItemServer2,
                            public IConnectionPointContainer,
                            public IConnectionPoint {
public:
    ItemBarServer()
    {
        // The copy is taken under the lock. A later InstallItemServer therefore affects servers
        // made after it and leaves this one as it is.
        std::lock_guard<std::mutex> guard(PicturesLock());
        m_pictures = Pictures();
    }
    ~ItemBarServer()
    {
        for (HWND* h : { &m_hBar, &m_hEffect })
            if (*h && IsWindow(*h)) {
                // The user data is cleared first because DestroyWindow sends messages while it
                // runs; WindowProc then hands them to DefWindowProc and does not reach into an
                // object being destroyed.
                SetWindowLong(*h, GWLP_USERDATA, 0);
                DestroyWindow(*h);
            }
        // m_hbmCurrent points to one of these two and must not be deleted on its own.
        for (HBITMAP b : m_ahbmStrip)
            if (b)
                DeleteObject(b);
        if (m_pSink)
            m_pSink->Release();
    }

    // IUnknown and IDispatch
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Each base class lies at its own address, hence the casts. IUnknown is answered through
        // the same base every time, as COM requires for comparing objects by identity.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IItemServer)
            *ppv = static_cast<IItemServer*>(this);
        else if (riid == IID_IItemServer2)
            *ppv = static_cast<IItemServer2*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IID_IConnectionPoint)
            *ppv = static_cast<IConnectionPoint*>(this);
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const LONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }

    // The main interface.
    HRESULT Attach(HWND hFrame, LONG, LONG, LONG, LONG, HWND) override
    {
        if (!IsWindow(hFrame))
            return E_INVALIDARG;
        m_hFrame = hFrame;
        // Each window is made once. A further call keeps those that exist and creates the one that
        // is missing.
        if (!m_hBar)
            m_hBar = CreateWindowEx(0, kBarClass, "", WS_CHILD, 0, 0, 0, 0, hFrame, nullptr, nullptr, nullptr);
        if (!m_hEffect)
            m_hEffect = CreateWindowEx(0, kEffectClass, "", WS_POPUP, 0, 0, 0, 0, hFrame, nullptr, nullptr, nullptr);
        if (!m_hBar || !m_hEffect) {
            HostLog("【ItemServer::Attach】the item bar's windows could not be made");
            return E_FAIL;
        }
        // Until the user data is set, WindowProc treats the window as unowned and gives its
        // messages, those of creation included, the default handling.
        SetWindowLong(m_hBar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLong(m_hEffect, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return S_OK;
    }
    HRESULT Place(LONG x, LONG y, LONG cx, LONG cy) override
    {
        if (!m_hBar || cx <= 0 || cy <= 0)
            return E_FAIL;
        // Kept in the frame's client coordinates, as MoveWindow takes them for a child window;
        // Draw cuts the same rectangle out of the frame's painting.
        m_rc = { x, y, x + cx, y + cy };
        MoveWindow(m_hBar, x, y, cx, cy, TRUE);
        ShowWindow(m_hBar, SW_SHOWNA);
        // The cell size depends on the height just set, so the strip is chosen again before the
        // bar is repainted.
        ChooseStrip();
        InvalidateRect(m_hBar, nullptr, FALSE);
        return S_OK;
    }
    // A record starts with its id and the length of its payload, 4 bytes each, and the payload
    // follows at offset 8. The length is read from the record itself, so the caller must pass a
    // complete one.
    HRESULT OnGameRecord(const BYTE* pRecord) override
    {
        if (!pRecord)
            return E_POINTER;
        const DWORD id = static_cast<DWORD>(ReadLong(pRecord));
        const size_t len = static_cast<DWORD>(ReadLong(pRecord + 4));
        const BYTE* p = pRecord + 8;
        if (id == REC_ITEMS)
            TakeItems(p, len);
        else if (id == REC_USED)
            TakeUse(p, len);
        return S_OK; // every other record is the table's
    }
    HRESULT SetGame(LONG, LPCSTR, LONG) override { return S_OK; }
    HRESULT Call11() override { return Redraw(); }
    // An unknown item is ignored and the call still succeeds. The state is lost if it is set
    // before the item is in the list, since there is no entry to keep it.
    HRESULT EnableItem(LONG nItem, LONG bEnabled) override
    {
        if (BarItem* i = Find(nItem))
            i->bEnabled = bEnabled != 0;
        return Redraw();
    }
    HRESULT Call13() override { return S_OK; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT PlayEffect(LONG nItem, HWND, LONG x, LONG y, LONG, LONG, LPCSTR pszText) override
    {
        ShowEffect(nItem, x, y, pszText ? pszText : "");
        return S_OK;
    }
    // These are totals, not differences. TakeItems measures the server's figures against them.
    HRESULT SetAccount(LONG, LONG nValue1, LONG nValue2, LONG) override
    {
        m_anAccount[0] = nValue1;
        m_anAccount[1] = nValue2;
        return Redraw();
    }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT SetItemActive(LONG nItem, LONG bActive) override
    {
        if (BarItem* i = Find(nItem))
            i->bActive = bActive != 0;
        return Redraw();
    }
    HRESULT Call19(LONG) override { return S_OK; }
    // Only property 5, the item's name, yields text; any other property or an unknown item gives
    // an empty string and S_OK. The name is cut to fit: with nSize 8 at most 7 bytes are copied
    // before the terminator.
    HRESULT GetItemText(LONG nProperty, LONG nItem, char* pszBuf, LONG nSize) override
    {
        if (!pszBuf || nSize <= 0)
            return E_INVALIDARG;
        pszBuf[0] = '\0';
        const BarItem* i = Find(nItem);
        if (nProperty == 5 && i) {
            const size_t n = std::min(i->strName.size(), static_cast<size_t>(nSize) - 1);
            std::memcpy(pszBuf, i->strName.data(), n);
            pszBuf[n] = '\0';
        }
        return S_OK;
    }
    HRESULT Reserved21() override { return E_NOTIMPL; }
    // Kind 2 is also what Usable asks for, so in any other kind the items are drawn as unusable
    // and do not react to clicks. The greeting needs the window and is left out if Attach has not
    // made it yet.
    HRESULT SetSeatKind(LONG nKind) override
    {
        m_nSeatKind = nKind;
        // A seated player's bar asks the game server for its items once the client has set it up.
        if (nKind == 2 && m_hBar)
            PostMessage(m_hBar, WM_BAR_HELLO, 0, 0);
        return Redraw();
    }

    // The second interface: the frame paints around the bar, which paints itself.
    HRESULT Draw(HDC hdc) override
    {
        // A hidden bar cuts nothing out, so the frame paints its background there.
        if (hdc && m_hBar && IsWindowVisible(m_hBar))
            ExcludeClipRect(hdc, m_rc.left, m_rc.top, m_rc.right, m_rc.bottom);
        return S_OK;
    }
    HRESULT ShowTip(LONG) override { return S_OK; }

    // The events' connection point.
    HRESULT EnumConnectionPoints(void**) override { return E_NOTIMPL; }
    // The result is this same object, so the reference handed out counts towards the bar and the
    // caller has to release it.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!(riid == DIID_IItemServerEvents))
            return CONNECT_E_NOCONNECTION;
        AddRef();
        *pp = this;
        return S_OK;
    }
    HRESULT GetConnectionInterface(IID* p) override
    {
        if (!p)
            return E_POINTER;
        *p = DIID_IItemServerEvents;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override
    {
        if (!pp)
            return E_POINTER;
        AddRef();
        *pp = this;
        return S_OK;
    }
    // Holds one sink at a time, which is why the cookie can be the constant 1 and a second Advise
    // is refused until Unadvise. Whether the sink offers the events interface is not asked here
    // but each time an event is fired.
    HRESULT Advise(IUnknown* pSink, DWORD* pCookie) override
    {
        if (!pSink || !pCookie || m_pSink)
            return CONNECT_E_CANNOTCONNECT;
        pSink->AddRef();
        m_pSink = pSink;
        *pCookie = 1;
        return S_OK;
    }
    HRESULT Unadvise(DWORD dwCookie) override
    {
        if (dwCookie != 1 || !m_pSink)
            return CONNECT_E_NOCONNECTION;
        // The member is cleared before the release, because that may run the sink's code, and a
        // call from there must find no sink.
        IUnknown* sink = m_pSink;
        m_pSink = nullptr;
        sink->Release();
        return S_OK;
    }
    HRESULT EnumConnections(void**) override { return E_NOTIMPL; }

    // The bar's and the effect's messages, one procedure for both.
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<ItemBarServer*>(GetWindowLong(hWnd, GWLP_USERDATA));
        // Covers messages that arrive before Attach has stored the object and after the user data
        // has been cleared.
        if (!self)
            return DefWindowProc(hWnd, msg, wParam, lParam);
        const bool bar = hWnd == self->m_hBar;
        switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC hdc = BeginPaint(hWnd, &ps)) {
                if (bar)
                    self->PaintBar(hdc);
                else
                    self->PaintEffect(hWnd, hdc);
                EndPaint(hWnd, &ps);
            }
            return 0;
        }
        // Both paint routines fill the whole client area, so a separate erase would only add
        // flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
            if (bar)
                self->Hover(self->HitItem(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_MOUSELEAVE:
            if (bar)
                self->Hover(-1);
            return 0;
        case WM_LBUTTONDOWN:
            if (bar)
                self->Use(self->HitItem(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_BAR_HELLO:
            self->SayHello();
            return 0;
        case WM_TIMER:
            // A window timer repeats until it is killed; the effect needs it once.
            if (!bar && wParam == kEffectTimer) {
                KillTimer(hWnd, kEffectTimer);
                ShowWindow(hWnd, SW_HIDE);
            }
            return 0;
        // The frame may destroy its windows before the client releases the bar. Forgetting the
        // handle here makes later calls and the destructor pass over the window.
        case WM_DESTROY:
            (bar ? self->m_hBar : self->m_hEffect) = nullptr;
            SetWindowLong(hWnd, GWLP_USERDATA, 0);
            return 0;
        default:
            return DefWindowProc(hWnd, msg, wParam, lParam);
        }
    }

private:
    HRESULT Redraw()
    {
        if (m_hBar)
            InvalidateRect(m_hBar, nullptr, FALSE);
        return S_OK;
    }

    // The pointer leads into m_vItems and is void once TakeItems replaces the list, so it is not
    // to be kept across calls.
    BarItem* Find(LONG nItem)
    {
        for (BarItem& i : m_vItems)
            if (i.nId == nItem)
                return &i;
        return nullptr;
    }

    // An event at the advised sink, its arguments in call order (the sink reads them reversed).
    void Fire(DISPID id, std::vector<VARIANT> args)
    {
        // Without a sink, or with one that does not know the events interface, the event is
        // dropped silently.
        if (!m_pSink)
            return;
        IDispatch* disp = nullptr;
        if (FAILED(m_pSink->QueryInterface(DIID_IItemServerEvents, reinterpret_cast<void**>(&disp))) || !disp)
            return;
        AddRef(); // an event may let the client release the bar
        // Invoke expects the last argument first: the points event (d1, d2, 0) arrives with 0 at
        // index 0 and d1 at index 2.
        std::reverse(args.begin(), args.end());
        DISPPARAMS params { args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0 };
        disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        // The bar's own release comes last because it may delete the object.
        disp->Release();
        Release();
    }
    static VARIANT Long(LONG v)
    {
        VARIANT r {};
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    }

    // Sends a record of 12 bytes: the id, a payload length of 4 and the version. The byte array is
    // a header on the stack over the local frame, so it lasts just as long as Fire runs; the sink
    // has to copy the bytes and must not free them.
    void SayHello()
    {
        DWORD frame[3] = { REC_HELLO, 4, BAR_VERSION };
        SAFEARRAY bytes {};
        bytes.cDims = 1;
        bytes.cbElements = 1;
        bytes.pvData = frame;
        bytes.rgsabound[0].cElements = sizeof frame;
        VARIANT v {};
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = &bytes;
        Fire(ITEMEVT_SEND, { v });
    }

    // The points become the server's: the client applies deltas.
    void ChangePoints(LONG nDelta1, LONG nDelta2)
    {
        // No event goes out when nothing changes. m_anAccount is left alone here: it follows when
        // the client reports its new totals through SetAccount.
        if (nDelta1 || nDelta2)
            Fire(ITEMEVT_ACCOUNT, { Long(nDelta1), Long(nDelta2), Long(0) });
    }

    // The payload holds the two point totals, the number of items at offset 8 and the entries from
    // offset 12. Two items need 12 + 2 * 36 = 84 bytes; a longer payload is accepted and its tail
    // ignored.
    void TakeItems(const BYTE* p, size_t len)
    {
        if (len < 12)
            return;
        const LONG n = ReadLong(p + 8);
        // The sign is tested before the cast, as a negative count would turn into a huge one. A
        // refused list leaves the items and points as they were.
        if (n < 0 || static_cast<size_t>(n) > kMaxItems || len < 12 + kItemBytes * static_cast<size_t>(n)) {
            HostLog("【ItemServer::OnGameRecord】an item list of %u bytes refused", static_cast<unsigned>(len));
            return;
        }
        std::vector<BarItem> items;
        for (LONG k = 0; k < n; ++k) {
            const BYTE* e = p + 12 + kItemBytes * static_cast<size_t>(k);
            BarItem i;
            i.nId = ReadLong(e);
            i.nCount = ReadLong(e + 4);
            i.nPrice = ReadLong(e + 8);
            i.nCell = ReadLong(e + 12);
            i.bAims = ReadLong(e + 16) != 0;
            const char* name = reinterpret_cast<const char*>(e + 20);
            // A name that fills all 16 bytes has no terminator, so the length is bounded by the
            // field.
            i.strName.assign(name, strnlen(name, kNameBytes));
            // An item already in the bar keeps the state the client gave it; a new one starts
            // disabled and inactive.
            if (const BarItem* old = Find(i.nId)) {
                i.bEnabled = old->bEnabled;
                i.bActive = old->bActive;
            }
            items.push_back(i);
        }
        m_vItems = std::move(items);
        // The record carries totals while the event carries differences: with 100 known and 70
        // received, the client is told -30.
        ChangePoints(ReadLong(p) - m_anAccount[0], ReadLong(p + 4) - m_anAccount[1]);
        Redraw();
    }

    // The payload is the item's id, the count it has left and two point differences. The count
    // replaces the old one and is not subtracted from it. The points are reported even when the
    // item is not in the bar.
    void TakeUse(const BYTE* p, size_t len)
    {
        if (len < 16)
            return;
        if (BarItem* i = Find(ReadLong(p)))
            i->nCount = std::max<LONG>(0, ReadLong(p + 4));
        ChangePoints(ReadLong(p + 8), ReadLong(p + 12));
        Redraw();
    }

    // The strip whose cells fit the bar: the large one when it fits, else the small one.
    void ChooseStrip()
    {
        const int height = static_cast<int>(m_rc.bottom - m_rc.top);
        m_hbmCurrent = nullptr;
        for (int k = 0; k < 2; ++k) {
            const std::string& path = k == 0 ? m_pictures.strLarge : m_pictures.strSmall;
            // A strip is loaded once and kept for later sizes; one that failed to load is tried
            // again at the next Place.
            if (!m_ahbmStrip[k] && !path.empty())
                m_ahbmStrip[k]
                    = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
            BITMAP bm {};
            // A strip has two rows of square cells, so a cell is half the picture's height: a
            // strip 80 high has cells of 40 and needs a bar at least 40 high.
            if (m_ahbmStrip[k] && GetObject(m_ahbmStrip[k], sizeof bm, &bm) && bm.bmHeight / 2 <= height) {
                m_hbmCurrent = m_ahbmStrip[k];
                m_nCell = bm.bmHeight / 2;
                return;
            }
        }
        if (!m_ahbmStrip[0] && !m_ahbmStrip[1])
            HostLog("【ItemServer::Place】the item bar's pictures (%s, %s) could not be read",
                m_pictures.strLarge.c_str(), m_pictures.strSmall.c_str());
        // Without a fitting strip the cells still get a size, so that counts, frames and clicks
        // have their places: 24 high gives 20. A very low bar gives at least 1.
        m_nCell = std::max(1, height - 4);
    }

    // Painting and hit testing both go through here and so agree. With cells of 20 in a bar 24
    // high, cell 1 starts at x = 2 + 24 = 26 and y = 2. k may equal the number of items, which
    // gives the place after the last cell.
    RECT CellRect(size_t k) const
    {
        const int h = static_cast<int>(m_rc.bottom - m_rc.top);
        const int x = kGap / 2 + static_cast<int>(k) * (m_nCell + kGap), y = (h - m_nCell) / 2;
        return { x, y, x + m_nCell, y + m_nCell };
    }
    // The right and bottom edges do not belong to a cell, and the gaps between cells give -1.
    int HitItem(int x, int y) const
    {
        for (size_t k = 0; k < m_vItems.size(); ++k) {
            const RECT rc = CellRect(k);
            if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
                return static_cast<int>(k);
        }
        return -1;
    }
    bool Usable(const BarItem& i) const { return m_nSeatKind == 2 && i.bEnabled && i.nCount > 0; }

    void Hover(int k)
    {
        // Mouse moves within one cell end here, so they cause no repaint.
        if (k == m_nHot)
            return;
        m_nHot = k;
        if (k >= 0) {
            // Windows reports the mouse leaving only on request and once for each request, so it
            // is asked for again whenever an item becomes hot.
            TRACKMOUSEEVENT t { sizeof t, TME_LEAVE, m_hBar, 0 };
            TrackMouseEvent(&t);
        }
        Redraw();
    }

    // Tells the client which item was clicked and changes nothing itself; the count drops when the
    // game's REC_USED record arrives. The index may be -1 from HitItem, which the first test
    // catches.
    void Use(int k)
    {
        if (k < 0 || static_cast<size_t>(k) >= m_vItems.size() || !Usable(m_vItems[static_cast<size_t>(k)]))
            return;
        const BarItem& i = m_vItems[static_cast<size_t>(k)];
        VARIANT value {};
        value.vt = VT_R8;
        value.dblVal = 0;
        VARIANT cursor {};
        cursor.vt = VT_BYREF;
        // A cursor loaded from the system is shared and needs no destroying. An item that does not
        // aim passes null.
        cursor.byref = i.bAims ? static_cast<void*>(LoadCursor(nullptr, IDC_CROSS)) : nullptr;
        Fire(ITEMEVT_USE, { Long(i.nId), value, Long(i.bAims ? 3 : 1), Long(1), Long(0), cursor });
    }

    void DrawCell(HDC hdc, HDC strip, int x, int y, const BarItem& i, bool bUsable) const
    {
        if (!strip)
            return;
        // The column is the item's nCell, the row its state: with cells of 40, nCell 3 is taken
        // from x = 120, at y = 0 when usable and y = 40 when not.
        TransparentBlt(
            hdc, x, y, m_nCell, m_nCell, strip, i.nCell * m_nCell, bUsable ? 0 : m_nCell, m_nCell, m_nCell, kKey);
    }

    void PaintBar(HDC hdc)
    {
        RECT rc {};
        GetClientRect(m_hBar, &rc);
        HBRUSH panel = CreateSolidBrush(kPanel);
        FillRect(hdc, &rc, panel);
        DeleteObject(panel);
        // Without a strip the DC stays null and DrawCell draws nothing, while the counts and
        // frames still appear.
        HDC strip = m_hbmCurrent ? CreateCompatibleDC(hdc) : nullptr;
        HGDIOBJ old = strip ? SelectObject(strip, m_hbmCurrent) : nullptr;
        HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
        HGDIOBJ oldFont = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);
        for (size_t k = 0; k < m_vItems.size(); ++k) {
            const BarItem& i = m_vItems[k];
            const RECT cell = CellRect(k);
            DrawCell(hdc, strip, cell.left, cell.top, i, Usable(i));
            if (i.bActive) {
                HBRUSH gold = CreateSolidBrush(kActive);
                // The frame lies one pixel outside the cell, within the gap, and so covers none of
                // the picture.
                const RECT frame { cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1 };
                FrameRect(hdc, &frame, gold);
                DeleteObject(gold);
            }
            char count[16];
            std::snprintf(count, sizeof count, "%d", static_cast<int>(i.nCount));
            // The count is written twice, black one pixel lower and to the right, then white, so
            // that it stands out against any picture.
            SetTextColor(hdc, RGB(0, 0, 0));
            TextOut(hdc, cell.right - 6, cell.bottom - 11, count, static_cast<int>(std::strlen(count)));
            SetTextColor(hdc, RGB(255, 255, 255));
            TextOut(hdc, cell.right - 7, cell.bottom - 12, count, static_cast<int>(std::strlen(count)));
        }
        // The item under the cursor with its price, else the points.
        char text[64];
        // The hot index is not reset when a shorter list arrives, so it is checked against the
        // current one.
        if (m_nHot >= 0 && static_cast<size_t>(m_nHot) < m_vItems.size()) {
            const BarItem& i = m_vItems[static_cast<size_t>(m_nHot)];
            std::snprintf(text, sizeof text, "%s %d点", i.strName.c_str(), static_cast<int>(i.nPrice));
        } else {
            std::snprintf(text, sizeof text, "点数 %d", static_cast<int>(m_anAccount[0]));
        }
        RECT area { CellRect(m_vItems.size()).left + kGap, rc.top, rc.right - kGap, rc.bottom };
        SetTextColor(hdc, kText);
        DrawText(hdc, text, -1, &area, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        // A font must not be deleted while a DC still holds it, so the old one goes back first;
        // the same order applies to the strip's bitmap below.
        SelectObject(hdc, oldFont);
        DeleteObject(font);
        if (strip) {
            SelectObject(strip, old);
            DeleteDC(strip);
        }
    }

    // The effect: the item's picture and text over the point (screen coordinates) for a moment.
    void ShowEffect(LONG nItem, LONG x, LONG y, const std::string& text)
    {
        const BarItem* i = Find(nItem);
        if (!m_hEffect || !i)
            return;
        // The id is stored and not a pointer, since the list may be replaced before the window
        // paints.
        m_nEffectItem = nItem;
        m_strEffect = text;
        // The text's width: 6 pixels a byte of the 12-pixel face (12 a character of two bytes).
        const int w = m_nCell + 16 + 6 * static_cast<int>(std::max<size_t>(text.size(), 4)), h = m_nCell + 8;
        // The window is centred on the point: with cells of 20 and a text of 4 bytes or fewer it
        // is 60 by 28, so the point (400, 300) puts its corner at (370, 286). It is shown without
        // taking the activation from the client.
        MoveWindow(m_hEffect, x - w / 2, y - h / 2, w, h, TRUE);
        ShowWindow(m_hEffect, SW_SHOWNA);
        InvalidateRect(m_hEffect, nullptr, FALSE);
        // Setting a timer that is already running starts it anew, so an effect that follows within
        // the 1500 ms gets its full time.
        SetTimer(m_hEffect, kEffectTimer, kEffectMs, nullptr);
    }

    void PaintEffect(HWND hWnd, HDC hdc)
    {
        RECT rc {};
        GetClientRect(hWnd, &rc);
        HBRUSH panel = CreateSolidBrush(kPanel), gold = CreateSolidBrush(kActive);
        FillRect(hdc, &rc, panel);
        FrameRect(hdc, &rc, gold);
        DeleteObject(panel);
        DeleteObject(gold);
        // The item may have left the list since the effect began; the text is then shown without a
        // picture. The cell is drawn from the usable row even if using it took the last one.
        if (const BarItem* i = Find(m_nEffectItem); i && m_hbmCurrent) {
            HDC strip = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(strip, m_hbmCurrent);
            DrawCell(hdc, strip, 4, 4, *i, true);
            SelectObject(strip, old);
            DeleteDC(strip);
        }
        HFONT font = CreateFont(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
        HGDIOBJ oldFont = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, kActive);
        // The text starts to the right of the picture, which has 4 pixels on either side.
        RECT area { m_nCell + 8, 0, rc.right - 4, rc.bottom };
        DrawText(hdc, m_strEffect.c_str(), -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    }

    std::atomic<LONG> m_nRefs { 0 };
    ItemBarPictures m_pictures;
    // Holds a reference from Advise until Unadvise or the destructor.
    IUnknown* m_pSink = nullptr;
    HWND m_hFrame = nullptr;
    HWND m_hBar = nullptr;
    HWND m_hEffect = nullptr;
    RECT m_rc {};
    LONG m_nSeatKind = 0;
    // The totals last given by the client.
    LONG m_anAccount[2] = {};
    std::vector<BarItem> m_vItems;
    // The large strip, then the small one, each loaded when first needed and owned by the bar.
    HBITMAP m_ahbmStrip[2] = {};
    HBITMAP m_hbmCurrent = nullptr;
    int m_nCell = 20;
    // An index into m_vItems, -1 for none; m_nEffectItem below is an item's id instead.
    int m_nHot = -1;
    LONG m_nEffectItem = 0;
    std::string m_strEffect;
};

// The classes have to be registered before Attach creates a window, and once is enough for the
// process. The reference taken here keeps the server alive through QueryInterface: if that
// succeeds, the caller's own remains after the release, and if it fails, the release deletes the
// server.
HRESULT MakeItemServer(REFIID riid, void** ppv)
{
    static std::once_flag s_classes;
    std::call_once(s_classes, [] {
        RegisterControlWindowClass(kBarClass, &ItemBarServer::WindowProc);
        RegisterControlWindowClass(kEffectClass, &ItemBarServer::WindowProc);
    });
    auto* server = new ItemBarServer;
    server->AddRef();
    const HRESULT hr = server->QueryInterface(riid, ppv);
    server->Release();
    return hr;
}

} // namespace

void InstallItemServer(const ItemBarPictures& pictures)
{
    {
        // The pictures are in place before the class is registered, so a server created right
        // afterwards finds them. The lock is given up before the registration.
        std::lock_guard<std::mutex> guard(PicturesLock());
        Pictures() = pictures;
    }
    RegisterComClass(CLSID_ItemServer, &MakeItemServer);
}

} // namespace host
