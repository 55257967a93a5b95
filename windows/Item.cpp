/*
 * Carries item traffic between the item server object and the game socket, and guides the player
 * through the picks an item use needs. Server events enter at OnEventFiringObjectInvoke, and a use
 * event goes out as a request; the reply returns through OnUseReply, which loads m_task. Table
 * clicks or the modal tile picker add picks, and SendWhenComplete sends the request once the task
 * has ended with a nonzero result. OnUseResult then shows the outcome and records the item at its
 * seat. CreateItemServer must succeed first, because both record handlers return at once while
 * m_pServer is null.
 */
#include "windows/Item.h"

#include "host/base/codepage.h"
#include "host/gdi/bitmap.h"
#include "host/sys/file.h"
#include "host/user/input.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/PlatformMsg.h"
#include "platform/ResourceCheck.h"
#include "platform/SafeFormat.h"
#include "rules/MahJongPlayer.h"
#include "skin/GifAnimSet.h"
#include "table/GameRecord.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MahjongClientPlayer.h"
#include "table/MahjongClientTile.h"
#include "table/MainFrame.h"
#include "table/PtInRectIncl.h"
#include "table/ThemeManager.h"
#include "windows/GameWindowSet.h"
#include "windows/ItemDlgMopai.h"
#include "windows/ItemDlgYesno.h"
#include "windows/ItemEventSink.h"
#include "windows/ItemFindInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Cast to LONG for SetAccount, so a value above 0x7FFFFFFF crosses as a negative number with the
// same bits.
DWORD CItem::s_adwAccount[2] = { 0, 0 };

namespace {

constexpr const char* kServerIid = "{86922E03-9D70-4574-8A00-9C0F80CA469E}";

CThemeManager& Theme() { return GetMahJongApp()->m_themeMgr; }

// Stands in until SetTilePicker installs a picker. Answering IDCANCEL sends PickTileByDialog down
// its cancel path, so a kind-7 step ends instead of hanging.
int NoTilePicker(const RECT&, int*)
{
    theLog.Printf("【CItem::PickTileByDialog】no tile picker: the pick is cancelled");
    return IDCANCEL;
}

CItem::PFN_TILE_PICKER g_pfnTilePicker = &NoTilePicker;

// nPos is a screen position, not a seat: callers map the seat through GetScreenPos first. Position
// 2 reads the key "rcAvatar2".
RECT AvatarRect(int nPos)
{
    char key[16];
    std::snprintf(key, sizeof key, "rcAvatar%d", nPos);
    return Theme().Rect("MainWnd", key);
}

// The event's parameter at a position (0 the last) when it is there with that type.
const VARIANT* Param(const DISPPARAMS* p, UINT nPosition, VARTYPE vt)
{
    if (!p || !p->rgvarg || nPosition >= p->cArgs)
        return nullptr;
    const VARIANT* v = &p->rgvarg[nPosition];
    // The type must match exactly and nothing is converted: a VT_I2 argument asked for as VT_I4
    // counts as absent.
    return v->vt == vt ? v : nullptr;
}

// On failure *pOut keeps what the caller put there, so callers set it to 0 beforehand.
BOOL ParamInt(const DISPPARAMS* p, UINT nPosition, LONG* pOut)
{
    const VARIANT* v = Param(p, nPosition, VT_I4);
    if (!v)
        return FALSE;
    *pOut = v->lVal;
    return TRUE;
}

// Gives null for a null pointer as well as for a window of another class, so one test of the
// result covers both.
template <class W> W* Window(CWnd* pWnd) { return dynamic_cast<W*>(pWnd); }

} // namespace

// Null puts the default back, so g_pfnTilePicker can be called without a test. The old picker is
// returned so that a caller can restore it.
CItem::PFN_TILE_PICKER CItem::SetTilePicker(PFN_TILE_PICKER pfn)
{
    PFN_TILE_PICKER old = g_pfnTilePicker;
    g_pfnTilePicker = pfn ? pfn : &NoTilePicker;
    return old;
}

