// The socket's skinned windows: the login's wait notice, the web tips popup and the floating
// notices. They belong to the skinned window kit, which links with the platform both ways.
#include "host/user/afxwin.h"
#include "platform/LogFile.h"
#include "platform/LoginWait.h"
#include "platform/SkinPaths.h"
#include "platform/ZKSocket.h"
#include "skin/DlgTips.h"
#include "skin/DlgWait.h"
#include "skin/FloatTextWnd.h"

CLoginWait::CLoginWait()
{
    if (g_skinPaths.bSkinnedDialogs)
        m_pSkinned = new CDlgWait(nullptr, 0, nullptr, nullptr);
    else
        m_pPlain = new CDlgWaitPlain(nullptr, 0, nullptr);
}

CLoginWait::~CLoginWait() { Destroy(); }

void CLoginWait::ShowTextId(UINT stringId)
{
    if (m_pSkinned)
        m_pSkinned->ShowTextId(stringId, 0, 0);
    else if (m_pPlain)
        m_pPlain->ShowTextId(stringId, 0);
}

void CLoginWait::Destroy()
{
    delete m_pSkinned;
    delete m_pPlain;
    m_pSkinned = nullptr;
    m_pPlain = nullptr;
}

void CZKSocket::DestroyTipsPopup()
{
    delete m_pTipsPopup;
    m_pTipsPopup = nullptr;
}

void CZKSocket::FloatText(LPCSTR text)
{
    if (m_pFloatText)
        m_pFloatText->AddText(text);
}

void CZKSocket::OnPopupPage(MsgHeader* frame)
{
    PopupPageRecord page;
    if (!DecodePopupPage(MsgPayload(frame), frame->len, &page) || !*page.pszUrl)
        return;
    CDispatchHold hold(*this);
    if (!m_pTipsPopup)
        m_pTipsPopup = new CDlgTips(AfxGetMainWnd());
    // The page stays inside the program: the popup's own browser shows it.
    if (!m_pTipsPopup->Open(page.nWidth, page.nHeight))
        theLog.Printf("【CZKSocket::OnPopupPage】the popup could not be opened");
    m_pTipsPopup->SetTitle(page.pszTitle);
    m_pTipsPopup->Navigate(page.pszUrl);
}
