#include "table/GameWindows.h"

#include "host/user/dialog.h"
#include "platform/LogFile.h"
#include "table/MainFrame.h"

namespace {

// Hidden plain windows in place of the game windows.
class CPlainGameWindows : public IGameWindows {
public:
    CWnd* Create(int nKind, CMainFrame* pFrame) override
    {
        if (!pFrame || nKind < 0 || nKind >= GAMEWND_COUNT)
            return nullptr;
        if (nKind == GAMEWND_CALLSETUP) {
            auto* dlg = new CDialog;
            if (!dlg->Create(121, pFrame)) {
                delete dlg;
                return nullptr;
            }
            dlg->ShowWindow(SW_HIDE);
            return dlg;
        }
        static const char* const s_names[GAMEWND_COUNT]
            = { "ThemeSoundWnd", "HelpWnd", "CallSetup", "MultipleScore", "Award", "WinFail", "ExchangeWnd",
                  "ResultWnd", "ScoreWnd", "FanHelper", "ItemFindInfo", "ItemDlgYesNo", "ItemDlgMoPai" };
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
        pWnd->DestroyWindow();
        delete pWnd;
    }
    void ApplyTheme(int, CWnd*) override { }
    IItemService* CreateItemService(CMainFrame*) override { return new CDefaultItemService; }
};

CPlainGameWindows g_plainWindows;
IGameWindows* g_pWindows = nullptr;

} // namespace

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
    if (m_pServer)
        return TRUE;
    IUnknown* unk = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ItemServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr) || !unk) {
        theLog.Printf("【CItem::CreateItemServer】no item server (0x%08X)", static_cast<unsigned>(hr));
        return FALSE;
    }
    OleRun(unk);
    hr = unk->QueryInterface(IID_IItemServer, reinterpret_cast<void**>(&m_pServer));
    if (FAILED(hr))
        m_pServer = nullptr;
    if (m_pServer && FAILED(unk->QueryInterface(IID_IItemServer2, reinterpret_cast<void**>(&m_pServer2))))
        m_pServer2 = nullptr;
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
