#include "table/GameWindows.h"

#include "host/user/button.h"
#include "host/user/dialog.h"
#include "platform/LogFile.h"
#include "table/GameRecord.h"
#include "table/MainFrame.h"

namespace {

// Hidden plain windows in place of the game windows.
class CPlainGameWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override
    {
        if (!pFrame || nKind < 0 || nKind >= GAMEWND_COUNT)
            return nullptr;
        // This kind is a real dialog from a template, not a bare window, because
        // GetCallSetupOptions looks up check boxes in it by their ids.
        if (nKind == GAMEWND_CALLSETUP) {
            auto* dlg = new CDialog;
            if (!dlg->Create(121, pFrame)) {
                delete dlg;
                return nullptr;
            }
            dlg->ShowWindow(SW_HIDE);
            return dlg;
        }
        // Indexed by kind, so the order must follow GameWindowKind; a kind added there needs its
        // name at the same place here.
        static const char* const s_names[GAMEWND_COUNT]
            = { "ThemeSoundWnd", "HelpWnd", "CallSetup", "MultipleScore", "Award", "WinFail", "ExchangeWnd",
                  "ResultWnd", "ScoreWnd", "FanHelper", "ItemFindInfo", "ItemDlgYesNo", "ItemDlgMoPai" };
        // None of the styles includes WS_VISIBLE, so the window starts hidden. For a popup the
        // frame acts as owner, for the award window as parent.
        const DWORD style = nKind == GAMEWND_AWARD ? WS_CHILD : WS_POPUP;
        auto* wnd = new CWnd;
        if (!wnd->CreateEx(
                0, AfxRegisterWndClass(CS_SAVEBITS), s_names[nKind], style, 0, 0, 0, 0, pFrame->m_hWnd, nullptr)) {
            delete wnd;
            return nullptr;
        }
        return wnd;
    }
    void Destroy(int, CWnd* pWnd) override
    {
        if (!pWnd)
            return;
        // The window goes first, while its C++ object still exists to receive the closing
        // messages.
        pWnd->DestroyWindow();
        delete pWnd;
    }
    void ApplyTheme(int, CWnd*) override { }
    IItemService* CreateItemService(CMainFrame*) override { return new CDefaultItemService; }
};

CPlainGameWindows g_plainWindows;
// Borrowed, never deleted here: an installed object must outlive its use or be replaced by null
// first.
IGameWindows* g_pWindows = nullptr;

} // namespace

void IGameWindows::GetCallSetupOptions(CWnd* pCallSetup, int* pOption1, int* pOption2)
{
    // Without a window both options are still written, as 0, so the caller never reads an unset
    // value.
    const HWND h = pCallSetup ? pCallSetup->m_hWnd : nullptr;
    if (pOption1)
        *pOption1 = h && IsDlgButtonChecked(h, 1004) == BST_CHECKED ? 1 : 0;
    if (pOption2)
        *pOption2 = h && IsDlgButtonChecked(h, 1003) == BST_CHECKED ? 1 : 0;
}

void IGameWindows::ShowAtLayout(int, CWnd* pWnd)
{
    if (pWnd && pWnd->m_hWnd)
        pWnd->ShowWindow(SW_SHOW);
}

int IGameWindows::RunSettingsDialog(CMainFrame*, UserSettings*)
{
    theLog.Printf("【CMainFrame::OnBtnConfig】no settings dialog: the settings stay");
    // IDCANCEL tells the caller that nothing was changed.
    return IDCANCEL;
}

void SetGameWindows(IGameWindows* pWindows) { g_pWindows = pWindows; }

IGameWindows* GetGameWindows() { return g_pWindows ? g_pWindows : &g_plainWindows; }

IGameWindows* GetDefaultGameWindows() { return &g_plainWindows; }

CDefaultItemService::~CDefaultItemService()
{
    if (m_pServer2)
        m_pServer2->Release();
    if (m_pServer)
        m_pServer->Release();
}

BOOL CDefaultItemService::CreateItemServer()
{
    // A second call keeps the server already held instead of overwriting the pointer and losing
    // its reference.
    if (m_pServer)
        return TRUE;
    IUnknown* unk = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ItemServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr) || !unk) {
        theLog.Printf("【CItem::CreateItemServer】no item server (0x%08X)", static_cast<unsigned>(hr));
        return FALSE;
    }
    // The object is brought to its running state before it is asked for its working interfaces.
    // COM must already be initialised on this thread.
    OleRun(unk);
    hr = unk->QueryInterface(IID_IItemServer, reinterpret_cast<void**>(&m_pServer));
    if (FAILED(hr))
        m_pServer = nullptr;
    // The second interface is optional: without it the call still succeeds and GetItemServer2
    // returns null. Only a missing main interface makes the result FALSE.
    if (m_pServer && FAILED(unk->QueryInterface(IID_IItemServer2, reinterpret_cast<void**>(&m_pServer2))))
        m_pServer2 = nullptr;
    // The interfaces obtained above hold their own references, so the first one can go.
    unk->Release();
    if (!m_pServer)
        theLog.Printf(
            "【CItem::CreateItemServer】the item server has no main interface (0x%08X)", static_cast<unsigned>(hr));
    return m_pServer != nullptr;
}