CItem::CItem(CMainFrame* pFrame)
    : m_pFrame(pFrame)
{
    m_task.Reset();
}

CItem::~CItem()
{
    // A flight still in the table would call a listener that is gone.
    if (CAnimationMgr* table = m_pFrame ? m_pFrame->GetGameView()->GetAnimationTable() : nullptr) {
        CAnimLock lock(table);
        // Counting down keeps a removal from shifting entries that are still to be visited.
        for (int i = table->GetCount() - 1; i >= 0; --i) {
            AnimEntry* e = table->GetAt(i);
            if (e && e->pListener == this)
                table->Remove(e->nId);
        }
    }
    // The interfaces have to be released before CoUninitialize closes COM on this thread.
    ReleaseServer();
    if (m_bComInit)
        CoUninitialize();
}

// The sink goes first, so that events stop before the objects behind them are released. Each
// pointer is nulled, which lets CreateItemServer and the destructor both call this whatever is
// already gone. A failed disconnect is reported but does not stop the rest.
void CItem::ReleaseServer()
{
    if (m_pSink) {
        if (FAILED(m_pSink->Disconnect()))
            ShowMessageBox("连接点释放失败", MB_OK, 0);
        m_pSink->Detach();
        m_pSink->Release();
        m_pSink = nullptr;
    }
    if (m_pFlash) {
        m_pFlash->Close(1);
        m_pFlash->Release();
        m_pFlash = nullptr;
    }
    if (m_pServer2) {
        m_pServer2->Release();
        m_pServer2 = nullptr;
    }
    if (m_pServer) {
        m_pServer->Release();
        m_pServer = nullptr;
    }
}

BOOL CItem::CreateItemServer()
{
    // The flag limits CoInitialize to one call per object, however often the server is remade, and
    // tells the destructor to pair it.
    if (!m_bComInit) {
        CoInitialize(nullptr);
        m_bComInit = TRUE;
    }
    ReleaseServer();
    if (!CDefaultItemService::CreateItemServer())
        return FALSE;
    m_pSink = new CItemEventSink(this);
    // A failed connection is not fatal: codes 2 and 3 raise a message box, setup goes on and the
    // function still returns TRUE.
    const int failed = m_pSink->Connect(m_pServer);
    if (failed == 2)
        ShowMessageBox("连接失败2", MB_OK, 0);
    else if (failed == 3)
        ShowMessageBox("连接失败3", MB_OK, 0);
    const DWORD version = ClientVersionWord(g_versionInfo.dwProgramVersionMS, g_versionInfo.dwProgramVersionLS);
    Check(m_pServer->SetGame(GAME_ID, "TAVK", static_cast<LONG>(version)), "CreateItemServer");
    // The flash player is optional. Without it OnBlinkEvent skips the animation but still disables
    // the items.
    if (SUCCEEDED(CoCreateInstance(
            CLSID_FlashPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IFlashPlayer, reinterpret_cast<void**>(&m_pFlash)))
        && m_pFlash)
        m_pFlash->Open(1, 0);
    else
        m_pFlash = nullptr;
    return TRUE;
}

void CItem::UpdateAccount()
{
    if (!m_pServer)
        return;
    // Each call is made only if the one before succeeded: the account values first, then Call13,
    // then Call11.
    if (SUCCEEDED(
            Check(m_pServer->SetAccount(0, static_cast<LONG>(s_adwAccount[0]), static_cast<LONG>(s_adwAccount[1]), 0),
                "UpdateAccount"))
        && SUCCEEDED(Check(m_pServer->Call13(), "UpdateAccount")))
        Check(m_pServer->Call11(), "UpdateAccount");
}

