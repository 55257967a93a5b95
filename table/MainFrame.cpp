#include "table/MainFrame.h"

#include "host/sys/process.h"
#include "platform/LogFile.h"
#include "rules/MahJongPlayer.h"
#include "table/MahJongApp.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_MESSAGE(WM_MESSAGE_FLOW, OnMessageFlow)
ON_MESSAGE(WM_PLAY_SOUND, OnPlaySoundMsg)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() { std::memset(&m_settings, 0, sizeof m_settings); }

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    static ATOM s_atom = 0;
    if (!s_atom) {
        WNDCLASS wc {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "TAVKMainFrame";
        s_atom = RegisterClass(&wc);
    }
    cs.lpszClass = "TAVKMainFrame";
    return TRUE;
}

void CMainFrame::SetGameObject(CMahjongClientObj* pGame, CMahJongObj* pBase, IGameViewModel* pModel)
{
    m_pGame = pGame;
    m_pGameBase = pBase;
    m_pGameModel = pModel;
}

CMahJongPlayer* CMainFrame::GetOwnPlayer() const
{
    return m_pGameBase ? m_pGameBase->GetPlayer(CMahJongApp::GetOwnSeat()) : nullptr;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    CMahJongApp* app = GetMahJongApp();
    m_cxWnd = lpcs->cx;
    m_cyWnd = lpcs->cy;
    CString title;
    title.LoadString(IDS_TABLE_TITLE);
    SetWindowText(title);

    CMahJongSocket& sock = app->m_socket;
    sock.m_pTarget = this;
    sock.m_onClose = &CMainFrame::OnConnectionClosed;
    sock.m_onMessage = &CMainFrame::OnGameMessage;
    sock.m_onPlayerOffline = &CMainFrame::OnGameMessage;
    sock.m_onPlayerBack = &CMainFrame::OnGameMessage;
    sock.m_onAutoPlay = &CMainFrame::OnGameMessage;
    sock.m_onPlayerQuit = &CMainFrame::OnGameMessage;
    sock.m_bBaseOffline = 0;
    sock.m_bBaseBack = 0;

    StageInit init;
    init.hWnd = m_hWnd;
    init.dwLayers = LAYER_ALL;
    init.nCanvasCx = 1024;
    init.nCanvasCy = 768;
    init.nViewCx = 1024;
    init.nViewCy = 768;
    init.pOwner = static_cast<IGameViewOwner*>(this);
    if (!m_view.Create(&init))
        return -1;
    m_view.Invalidate(LAYER_BACKGROUND);

    app->LoadSettings(&m_settings);

    if (app->m_pSoundEffects && !app->m_pSoundEffects->Init())
        return -1;
    if (!app->CreateSoundObject())
        return -1;
    return 0;
}

void CMainFrame::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    if (!hdc)
        return;
    m_view.Present(hdc, 0, 0, 0, 0);
    EndPaint(m_hWnd, &ps);
}

BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainFrame::OnDestroy()
{
    KillTimer(TIMER_SECOND);
    m_view.Uninit();
    CMahJongApp* app = GetMahJongApp();
    app->SaveSettings(&m_settings);
    // A close that the leave brings arrives after the window: nothing of the frame is called then.
    if (app->m_socket.m_pTarget == this)
        app->m_socket.m_pTarget = nullptr;
    CFrameWnd::OnDestroy();
}

BOOL CMainFrame::TranslateAccel(MSG*) { return FALSE; }

void CMainFrame::PauseMessages(int ms)
{
    if (ms <= 0)
        return;
    KillTimer(TIMER_RESUME);
    SetMessageFlow(0);
    SetTimer(TIMER_RESUME, static_cast<UINT>(ms), nullptr);
}

void CMainFrame::SetMessageFlow(int resume) { ::SendMessage(m_hWnd, WM_MESSAGE_FLOW, static_cast<WPARAM>(resume), 0); }

LRESULT CMainFrame::OnMessageFlow(WPARAM wParam, LPARAM)
{
    CMahJongSocket& sock = GetMahJongApp()->m_socket;
    if (wParam)
        sock.ResumeDispatch();
    else
        sock.SuspendDispatch();
    return 1;
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_RESUME) {
        KillTimer(TIMER_RESUME);
        GetMahJongApp()->m_socket.ResumeDispatch();
    }
    CFrameWnd::OnTimer(nIDEvent);
}

void CMainFrame::RedrawTable(DWORD dwLayers)
{
    m_view.Invalidate(dwLayers);
    InvalidateRect(nullptr, TRUE);
}

int CMainFrame::PlaySoundFx(int nKind, int nId, int nVariant, int nVoiceSet, int nLoop)
{
    CMahJongApp* app = GetMahJongApp();
    if (!m_settings.EnableSound || !app->m_pSoundEffects)
        return 0;
    DWORD pid = 0;
    HWND fg = GetForegroundWindow();
    if (!fg || (GetWindowThreadProcessId(fg, &pid), pid != GetCurrentProcessId()))
        return 0;
    if (app->m_socket.m_hSocket == INVALID_SOCKET)
        return 0;
    FillVoiceSet(nKind, nId, &nVoiceSet);
    const SoundRequest req { nKind, nId, nVariant, nVoiceSet, nLoop };
    return app->m_pSoundEffects->PlayNow(&req);
}

void CMainFrame::FillVoiceSet(int nKind, int nId, int* pVoiceSet)
{
    if (!pVoiceSet || !m_settings.ListenMode)
        return;
    const bool own = nKind == SOUND_TILE
        || (nKind == SOUND_ACTION && (nId == 1 || nId == 2 || nId == 4 || nId == 8 || nId == 64))
        || (nKind == SOUND_SYSTEM && nId >= 21 && nId <= 25);
    if (own)
        *pVoiceSet = m_settings.Language;
}

LRESULT CMainFrame::OnPlaySoundMsg(WPARAM wParam, LPARAM lParam)
{
    return PlaySoundFx(static_cast<int>(wParam), static_cast<int>(lParam), -1, 0, 0);
}

void CMainFrame::OnGameMessage(MsgHeader* pRecord)
{
    m_nIdleSeconds = 0;
    if (pRecord)
        theLog.Printf("【CMainFrame::OnGameMessage】message 0x%08X has no handler yet: dropped", pRecord->id);
}

void CMainFrame::OnConnectionClosed(int)
{
    KillTimer(TIMER_SECOND);
    GetMahJongApp()->SetGameState(0, 1);
    PostMessage(WM_CLOSE);
}

int CMainFrame::SendMsg(MsgHeader*, int) { return 0; }

void CMainFrame::OnAnimEvent(DWORD, AnimEntry*) { }

void CMainFrame::Draw(HDC, AnimEntry*) { }

void CMainFrame::DrawMeldChoices(HDC) { }

void CMainFrame::DrawReadyHints(HDC) { }