IItemServer* CDefaultItemService::GetItemServer()
{
    if (m_pServer)
        m_pServer->AddRef();
    return m_pServer;
}

IItemServer2* CDefaultItemService::GetItemServer2()
{
    if (m_pServer2)
        m_pServer2->AddRef();
    return m_pServer2;
}

namespace {

constexpr int kFirstTableItem = 11000;
constexpr int kLastTableItem = 11008;

} // namespace

// Returns the result unchanged, so a call can be wrapped and tested in one expression.
HRESULT CDefaultItemService::Check(HRESULT hr, const char* pszCall)
{
    if (FAILED(hr))
        theLog.Printf("【CItem::%s】the item server refused (0x%08X), {86922E03-9D70-4574-8A00-9C0F80CA469E}", pszCall,
            static_cast<unsigned>(hr));
    return hr;
}

void CDefaultItemService::UpdateAccount()
{
    if (!m_pServer)
        return;
    // Each step runs only if the one before it succeeded; the first refusal ends the sequence.
    if (SUCCEEDED(Check(m_pServer->SetAccount(0, 0, 0, 0), "UpdateAccount"))
        && SUCCEEDED(Check(m_pServer->Call13(), "UpdateAccount")))
        Check(m_pServer->Call11(), "UpdateAccount");
}

void CDefaultItemService::DisableAllItems()
{
    // Covers nine ids, both ends included, and gives up at the first refusal, leaving the
    // remaining items as they were.
    for (int id = kFirstTableItem; m_pServer && id <= kLastTableItem; ++id)
        if (FAILED(Check(m_pServer->EnableItem(id, 0), "DisableAllItems")))
            return;
}

void CDefaultItemService::ActivateItem(int nItem)
{
    // The item is enabled only once the server has accepted it as active.
    if (m_pServer && SUCCEEDED(Check(m_pServer->SetItemActive(nItem, 1), "ActivateItem")))
        Check(m_pServer->EnableItem(nItem, 1), "ActivateItem");
}

int CDefaultItemService::SetItemState(int nItem, int nState)
{
    // The result is the HRESULT as an int, so 0 means either S_OK or that there is no server.
    return m_pServer ? static_cast<int>(Check(m_pServer->EnableItem(nItem, nState), "SetItemState")) : 0;
}

int CDefaultItemService::SetItemStates(const MsgHeader* pRecord)
{
    const CGameRecord rec(pRecord);
    int state = 0, n = 0;
    // The payload is the state at 0, the count at 4 and the ids from 8: two ids sit at 8 and 12
    // and make 16 bytes.
    if (!rec.ReadInt(0, &state) || !rec.ReadInt(4, &n) || n < 0 || !rec.Has(8, static_cast<size_t>(n) * 4)) {
        theLog.Printf("【CItem::SetItemStates】malformed item states of %u bytes: dropped",
            static_cast<unsigned>(rec.GetLength()));
        return 0;
    }
    for (int i = 0; i < n && m_pServer; ++i) {
        int id = 0;
        rec.ReadInt(8 + 4 * static_cast<size_t>(i), &id);
        // The index equals the number of ids already set: if the third is refused, the result is
        // 2.
        if (FAILED(Check(m_pServer->EnableItem(id, state), "SetItemStates")))
            return i;
    }
    return n;
}

// -1 marks a free slot, the value AddSeatItem looks for and the getters skip.
void CDefaultItemService::ClearSeatItems()
{
    for (auto& row : m_anSeatItem)
        for (int& id : row)
            id = -1;
}

void CDefaultItemService::AddSeatItem(int nScreenPos, int nItem)
{
    if (nScreenPos < 0 || nScreenPos > 3 || (nItem != 11004 && nItem != 11006))
        return;
    // Takes the first free slot, so items keep the order they were added in, and the same id may
    // appear more than once.
    for (int& id : m_anSeatItem[nScreenPos])
        if (id == -1) {
            id = nItem;
            return;
        }
    theLog.Printf("【CItem::AddSeatItem】screen position %d holds six items: %d dropped", nScreenPos, nItem);
}

int CDefaultItemService::GetSeatItemCount(int nScreenPos)
{
    if (nScreenPos < 0 || nScreenPos > 3)
        return 0;
    int n = 0;
    for (int id : m_anSeatItem[nScreenPos])
        n += id != -1;
    return n;
}

int CDefaultItemService::GetSeatItem(int nScreenPos, int i)
{
    if (nScreenPos < 0 || nScreenPos > 3 || i < 0)
        return -1;
    for (int id : m_anSeatItem[nScreenPos])
        if (id != -1 && i-- == 0)
            return id;
    return -1;
}