// The cursor is set by a use event of kind 3 and dropped when the request is sent or the selection
// ends. FALSE means that the cursor was left alone.
BOOL CItem::ApplyCursor()
{
    if (!m_hPendingCursor)
        return FALSE;
    ::SetCursor(m_hPendingCursor);
    return TRUE;
}

void CItem::FinishItem(int nItem, int bDone)
{
    // The server's flag is the inverse of bDone: done gives 0 (inactive), not done gives 1.
    if (m_pServer)
        Check(m_pServer->SetItemActive(nItem, bDone ? 0 : 1), "FinishItem");
}

// ---------------------------------------------------------------------------------------- events

long long CItem::DoubleToInt64(double d)
{
    // 2^63 is exact as a double; every double below it and at or above -2^63 truncates safely.
    constexpr double kLimit = 9223372036854775808.0;
    // The finite test is needed because NaN compares false with both limits and would reach the
    // cast. 3.9 gives 3 and -3.9 gives -3.
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit)
        return 0;
    return static_cast<long long>(d);
}

BOOL CItem::ApplyDelta(DWORD* pValue, LONG nDelta)
{
    // The sum is made in 64 bits so that it cannot wrap: 0xFFFFFFFF + 1 becomes 0x100000000 and is
    // refused, as is 5 - 6 = -1.
    const long long v = static_cast<long long>(*pValue) + nDelta;
    if (v < 0 || v > 0xFFFFFFFFLL)
        return FALSE;
    *pValue = static_cast<DWORD>(v);
    return TRUE;
}

// Answers S_OK even for an unknown id or an event whose parameters are dropped, so such cases show
// only in the log.
HRESULT CItem::OnEventFiringObjectInvoke(DISPID id, DISPPARAMS* pParams)
{
    switch (id) {
    case ITEMEVT_USE:
        OnUseEvent(pParams);
        break;
    case ITEMEVT_SEND:
        OnSendEvent(pParams);
        break;
    case ITEMEVT_BLINK:
        OnBlinkEvent();
        break;
    case ITEMEVT_TEXT:
        OnTextEvent(pParams);
        break;
    case ITEMEVT_ACCOUNT:
        OnAccountEvent(pParams);
        break;
    case ITEMEVT_IGNORED:
        break;
    default:
        theLog.Printf("Error Message in CItem::OnEventFiringObjectInvoke");
        break;
    }
    return S_OK;
}

void CItem::OnUseEvent(DISPPARAMS* pParams)
{
    LONG item = 0, kind = 0, value = 0;
    const VARIANT* amount = Param(pParams, 4, VT_R8);
    // Positions count from the end, so the item, at 5, comes before the amount at 4, the kind at 3
    // and the value at 2. They are checked together before any state changes, so a malformed event
    // leaves the pending cursor and current item as they were.
    if (!ParamInt(pParams, 5, &item) || !amount || !ParamInt(pParams, 3, &kind) || !ParamInt(pParams, 2, &value)) {
        theLog.Printf("【CItem::OnEventFiringObjectInvoke】a use without its item, value, kind or integer: dropped");
        return;
    }
    if (kind == 3) {
        // The cursor handle travels as a raw pointer in the last argument. If it is absent, a kind
        // 3 use clears the pending cursor.
        const VARIANT* cursor = Param(pParams, 0, VT_BYREF);
        m_hPendingCursor = cursor ? static_cast<HCURSOR>(cursor->byref) : nullptr;
    }
    // Remembered so that a cancelled selection can tell the server which item to finish.
    m_nCurrentItem = item;
    CGameFrame frame = EncodeItemDirectUse(item, DoubleToInt64(amount->dblVal), CMahJongApp::GetOwnSeat(), value,
        g_launchParams.szUserName, g_launchParams.szNickName);
    if (MsgHeader* msg = frame.GetFrame())
        GetMahJongApp()->m_socket.Request(msg, nullptr, 0);
}

