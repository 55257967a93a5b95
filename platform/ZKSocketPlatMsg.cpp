// The platform messages that the socket handles itself. Every handler reads its record only
// after OnMessage has checked that the fixed fields are there; texts end at their terminator,
// their width or the end of the payload, whichever comes first. Server texts are never used as
// formats: they are arguments of our own formats or of resource strings checked by FormatChecked.
#include "host/base/error.h"
#include "host/sys/process.h"
#include "host/user/afxwin.h"
#include "host/user/message.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/OpenLink.h"
#include "platform/ProcessRegistration.h"
#include "platform/SafeFormat.h"
#include "platform/ZKChatEx.h"
#include "platform/ZKSocket.h"

#include <cstdlib>
#include <cstring>

namespace {

// SendMessage returns only after the window has handled WM_CLOSE, so callers set the flags that
// the closing may look at before they come here.
void SendCloseToMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && IsWindow(main->m_hWnd))
        main->SendMessage(WM_CLOSE);
}

// Writes the terminator into the frame itself and returns a pointer into it. The caller must have
// checked that LOGIN_NAME_WIDTH bytes are there, and the name lives no longer than the frame.
const char* NameAt(BYTE* p)
{
    char* name = reinterpret_cast<char*>(p);
    TerminateInWidth(name, LOGIN_NAME_WIDTH);
    return name;
}

// A reply frame {id; len; status 0} and the payload, sent without waiting.
void SendReply(CZKSocket& sock, DWORD id, const BYTE* payload, DWORD len)
{
    MsgHeader* msg = NewMsgFrame(id, payload, len, 0);
    if (!msg) {
        theLog.Printf("【CZKSocket::SendReply】no memory for reply %08X", id);
        return;
    }
    sock.Request(msg, nullptr, 0);
    std::free(msg);
}

} // namespace

// Returns 1 for most messages handled here, even when a short one was dropped, and 0 for an
// unknown id. The leave reply and the kick also return 0 after their handlers have run, as does a
// popup page while popups are not allowed. Cases without a size check leave it to their handler,
// or need no fixed payload.
BOOL CZKSocket::OnMessage(MsgHeader* frame)
{
    BYTE* p = MsgPayload(frame);
    const size_t n = frame->len;
    auto has = [&](size_t need) {
        if (n >= need)
            return true;
        theLog.Printf("【CZKSocket::OnMessage】message %08X of %zu bytes dropped: %zu needed", frame->id, n, need);
        return false;
    };
    switch (frame->id) {
    case PLATMSG_SET_FILTERS:
        OnSetFilters(frame);
        return 1;
    case PLATMSG_ENTER_CONFIRM:
        RegisterProcess(frame);
        return 1;
    case PLATMSG_NOTICE:
        if (has(NOTICE_FIXED_SIZE))
            OnNotice(frame);
        return 1;
    case PLATMSG_PLAYER_OFFLINE:
        if (has(LOGIN_NAME_WIDTH)) {
            CString text;
            text.Format("[%s] 断线了...", NameAt(p));
            FloatText(text);
            OnPlayerOffline(frame);
        }
        return 1;
    case PLATMSG_PLAYER_BACK:
        if (has(LOGIN_NAME_WIDTH)) {
            CString text;
            text.Format("[%s] 断线后回来了", NameAt(p));
            FloatText(text);
            OnPlayerBack(frame);
        }
        return 1;
    case PLATMSG_QUIT_ALLOWED:
        if (has(4))
            m_bMayClose = PayloadI32(p);
        return 1;
    case PLATMSG_QUESTION:
        if (has(QUESTION_FIXED_SIZE))
            OnQuestion(frame);
        return 1;
    case PLATMSG_QUERY_ADDR:
        OnQueryLocalAddr(frame);
        return 1;
    case PLATMSG_SHOW_MESSAGE:
        if (has(SHOW_MESSAGE_FIXED_SIZE))
            OnShowMessage(frame);
        return 1;
    case PLATMSG_USER_INFO:
        if (has(USER_INFO_SIZE))
            OnUserInfo(frame);
        return 1;
    case PLATMSG_POPUP_PAGE: {
        if (!m_bPopupAllowed)
            return 0;
        // The decoded page serves as a check only; OnPopupPage gets the raw frame.
        PopupPageRecord page;
        if (has(POPUP_RECORD_SIZE) && DecodePopupPage(p, n, &page))
            OnPopupPage(frame);
        return 1;
    }
    case PLATMSG_LEAVE_REPLY:
        OnLeaveReply(frame);
        return 0;
    case PLATMSG_TABLE_CLOSED:
        OnTableClosed();
        return 1;
    case PLATMSG_QUIT_REPLY:
        if (has(LOGIN_NAME_WIDTH))
            OnQuitReply(frame);
        return 1;
    case PLATMSG_AUTOPLAY:
        if (has(AUTOPLAY_RECORD_SIZE))
            OnAutoPlay(frame);
        return 1;
    case PLATMSG_OPTION_FLAGS:
        // The value travels in the header's status word, so there is no payload to check.
        m_dwOptionWord = frame->status;
        return 1;
    case PLATMSG_SCORE_LIST:
        OnScoreList(frame);
        return 1;
    case PLATMSG_KICKED:
        OnKicked(frame);
        return 0;
    default:
        return 0;
    }
}

