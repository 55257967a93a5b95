// The login and the client's own platform requests: keep-alive, ready, leave, quit and the
// result action.
#include "host/base/error.h"
#include "host/sys/cmdline.h"
#include "host/sys/registry.h"
#include "host/user/input.h"
#include "platform/CodePageLib.h"
#include "platform/LogFile.h"
#include "platform/LoginWait.h"
#include "platform/MessageBox.h"
#include "platform/SafeFormat.h"
#include "platform/SkinPaths.h"
#include "platform/ZKSocket.h"

#include <cstdlib>
#include <cstring>

namespace {

// The application's wait cursor, on for as long as the object lives.
class CWaitCursorScope {
public:
    CWaitCursorScope()
        : m_hOld(SetCursor(LoadCursor(nullptr, IDC_WAIT)))
    {
    }
    ~CWaitCursorScope() { SetCursor(m_hOld); }
    // A copy would put the old cursor back a second time, possibly while the first scope is still
    // waiting.
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    HCURSOR m_hOld;
};

} // namespace

// Outside this call the seat counts from 1, and while Login encodes it from 0. Both branches leave
// it counting from 0, so the one increment after Login restores it on success and failure alike: a
// record with seat 3 logs in as 2 and ends at 3 again. A failed parse returns before that
// increment.
BOOL CZKSocket::LoginFromLaunchParams()
{
    LaunchParams& lp = g_launchParams;
    if (__argc == 14 || __argc == 15) {
        // Stores the 0-based seat itself.
        if (!ParseLaunchParams()) {
            ShowMessageId(29912, MB_ICONHAND, 0);
            return FALSE;
        }
    } else {
        lp.nSeat -= 1;
    }
    const BOOL ok = Login(
        &lp, &m_nSeatCount, &m_pSeatEntries, &m_nLoginBlock1Len, &m_pLoginBlock1, &m_nLoginBlock2Len, &m_pLoginBlock2);
    lp.nSeat += 1;
    return ok;
}

// The seat entries and data blocks that Login hands out point into this reply, so they must not be
// used once it is freed. With the pointer cleared, a second call frees nothing.
void CZKSocket::FreeLoginReply()
{
    std::free(m_pLoginReply);
    m_pLoginReply = nullptr;
}

BOOL CZKSocket::Login(
    LaunchParams* lp, int* count, LoginSeatEntry** entries, int* len1, BYTE** data1, int* len2, BYTE** data2)
{
    if (!lp)
        return FALSE;
    // Kept as a pointer, not as a copy: OwnUserName reads the name through it later, so the record
    // has to outlive that use.
    m_pLaunch = lp;
    CWaitCursorScope waitCursor;
    {
        CLoginWait wait;
        if (m_bShowLoginProgress)
            wait.ShowTextId(29908);
        if (!Connect(lp->szServerHost, lp->wServerPort, TRUE))
            return FALSE;
        if (m_bShowLoginProgress)
            wait.ShowTextId(29913);
    }

    BYTE payload[LOGIN_REQUEST_SIZE];
    EncodeLoginRequest(*lp, lp->nSeat, payload);
    MsgHeader* msg = NewMsgFrame(PLATMSG_LOGIN, payload, sizeof payload);
    if (!msg) {
        theLog.Printf("【CZKSocket::Login】no memory for the request");
        return FALSE;
    }
    MsgHeader* reply = nullptr;
    const BOOL sent = Request(msg, &reply, 0);
    std::free(msg);
    if (!sent || !reply) {
        std::free(reply);
        return FALSE;
    }
    // A successful login returns with the dispatch still suspended; nothing in this function
    // resumes it.
    SuspendDispatch();

    // The low byte alone decides: 1 accepts, 4 has a refusal text of its own, and other values
    // share text 29914 with an accepted reply that cannot be decoded.
    const DWORD status = reply->status & 0xFF;
    LoginReplyView view;
    UINT refusal = 0;
    if (status == 1) {
        if (!DecodeLoginReply(reply, &view))
            refusal = 29914;
    } else {
        refusal = status == 4 ? 29915 : 29914;
        theLog.Printf("【CZKSocket::Login】refused with status %u", reply->status);
    }
    if (refusal) {
        std::free(reply);
        Close();
        if (m_bMsgBoxAllowed)
            PlainBoxId(refusal, MB_ICONHAND, 0);
        return FALSE;
    }

    g_skinPaths.nLoginValue = view.wValue;
    const int local = g_skinPaths.nLocalCodePage;
    const BOOL convert = IsCodePageLibraryLoaded();
    for (int i = 0; i < view.nCount; ++i) {
        LoginSeatEntry& e = view.pEntries[i];
        // The upper 16 bits hold the nickname's code page and the lower 16 the id: 0x03A80005 is
        // code page 936 and id 5. The upper half is cleared below even when nothing was converted,
        // so callers see the bare id.
        const int cp = static_cast<int>(e.dwIdCodePage >> 16);
        if (convert && cp != 0 && cp != local)
            ConvertFieldCodePage(e.szNickName, sizeof e.szNickName, cp, local);
        e.dwIdCodePage &= 0xFFFF;
    }
    // The results point into the reply, which stays until the next login or the socket goes.
    FreeLoginReply();
    m_pLoginReply = reply;
    if (count)
        *count = view.nCount;
    if (entries)
        *entries = view.pEntries;
    // The pointer goes out only together with its length: a caller that passes no len1 gets
    // nothing through data1. The second block follows the same rule.
    if (len1) {
        *len1 = static_cast<int>(view.nLen1);
        if (data1)
            *data1 = view.pData1;
    }
    if (len2) {
        *len2 = view.bHasBlock2 ? static_cast<int>(view.nLen2) : 0;
        if (data2)
            *data2 = view.bHasBlock2 ? view.pData2 : nullptr;
    }
    return TRUE;
}