void CItem::OnSendEvent(DISPPARAMS* pParams)
{
    const VARIANT* v = Param(pParams, 0, VT_ARRAY | VT_UI1);
    const SAFEARRAY* a = v ? v->parray : nullptr;
    if (!a || a->cDims != 1 || a->cbElements != 1 || !a->pvData) {
        theLog.Printf("【CItem::OnEventFiringObjectInvoke】a frame to send without its bytes: dropped");
        return;
    }
    const size_t bytes = a->rgsabound[0].cElements;
    MsgHeader head {};
    // At most one header is copied, and a shorter frame leaves the rest of head zero. Under 8
    // bytes nothing is copied and the next test refuses the frame.
    if (bytes >= 8)
        std::memcpy(&head, a->pvData, std::min<size_t>(bytes, sizeof head));
    // The order matters: the length is known to be at least 8 before head.id is used to find the
    // header size. The size the frame states must then equal the array's exactly, so neither a cut
    // nor a padded frame is sent.
    if (bytes < 8 || bytes < MsgHeaderSize(head.id) || MsgFrameSize(&head) != bytes || bytes > MAX_MSG_SIZE) {
        theLog.Printf("【CItem::OnEventFiringObjectInvoke】a frame of %u bytes that says otherwise: dropped",
            static_cast<unsigned>(bytes));
        return;
    }
    // The frame is read in place as the socket's own: an aligned copy.
    std::vector<DWORD> copy((bytes + 3) / 4 + 1, 0);
    // For 10 bytes the buffer is (10 + 3) / 4 + 1 = 4 DWORDs, so the copy fits and zero bytes
    // follow it.
    std::memcpy(copy.data(), a->pvData, bytes);
    GetMahJongApp()->m_socket.Request(reinterpret_cast<MsgHeader*>(copy.data()), nullptr, 0);
}