// Gives an empty name until Login has set the launch record. Quit copies the result into a field
// of LOGIN_NAME_WIDTH bytes and relies on its ending inside that width.
CString CZKSocket::OwnUserName() const
{
    // The launch record's texts end inside their widths; a record filled by hand may not.
    char name[LOGIN_NAME_WIDTH] = {};
    if (m_pLaunch)
        std::memcpy(name, m_pLaunch->szUserName, sizeof name);
    TerminateInWidth(name, sizeof name);
    return CString(name);
}

void CZKSocket::OnPlayerOffline(MsgHeader* frame)
{
    if (frame->len < LOGIN_NAME_WIDTH)
        return;
    const char* name = NameAt(MsgPayload(frame));
    // The box runs while this handler is still using the frame, so the hold lasts until the box
    // has returned.
    CDispatchHold hold(*this);
    ShowMessage(FormatStringId(29929, "s", name), MB_OK, 5);
}

void CZKSocket::OnPlayerBack(MsgHeader* frame)
{
    if (frame->len < LOGIN_NAME_WIDTH)
        return;
    const char* name = NameAt(MsgPayload(frame));
    CDispatchHold hold(*this);
    ShowMessage(FormatStringId(29930, "s", name), MB_OK, 5);
}

int CZKSocket::ShowMessage(LPCSTR text, UINT type, int timeout)
{
    if (m_pfnMsgBox)
        return m_pfnMsgBox(text, type, timeout);
    return ShowMessageBox(text, type, timeout);
}

// An installed id hook comes first, then the text hook with the string loaded for it, and the
// built-in box last. A program that installs the text hook alone therefore still receives the
// messages given by id.
int CZKSocket::ShowMessageId(UINT stringId, UINT type, int timeout)
{
    if (m_pfnMsgBoxId)
        return m_pfnMsgBoxId(stringId, type, timeout);
    if (m_pfnMsgBox)
        return m_pfnMsgBox(LoadResourceText(stringId), type, timeout);
    return ShowMessageBoxId(stringId, type, timeout);
}

// Takes the same hook as ShowMessage and differs in the fallback, which is DoMessageBox instead of
// ShowMessageBox.
int CZKSocket::PlainBox(LPCSTR text, UINT type, int timeout)
{
    if (m_pfnMsgBox)
        return m_pfnMsgBox(text, type, timeout);
    return DoMessageBox(text, type, timeout);
}

int CZKSocket::PlainBoxId(UINT stringId, UINT type, int timeout)
{
    if (m_pfnMsgBoxId)
        return m_pfnMsgBoxId(stringId, type, timeout);
    if (m_pfnMsgBox)
        return m_pfnMsgBox(LoadResourceText(stringId), type, timeout);
    return DoMessageBoxId(stringId, type, timeout);
}

// The payload is not used. The flag lets UnregisterProcess take back only a registration made
// here, and only once.
void CZKSocket::RegisterProcess(MsgHeader*)
{
    m_bProcessRegistered = TRUE;
    WriteProcessRegistration(GetProgramFileName(), GetCurrentProcessId(), TRUE);
}

void CZKSocket::UnregisterProcess()
{
    if (!m_bProcessRegistered)
        return;
    m_bProcessRegistered = FALSE;
    WriteProcessRegistration(GetProgramFileName(), GetCurrentProcessId(), FALSE);
}

