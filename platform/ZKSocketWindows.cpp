// The socket's windows through the installed socket windows: the login's wait notice, the web
// tips popup and the floating notices.
#include "host/user/afxwin.h"
#include "platform/LogFile.h"
#include "platform/LoginWait.h"
#include "platform/SkinPaths.h"
#include "platform/SocketWindows.h"
#include "platform/ZKSocket.h"

#include <atomic>

namespace {

// The one installed window source, shared by the login notice and the socket; null until
// SetSocketWindows runs. The atomic protects the pointer only: nothing here deletes the object, so
// whoever installs it must keep it alive while it is in use.
std::atomic<ISocketWindows*> s_pWindows { nullptr };

} // namespace

void SetSocketWindows(ISocketWindows* windows) { s_pWindows.store(windows); }

ISocketWindows* GetSocketWindows() { return s_pWindows.load(); }

CLoginWait::CLoginWait()
{
    if (ISocketWindows* windows = GetSocketWindows())
        m_pNotice = windows->CreateWaitNotice(g_skinPaths.bSkinnedDialogs, FALSE);
}

CLoginWait::~CLoginWait() { Destroy(); }

void CLoginWait::ShowTextId(UINT stringId)
{
    if (m_pNotice)
        m_pNotice->ShowTextId(stringId);
}

void CLoginWait::Destroy()
{
    delete m_pNotice;
    // Cleared so that the destructor's own call after an explicit Destroy deletes nothing twice.
    m_pNotice = nullptr;
}

void CZKSocket::DestroyTipsPopup()
{
    delete m_pTipsPopup;
    m_pTipsPopup = nullptr;
}

void CZKSocket::FloatText(LPCSTR text)
{
    // The pointer is loaded once, so the test and the call see the same object even if another is
    // installed in between.
    ISocketWindows* windows = GetSocketWindows();
    if (m_pFloatText && windows)
        windows->AddFloatText(m_pFloatText, text);
}

void CZKSocket::OnPopupPage(MsgHeader* frame)
{
    PopupPageRecord page;
    // The URL is read only after decoding succeeds; an empty one ends here, before any popup is
    // created.
    if (!DecodePopupPage(MsgPayload(frame), frame->len, &page) || !*page.pszUrl)
        return;
    CDispatchHold hold(*this);
    // The popup is kept and reused by later frames. If creation fails the member stays null, so
    // the next frame tries again.
    if (!m_pTipsPopup) {
        ISocketWindows* windows = GetSocketWindows();
        m_pTipsPopup = windows ? windows->CreateTipsPopup(AfxGetMainWnd()) : nullptr;
        if (!m_pTipsPopup) {
            theLog.Printf("【CZKSocket::OnPopupPage】no popup window: the page %s is dropped", page.pszUrl);
            return;
        }
    }
    // The page stays inside the program: the popup's own browser shows it.
    if (!m_pTipsPopup->Open(page.nWidth, page.nHeight))
        theLog.Printf("【CZKSocket::OnPopupPage】the popup could not be opened");
    m_pTipsPopup->SetTitle(page.pszTitle);
    m_pTipsPopup->Navigate(page.pszUrl);
}