void CItem::OnBlinkEvent()
{
    if (m_pFlash && m_pFrame && m_pFrame->m_hWnd) {
        char folder[MAX_PATH] = {};
        GetCurrentDirectory(sizeof folder, folder);
        const std::string file = std::string(folder) + "\\ItemImage\\blink.swf";
        RECT rc = Theme().Rect("MainWnd", "rcMagicBar");
        // The theme's rectangle is in the frame's client coordinates, while the player is given
        // screen ones.
        m_pFrame->ClientToScreen(&rc);
        m_pFlash->Play(file.c_str(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_pFrame->m_hWnd,
            Theme().IsLarge() ? 5 : 1, 0, 0);
    }
    // Outside the test above, so the items are disabled whether or not the animation can play.
    DisableAllItems();
}

void CItem::OnTextEvent(DISPPARAMS* pParams)
{
    const VARIANT* v = Param(pParams, 0, VT_BSTR);
    if (!v || !v->bstrVal) {
        theLog.Printf("【CItem::OnEventFiringObjectInvoke】a text event without its text: dropped");
        return;
    }
    // A length of -1 makes the count include the terminator: three ASCII letters give n = 4 and a
    // buffer of 5. Zero means that the conversion failed.
    const int n = WideCharToMultiByte(CP_ACP, 0, v->bstrVal, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return;
    std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, v->bstrVal, -1, text.data(), n, nullptr, nullptr);
    ShowServerText(text.data());
}

void CItem::ShowServerText(LPCSTR pszText) { ShowMessageBox(pszText, MB_ICONEXCLAMATION, 5); }

// The two deltas stand alone: one that is missing or would leave the range does not hold back the
// other. The pair is then written to the server even if neither changed.
void CItem::OnAccountEvent(DISPPARAMS* pParams)
{
    LONG delta1 = 0, delta2 = 0;
    if (ParamInt(pParams, 2, &delta1))
        ApplyDelta(&s_adwAccount[0], delta1);
    if (ParamInt(pParams, 1, &delta2))
        ApplyDelta(&s_adwAccount[1], delta2);
    if (m_pServer)
        Check(m_pServer->SetAccount(0, static_cast<LONG>(s_adwAccount[0]), static_cast<LONG>(s_adwAccount[1]), 0),
            "OnEventFiringObjectInvoke");
}

// ---------------------------------------------------------------------------------- use results

BOOL CItem::IsOwnName(const char* pszName) const
{
    // The byte past GAME_NAME_WIDTH stays zero, so a name that fills that width still ends. The
    // launch parameters supply the name while there is no own player.
    char own[GAME_NAME_WIDTH + 1] = {};
    const CMahJongPlayer* player = m_pFrame ? m_pFrame->GetOwnPlayer() : nullptr;
    if (player)
        std::memcpy(own, player->m_szUserName, sizeof player->m_szUserName);
    else
        std::memcpy(own, g_launchParams.szUserName, sizeof g_launchParams.szUserName);
    return SameUserName(pszName, own);
}

void CItem::OnUseResult(const MsgHeader* pRecord)
{
    if (!m_pServer)
        return;
    const CGameRecord rec(pRecord);
    ItemUseResultRecord result {};
    if (!DecodeItemUseResult(rec, &result)) {
        theLog.Printf(
            "【CItem::OnUseResult】malformed use result of %u bytes: dropped", static_cast<unsigned>(rec.GetLength()));
        return;
    }
    const BOOL own = IsOwnName(result.szName);
    // Results 1 and 2 end here. For the player's own use the item is made inactive and the
    // restriction text is shown; another player's is ignored.
    if (result.nResult == 1 || result.nResult == 2) {
        if (own) {
            Check(m_pServer->SetItemActive(result.nItemId, 0), "OnUseResult");
            ShowRestriction(result.dwRestriction);
        }
        return;
    }
    if (result.nResult != 0)
        return;
    // The draw-again item is left out because its window, CItemDlgMopai, reports its state through
    // FinishItem when its tries end.
    if (own && result.nItemId != ITEM_DRAW_AGAIN)
        ActivateItem(result.nItemId);
    CMahjongClientObj* game = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
    // Without a game seats is 0, so the test below refuses every seat. That also covers a null
    // m_pFrame, which the code after it uses untested.
    const int seats = game ? std::min(game->GetPlayerCount(), 4) : 0;
    if (result.nSource < 0 || result.nSource >= seats || result.nTarget < 0 || result.nTarget >= seats) {
        theLog.Printf("【CItem::OnUseResult】item %d from seat %d to seat %d: no such seat, nothing shown",
            result.nItemId, result.nSource, result.nTarget);
        return;
    }
    const BOOL always = result.nItemId >= FIRST_ALWAYS_SHOWN && result.nItemId < LAST_ALWAYS_SHOWN;
    if (m_pFrame->GetSettings()->ShowFlash || always)
        ShowEffect(result);
    // Recorded even when the settings suppress the effect or ShowEffect returns early.
    AddSeatItem(m_pFrame->GetScreenPos(result.nSource), result.nItemId);
}

void CItem::ShowEffect(const ItemUseResultRecord& result)
{
    if (result.nEffects <= 0 || result.nNoEffect == 1)
        return;
    const int from = m_pFrame->GetScreenPos(result.nSource), to = m_pFrame->GetScreenPos(result.nTarget);
    char key[16];
    std::snprintf(key, sizeof key, "ptItemFlash%d", to);
    POINT pt = Theme().Point("Item", key);
    // A negative coordinate in the theme turns the effect off for that position.
    if (pt.x < 0 || pt.y < 0)
        return;
    m_pFrame->ClientToScreen(&pt);
    char text[ITEM_TEXT_BYTES] = {};
    if (FAILED(Check(m_pServer->GetItemText(5, result.nItemId, text, ITEM_TEXT_BYTES), "ShowEffect")))
        return;
    // Ends the text even if the server filled the whole buffer.
    text[ITEM_TEXT_BYTES - 1] = '\0';
    if (!text[0])
        return;
    // Placed after the text checks, so no ball flies for an item that has no effect text. An item
    // used on its own seat has nowhere to fly.
    if (result.nSource != result.nTarget)
        StartFlight(from, to);
    Check(m_pServer->PlayEffect(
              result.nItemId, m_pFrame->m_hWnd, pt.x, pt.y, result.anEffect[0], result.anEffect[1], text),
        "ShowEffect");
}

void CItem::StartFlight(int nFromPos, int nToPos)
{
    const CartoonTiming& timing = Theme().GetTiming(CARTOON_LIGHTBALL);
    if (timing.nLoops <= 0)
        return;
    AnimParam p;
    p.z = 10;
    p.nPeriod = static_cast<UINT>(std::max(timing.nInterval, 1));
    p.nFrames = static_cast<UINT>(timing.nLoops);
    p.nMode = ANIMMODE_REMOVE;
    p.nKind = ANIMKIND_ITEM_FLIGHT;
    // Both positions share one integer: from 1 to 3 gives 65536 + 3 = 65539. Draw recovers them
    // with a shift by 16 and a mask of 3.
    p.nUser = (nFromPos << 16) + nToPos;
    p.dwEventMask = ANIMEVT_REMOVE;
    // The table now holds a pointer to this object, which is why the destructor removes its
    // entries.
    p.pListener = this;
    if (const int id = m_pFrame->AddAnimation(&p))
        m_pFrame->StartAnimation(id);
}

void CItem::Draw(HDC hdc, AnimEntry* pEntry)
{
    if (!pEntry || pEntry->nKind != ANIMKIND_ITEM_FLIGHT || pEntry->nFrames == 0)
        return;
    CThemeManager& theme = Theme();
    CGifAnimSet* ball = theme.GetGifSet("lightball.gif");
    CGifAnimSet* alpha = theme.GetGifSet("lightball_a.gif");
    const int frames = ball ? ball->GetFrameCount(0) : 0;
    if (frames <= 0 || !alpha)
        return;
    const long long n = pEntry->nFrames;
    // Frames 0 and 1 both give step 0, the starting point. With 10 frames the last step is 9, so
    // the ball stops a tenth short of the end. The 64-bit types keep the products below from
    // overflowing.
    const long long f = std::max(0, static_cast<int>(pEntry->nFrame) - 1);
    const RECT from = AvatarRect((pEntry->nUser >> 16) & 3), to = AvatarRect(pEntry->nUser & 3);
    // Starts at the source avatar's centre and moves by the difference of the left edges. With a
    // source from 100 to 140 and a target at 300, step 5 of 10 gives 120 + 200 * 5 / 10 = 220.
    const long long x = (from.left + from.right) / 2 + (static_cast<long long>(to.left) - from.left) * f / n;
    const long long y = (from.top + from.bottom) / 2 + (static_cast<long long>(to.top) - from.top) * f / n;
    // The ball's own frames repeat during the flight: with 4 of them, step 9 draws frame 1.
    theme.DrawSpriteFrame(hdc, ball, alpha, static_cast<int>(f % frames), static_cast<int>(x), static_cast<int>(y));
}

void CItem::ShowRestriction(DWORD dwFlags)
{
    if (dwFlags == 0 || dwFlags == 0x10)
        return;
    // Texts are joined in table order, not bit order: flags 0x5 give the heading, then 13258, then
    // 13256. Bit 0x10 has no text, so 0x12 reads the same as 0x2.
    static const struct {
        DWORD dwBit;
        UINT nText;
    } s_texts[] = { { 0x2, 13257 }, { 0x4, 13258 }, { 0x8, 13259 }, { 0x20, 13260 }, { 0x40, 13261 }, { 0x1, 13256 } };
    CString text = LoadResourceText(kRestrictionHead);
    for (const auto& t : s_texts)
        if (dwFlags & t.dwBit)
            text += LoadResourceText(t.nText);
    // A server record's box: one at a time with the others the server opens.
    if (m_pFrame)
        m_pFrame->ShowServerBox([text] { return ShowMessageBox(text, MB_ICONEXCLAMATION, 10); });
    else
        ShowMessageBox(text, MB_ICONEXCLAMATION, 10);
}

// ------------------------------------------------------------------------------------ selection

void CItem::HidePrompt()
{
    if (m_pFrame)
        m_pFrame->ShowPrompt(nullptr, 0, 0, 0);
}

void CItem::ShowStepPrompt()
{
    // An empty prompt leaves the tip untouched, so UseReply hides the old one first.
    const LPCSTR prompt = m_task.GetPrompt();
    if (m_pFrame && prompt && prompt[0])
        m_pFrame->ShowPrompt(prompt, 0, -1, 0);
}

void CItem::OnUseReply(const MsgHeader* pRecord)
{
    if (!m_pServer)
        return;
    const CGameRecord rec(pRecord);
    ItemUseStepsRecord reply;
    // A refused reply returns before m_task is touched, so a selection in progress goes on.
    if (!DecodeItemUseSteps(rec, &reply)) {
        theLog.Printf("【CItem::OnUseReply】item-use reply of %u bytes refused: more than %d steps, a step of more "
                      "than %d picks, or short",
            static_cast<unsigned>(rec.GetLength()), ITEM_MAX_STEPS, ITEM_STEP_SLOTS);
        return;
    }
    UseReply(reply);
}

int CItem::UseReply(const ItemUseStepsRecord& reply)
{
    m_task.Load(reply);
    m_task.Begin();
    HidePrompt();
    ShowStepPrompt();
    // Other kinds return here and wait for OnTableClick; kind 7 gets its pick from the modal
    // picker straight away.
    if (m_task.GetCurrentKind() != 7)
        return m_task.GetCurrentKind();
    // A watcher may not choose for the player, so the task is cancelled without opening the
    // picker.
    if (GetMahJongApp()->m_bWatcher) {
        m_task.Cancel();
        return -1;
    }
    const int picked = PickTileByDialog();
    if (picked)
        SendWhenComplete();
    return picked;
}

void CItem::OnTableClick(POINT pt)
{
    // Only kinds 1 and 3 are answered by a click on the table; during other kinds the click picks
    // nothing.
    if (m_task.IsSelecting()) {
        BOOL picked = FALSE;
        if (m_task.GetCurrentKind() == 1)
            picked = PickSeat(pt);
        else if (m_task.GetCurrentKind() == 3)
            picked = PickOwnTile(pt);
        if (picked)
            SendWhenComplete();
    }
    m_nLastSeat = -1;
}

BOOL CItem::PickSeat(POINT pt)
{
    CMahjongClientObj* game = m_pFrame ? m_pFrame->GetMahJongObj() : nullptr;
    const int seats = game ? std::min(game->GetPlayerCount(), 4) : 0;
    for (int s = 0; s < seats; ++s) {
        // The avatar is found by screen position, but the pick stored is the seat number s.
        if (!PtInRectIncl(pt.x, pt.y, AvatarRect(m_pFrame->GetScreenPos(s))))
            continue;
        // If the task refuses the seat, its hand is not dimmed and no send is tried.
        if (!m_task.AddPick(s))
            return FALSE;
        m_pFrame->SetHandDim(s, 1);
        return TRUE;
    }
    return FALSE;
}

BOOL CItem::PickOwnTile(POINT pt)
{
    if (GetMahJongApp()->m_bWatcher || !m_pFrame || !m_pFrame->GetMahJongObj())
        return FALSE;
    CMahjongClientPlayer* own = m_pFrame->GetMahJongObj()->GetOwnPlayer();
    CMahjongClientTile* tile = own ? own->HitTestHand(&pt) : nullptr;
    if (!tile)
        return FALSE;
    const int code = tile->m_nCode;
    auto* yesno = Window<CItemDlgYesno>(m_pFrame->m_pItemYesno);
    // Clicking a picked tile takes it back. The task, the tile's mark and the yes/no window list
    // the same codes, so each branch has to update all three.
    if (m_task.IsPicked(code)) {
        m_task.RemovePick(code);
        own->SetTileMark(code, 0);
        if (yesno)
            yesno->RemoveTile(code);
    } else {
        // The count is tested first, so a full step refuses another tile until one is taken back.
        if (m_task.m_nPicks >= m_task.GetRequired() || !m_task.AddPick(code))
            return FALSE;
        own->SetTileMark(code, 1);
        if (yesno)
            yesno->AddTile(code);
    }
    if (yesno) {
        yesno->Redraw();
        // One pick is enough to enable OK, even if the step asks for more.
        yesno->EnableOk(m_task.m_nPicks >= 1);
    }
    m_pFrame->RedrawTable(LAYER_OVERLAY);
    return TRUE;
}

BOOL CItem::PickTileByDialog()
{
    if (!m_pFrame)
        return FALSE;
    RECT rc = Theme().Rect("Item", "rcItemSelStone");
    m_pFrame->ClientToScreen(&rc);
    const unsigned generation = m_task.GetGeneration();
    int code = 0;
    const int answer = g_pfnTilePicker(rc, &code);
    // Messages were dispatched during the run: a reply, reset or cancel meanwhile voids the pick.
    if (m_task.GetGeneration() != generation || m_task.GetCurrentKind() != 7) {
        theLog.Printf("【CItem::PickTileByDialog】the use changed while the picker was open: its pick is void");
        return FALSE;
    }
    if (answer == IDOK) {
        // OK without a tile leaves the task running, unlike the cancel path below.
        if (code == 0)
            return FALSE;
        return m_task.AddPick(code);
    }
    // Reached by every answer but IDOK. The server is told that the item is finished, so it does
    // not stay in use.
    m_task.Cancel();
    HidePrompt();
    m_hPendingCursor = nullptr;
    if (m_nCurrentItem)
        FinishItem(m_nCurrentItem, 1);
    return FALSE;
}

void CItem::SendWhenComplete()
{
    // FALSE means that the current step is not complete, so there is nothing to send and no new
    // prompt to show.
    if (!m_task.Advance())
        return;
    if (m_task.IsEnded() && m_task.m_nResult != 0) {
        SendUseRequest();
        HidePrompt();
        m_hPendingCursor = nullptr;
        return;
    }
    ShowStepPrompt();
}

// Packs whatever the task holds without checking that it is complete; that is left to the callers.
void CItem::SendUseRequest()
{
    CGameFrame frame = m_task.PackRequest(
        static_cast<BYTE>(g_launchParams.nSeat), g_launchParams.szUserName, g_launchParams.szNickName);
    if (MsgHeader* msg = frame.GetFrame())
        GetMahJongApp()->m_socket.Request(msg, nullptr, 0);
}

void CItem::FinishSelection()
{
    // Sent before the reset, because the request is packed from the task's picks.
    SendUseRequest();
    m_task.Reset();
    HidePrompt();
    m_hPendingCursor = nullptr;
    m_nCurrentItem = 0;
}

// Sends no request, unlike FinishSelection; instead it tells the server that the item is finished,
// which must happen before m_nCurrentItem is cleared.
void CItem::AbortSelection()
{
    m_task.Reset();
    HidePrompt();
    m_hPendingCursor = nullptr;
    if (m_nCurrentItem)
        FinishItem(m_nCurrentItem, 1);
    m_nCurrentItem = 0;
    m_nLastSeat = -1;
}

void CItem::CancelSelection(POINT) { AbortSelection(); }

// -------------------------------------------------------------------------- the set's entry point

IItemService* CGameWindowSet::CreateItemService(CMainFrame* pFrame) { return new CItem(pFrame); }