// The string id selects the layout of the trailing data. With -1 there is no box and the data is
// the link; with 0 the data is the text, a terminator and the link; any other id names a resource
// string and the data is again the link.
void CZKSocket::OnNotice(MsgHeader* frame)
{
    NoticeRecord r;
    if (!DecodeNotice(MsgPayload(frame), frame->len, &r))
        return;
    CString text;
    CString link;
    if (r.nStringId == -1) {
        link = ReadTrailingText(r.pData, r.nDataLen);
    } else if (r.nStringId == 0) {
        const size_t textLen = BoundedLength(r.pData, r.nDataLen);
        text = ReadTrailingText(r.pData, textLen);
        // Without a terminator the text fills the data and the link stays empty. With 20 bytes and
        // a text of 2, the link starts at offset 3 and may take 17 bytes.
        if (textLen < r.nDataLen)
            link = ReadTrailingText(r.pData + textLen + 1, r.nDataLen - textLen - 1);
        int codePage = 936;
        // The offset counts from the start of the trailing data and needs four bytes there: in 20
        // bytes 16 is the last that fits. The sum is taken in 64 bits so that a large offset
        // cannot wrap. Otherwise the text is taken as code page 936.
        if (r.nCodePageOffset >= 0 && static_cast<unsigned long long>(r.nCodePageOffset) + 4 <= r.nDataLen)
            codePage = PayloadI32(r.pData + r.nCodePageOffset);
        text = ConvertToLocal(text, codePage);
    } else {
        text = GetLangRscString(r.nStringId);
        link = ReadTrailingText(r.pData, r.nDataLen);
    }

    // The user's answer decides about the link alone; the close and the disconnect below follow
    // whatever was pressed. Without a box the link needs no answer.
    BOOL linkAllowed = TRUE;
    if (r.nStringId != -1) {
        CDispatchHold hold(*this);
        if (ShowMessage(text, static_cast<UINT>(r.nBoxType), 0) != r.nExpected)
            linkAllowed = FALSE;
    }
    if (r.nOpenLink != -1 && linkAllowed && !link.IsEmpty())
        OpenServerLink(link); // web addresses only, never through a shell
    if (r.nCloseAfter)
        Close();
    if (r.nDisconnectAfter) {
        // Both flags are set before Disconnect, so that whatever it sets off already finds them.
        m_bMayClose = TRUE;
        m_bCloseRequested = TRUE;
        Disconnect(0);
    }
}

void CZKSocket::OnQuestion(MsgHeader* frame)
{
    if (frame->len == QUESTION_FIXED_SIZE)
        return; // a question without its text
    QuestionRecord q;
    if (!DecodeQuestion(MsgPayload(frame), frame->len, &q))
        return;
    char* answerText = nullptr;
    int answer;
    {
        // The inner block ends the hold before the reply is sent. The box allocates the answer
        // text only through the pointer passed here, and this function frees it.
        CDispatchHold hold(*this);
        answer = DoQuestionBox(q.strText, q.nBoxType, q.nCountdown, q.nWantText ? &answerText : nullptr);
    }
    // {question id; answer; answer text with its terminator when there is one}
    const size_t textLen = answerText ? std::strlen(answerText) + 1 : 0;
    // An answer of "yes" counts 4 bytes with its terminator and makes a payload of 12. A text
    // longer than MAX_MSG_SIZE is left out, and the server still gets the question id and the
    // answer in 8 bytes.
    const size_t len = 8 + (textLen > MAX_MSG_SIZE ? 0 : textLen);
    BYTE* payload = static_cast<BYTE*>(std::calloc(1, len));
    if (payload) {
        std::memcpy(payload, &q.nQuestionId, 4);
        std::memcpy(payload + 4, &answer, 4);
        if (len > 8)
            std::memcpy(payload + 8, answerText, textLen);
        SendReply(*this, PLATMSG_QUESTION_REPLY, payload, static_cast<DWORD>(len));
        std::free(payload);
    }
    std::free(answerText);
}