// TRUE means that the socket was open at the call, not that the frame went out, since the result
// of Request is dropped.
BOOL CZKSocket::SendBare(DWORD id)
{
    if (m_hSocket == INVALID_SOCKET)
        return FALSE;
    MsgHeader msg { id, 0, 0 };
    Request(&msg, nullptr, 0);
    return TRUE;
}

void CZKSocket::SendKeepAlive() { SendBare(PLATMSG_KEEPALIVE); }

void CZKSocket::SendReady() { SendBare(PLATMSG_READY); }

void CZKSocket::Leave()
{
    if (!SendBare(PLATMSG_LEAVE))
        return;
    // Graceful, so that the leave still reaches the server.
    LingerClose();
    // Still needed without Winsock 2, where LingerClose merely sleeps two seconds and leaves the
    // socket attached.
    Close();
}

void CZKSocket::Quit()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    char name[LOGIN_NAME_WIDTH] = {};
    const CString own = OwnUserName();
    // OwnUserName ends the name inside the width, so the copy fits and the zeroed rest of the
    // array terminates it.
    std::memcpy(name, static_cast<LPCSTR>(own), static_cast<size_t>(own.GetLength()));
    MsgHeader* msg = NewMsgFrame(PLATMSG_QUIT, name, sizeof name);
    MsgHeader* reply = nullptr;
    const BOOL ok = msg && Request(msg, &reply, PLATMSG_QUIT_REPLY);
    std::free(msg);
    // A failed request, no reply and a reply too short for a name all end in the same made-up
    // frame. Its status 0 and our own name lead OnQuitReply to the refusal box.
    if (!ok || !reply || reply->len < LOGIN_NAME_WIDTH) {
        if (ok)
            theLog.Printf("【CZKSocket::Quit】a reply of %u bytes has no user name", reply ? reply->len : 0u);
        std::free(reply);
        // Made up, so that the refusal is shown all the same.
        reply = NewMsgFrame(PLATMSG_QUIT_REPLY, name, sizeof name, 0);
        if (!reply)
            return;
    }
    OnQuitReply(reply);
    std::free(reply);
}

void CZKSocket::SendResultAction(int kind, int value)
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Kinds 1 to 4 each set one flag word, and another kind sets none. Kind 2 with value 7 gives
    // {7, 0, 0, 1, 0, 0, 0}; kind 4 sets the last word.
    int words[7] = { value, 0, kind == 1, kind == 2, kind == 3, 0, kind == 4 };
    BYTE frame[8 + sizeof words];
    const DWORD head[2] = { PLATMSG_RESULT_ACTION, sizeof words };
    std::memcpy(frame, head, sizeof head);
    std::memcpy(frame + 8, words, sizeof words);
    Send(frame, sizeof frame, 0);
}

int GetIdleSeconds()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return 120;
    // A stored value counts only as a REG_DWORD of exactly four bytes; anything else falls back to
    // 120 like a missing key. A stored 0 is returned as 0.
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG rc = RegQueryValueEx(hKey, "IdleSecond", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return 120;
    return static_cast<int>(value);
}