// Without a socket or an address nothing is sent back, and the log is the only trace. Port 5000
// (0x1388) leaves as the bytes 13 88 00 00.
void CZKSocket::OnQueryLocalAddr(MsgHeader*)
{
    SOCKADDR_IN sa {};
    int len = sizeof sa;
    if (m_hSocket == INVALID_SOCKET || !GetSockName(reinterpret_cast<SOCKADDR*>(&sa), &len)) {
        theLog.Printf("【CZKSocket::OnQueryLocalAddr】no local address (%d)", WSAGetLastError());
        return;
    }
    // Both in network byte order as the socket layer gives them; the port in the low 16 bits.
    const DWORD words[2] = { sa.sin_addr.s_addr, static_cast<DWORD>(sa.sin_port) };
    SendReply(*this, PLATMSG_ADDR_REPLY, reinterpret_cast<const BYTE*>(words), sizeof words);
}

void CZKSocket::OnShowMessage(MsgHeader* frame)
{
    ShowMessageRecord r;
    if (!DecodeShowMessage(MsgPayload(frame), frame->len, &r))
        return;
    // A negative timeout from the server becomes 0, the value that other handlers pass for boxes
    // without a countdown.
    const int timeout = r.nTimeout < 0 ? 0 : r.nTimeout;
    CDispatchHold hold(*this);
    if (r.nStringId != 0)
        ShowMessageId(static_cast<UINT>(r.nStringId), static_cast<UINT>(r.nBoxType), timeout);
    else
        ShowMessage(r.strText, static_cast<UINT>(r.nBoxType), timeout);
}

void CZKSocket::OnUserInfo(MsgHeader* frame)
{
    BYTE* p = MsgPayload(frame);
    if (frame->len < USER_INFO_SIZE)
        return;
    // Records of other players are ignored. NameAt has already terminated the name inside the
    // frame, so the stored copy is terminated too.
    if (SameUserName(NameAt(p), static_cast<LPCSTR>(OwnUserName())))
        std::memcpy(m_abUserInfo, p, USER_INFO_SIZE);
}

// The text is copied out first, then the connection is closed before the box opens, so the user
// reads it with the socket already gone. OnClose comes last, after the box has been dismissed.
void CZKSocket::OnLeaveReply(MsgHeader* frame)
{
    const CString text = ReadTrailingText(MsgPayload(frame), frame->len);
    Close();
    m_nCloseReason = 5;
    if (m_bMsgBoxAllowed)
        PlainBox(FormatStringId(29919, "s", static_cast<LPCSTR>(text)), MB_ICONHAND, 0);
    OnClose(-1);
}

void CZKSocket::OnTableClosed()
{
    // Set before the box and before WM_CLOSE, which the main window handles inside the call below.
    m_bMayClose = TRUE;
    m_bCloseRequested = TRUE;
    if (m_bMsgBoxAllowed)
        PlainBoxId(29934, MB_ICONASTERISK, 0);
    SendCloseToMainWindow();
}

void CZKSocket::OnQuitReply(MsgHeader* frame)
{
    if (frame->len < LOGIN_NAME_WIDTH)
        return;
    const char* name = NameAt(MsgPayload(frame));
    CDispatchHold hold(*this);
    if (SameUserName(name, static_cast<LPCSTR>(OwnUserName()))) {
        if (frame->status == 1) {
            // Set before Close and WM_CLOSE, so that the code they run can already see that the
            // quit was granted.
            m_bQuitConfirmed = TRUE;
            Close();
            SendCloseToMainWindow();
        } else {
            ShowMessageId(29944, MB_OK, 5);
        }
    } else {
        CString text;
        text.Format("[%s] 托管退出了游戏", name);
        FloatText(text);
        OnPlayerQuit(frame);
    }
}

// A status other than 1 answers our own request; status 1 announces a change for the player named
// in the record. The answer shows its box first and then calls OnAutoPlayChanged, while the
// announcement calls it first.
void CZKSocket::OnAutoPlay(MsgHeader* frame)
{
    BYTE* p = MsgPayload(frame);
    if (frame->len < AUTOPLAY_RECORD_SIZE)
        return;
    const WORD kind = PayloadU16(p);
    // Two numbers share this word: 0x0302 holds 2 in the low byte and 3 in the high byte. The
    // refusal text 29942 takes the high byte alone, the texts for our own change take both, low
    // byte first.
    const WORD detail = PayloadU16(p + 2);
    const char* name = NameAt(p + 4);
    CDispatchHold hold(*this);
    if (frame->status != 1) {
        // The answer to our own request.
        if (kind == 1)
            ShowMessageId(29940, MB_OK, 5);
        else if (detail == 0)
            ShowMessageId(29941, MB_OK, 5);
        else
            ShowMessage(FormatStringId(29942, "d", detail >> 8), MB_OK, 5);
        OnAutoPlayChanged(frame);
        hold.Release();
        return;
    }
    OnAutoPlayChanged(frame);
    // Released before the box, unlike in the branch above, so that this box does not keep the
    // dispatch held while it is open.
    hold.Release();
    if (SameUserName(name, static_cast<LPCSTR>(OwnUserName()))) {
        // Kinds 1 and 2 show their box with timeout 0, other kinds with 5. When the main window is
        // not visible no box appears, but OnAutoPlayChanged has already run.
        const UINT id = kind == 1 ? 29943 : kind == 2 ? 29946 : 29947;
        if (IsMainWindowVisible())
            PlainBox(
                FormatStringId(id, "dd", detail & 0xFF, detail >> 8), MB_ICONASTERISK, kind == 1 || kind == 2 ? 0 : 5);
        return;
    }
    CString text;
    if (kind == 0)
        text.Format("[%s] 解除了托管状态", name);
    else if (kind == 2)
        text.Format("[%s] 因为超时进入了托管状态，现在由服务器暂时代他玩...", name);
    else
        text.Format("[%s] 进入了托管状态，现在由服务器暂时代他玩...", name);
    FloatText(text);
}

void CZKSocket::OnScoreList(MsgHeader* frame)
{
    BYTE* p = MsgPayload(frame);
    // The division drops an incomplete record at the end, so each index below count lies wholly
    // inside the payload. An empty payload gives no records.
    const size_t count = frame->len / SCORE_RECORD_SIZE;
    CDispatchHold hold(*this);
    if (m_pChat && m_pChat->GetSafeHwnd() && IsWindow(m_pChat->GetSafeHwnd()))
        for (size_t i = 0; i < count; ++i) {
            BYTE* rec = p + i * SCORE_RECORD_SIZE;
            m_pChat->SetUserStatus(NameAt(rec), PayloadI32(rec + 20));
        }
    // The chat list takes the number at offset 20 of each record whatever the status; the box
    // takes the one at offset 24 and appears for status 1 only. Text 29945 is the heading,
    // followed by one line per record.
    if (frame->status == 1 && IsMainWindowVisible()) {
        CString text = LoadResourceText(29945);
        for (size_t i = 0; i < count; ++i) {
            BYTE* rec = p + i * SCORE_RECORD_SIZE;
            text.AppendFormat("[%s] : %d\n", NameAt(rec), PayloadI32(rec + 24));
        }
        ShowMessage(text, MB_ICONASTERISK, 30);
    }
}

// The status selects the close reason and the message: 1, 2, 4 and 8 become reasons 1, 2, 3 and 4,
// and anything else becomes 0. The message is built before Close and shown after it, and OnClose
// follows once the box is gone.
void CZKSocket::OnKicked(MsgHeader* frame)
{
    const CString text = ReadTrailingText(MsgPayload(frame), frame->len);
    const LPCSTR t = text;
    // A text of its own, or a string shown as it stands.
    CString message;
    UINT messageId = 0;
    switch (frame->status) {
    case 1:
        m_nCloseReason = 1;
        message = FormatStringId(29920, "s", t);
        break;
    case 2:
        m_nCloseReason = 2;
        messageId = 29917;
        break;
    case 4:
        m_nCloseReason = 3;
        // For this status the text is a user name. Our own name gets a fixed string, another name
        // is put into text 29935.
        if (std::strcmp(t, static_cast<LPCSTR>(OwnUserName())) == 0)
            messageId = 29918;
        else
            message = FormatStringId(29935, "s", t);
        break;
    case 8:
        m_nCloseReason = 4;
        message = FormatStringId(29921, "s", t);
        break;
    default:
        m_nCloseReason = 0;
        messageId = 29922;
        break;
    }
    Close();
    if (m_bMsgBoxAllowed) {
        if (messageId)
            PlainBoxId(messageId, MB_ICONHAND, 0);
        else
            PlainBox(message, MB_ICONHAND, 0);
    }
    OnClose(-1);
}
