// The platform's own messages on the game connection: the login request and its reply, the
// client's requests, and the records of the messages the socket handles itself. Every reader
// here takes the payload with its length and checks each count, length and offset against it
// before it reads.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "platform/LaunchParams.h"
#include "platform/MsgHeader.h"

#include <cstddef>

// Sent by the client.
#define PLATMSG_LOGIN 512
#define PLATMSG_KEEPALIVE 513
#define PLATMSG_LEAVE 514
#define PLATMSG_READY 520
#define PLATMSG_QUIT 538
#define PLATMSG_AUTOPLAY_REQUEST 539 // {int mode: 1 on, 0 off, 2 on because the time ran out; char[20] user name}
#define PLATMSG_RESULT_ACTION 372
// Handled by the socket.
#define PLATMSG_ENTER_CONFIRM 417
#define PLATMSG_NOTICE 549
#define PLATMSG_PLAYER_OFFLINE 553
#define PLATMSG_PLAYER_BACK 554
#define PLATMSG_QUIT_ALLOWED 557
#define PLATMSG_QUESTION 560
#define PLATMSG_QUERY_ADDR 561
#define PLATMSG_SHOW_MESSAGE 564
#define PLATMSG_USER_INFO 580
#define PLATMSG_POPUP_PAGE 585
#define PLATMSG_LEAVE_REPLY 0x80000202u
#define PLATMSG_TABLE_CLOSED 0x80000219u
#define PLATMSG_QUIT_REPLY 0x8000021Au
#define PLATMSG_AUTOPLAY 0x8000021Bu
#define PLATMSG_OPTION_FLAGS 0x8000021Cu
#define PLATMSG_QUESTION_REPLY 0x80000230u
#define PLATMSG_ADDR_REPLY 0x80000231u
#define PLATMSG_SCORE_LIST 0x80000233u
#define PLATMSG_LOGIN_REPLY 0x80000200u

// The message the game hall's window gets when the client runs (wParam 1) or has gone (0).
#define WM_ZK_SWITCH_NOTIFY 0x1212
#define ZK_SWITCH_WINDOW_TITLE "switch window"
#define ZK_MPID_KEY "Software\\Zekora\\Game\\Share\\Settings\\MPID"

// ---- Login ---------------------------------------------------------------------------------------

#define LOGIN_REQUEST_SIZE 108
#define LOGIN_NAME_WIDTH 20

// One seat of the login reply, in place in the reply frame.
struct LoginSeatEntry {
    DWORD dwIdCodePage; // high 16 bits: code page of szNickName (0 none); low 16 bits: id
    char szUserName[20];
    char szNickName[20]; // converted to the local code page on arrival
    DWORD dwReserved;
};
static_assert(sizeof(LoginSeatEntry) == 48, "wire record");

// The 108-byte payload of 512: user name, field 2, field 1, the value, the 0-based seat, 3.
void EncodeLoginRequest(const LaunchParams& lp, int seat, BYTE (&out)[LOGIN_REQUEST_SIZE]);

// The reply's payload (after the status word) as it lies in the frame.
struct LoginReplyView {
    WORD nCount = 0;
    WORD wValue = 0;
    LoginSeatEntry* pEntries = nullptr; // null when nCount is 0
    DWORD nLen1 = 0;
    BYTE* pData1 = nullptr;
    BOOL bHasBlock2 = FALSE;
    DWORD nLen2 = 0;
    BYTE* pData2 = nullptr;
};
// FALSE (with a log line) when the entries or either block would reach past the payload. The
// entries' texts are terminated inside their widths in place.
BOOL DecodeLoginReply(MsgHeader* reply, LoginReplyView* out);

// ---- Records of the handled messages --------------------------------------------------------------

// 549: seven words, then the data.
struct NoticeRecord {
    int nStringId; // -1 no box, 0 inline text, else an id of the platform language file
    int nBoxType;
    int nExpected;
    int nOpenLink; // -1 no
    int nCloseAfter;
    int nDisconnectAfter;
    int nCodePageOffset; // from the start of the data
    const BYTE* pData;
    size_t nDataLen;
};
#define NOTICE_FIXED_SIZE 28
BOOL DecodeNotice(const BYTE* p, size_t n, NoticeRecord* out);

// 560: four words, then the question text.
struct QuestionRecord {
    int nQuestionId;
    int nBoxType;
    int nCountdown;
    int nWantText;
    CString strText;
};
#define QUESTION_FIXED_SIZE 16
BOOL DecodeQuestion(const BYTE* p, size_t n, QuestionRecord* out);

// 564: three words, then the text.
struct ShowMessageRecord {
    int nStringId;
    int nBoxType;
    int nTimeout;
    CString strText;
};
#define SHOW_MESSAGE_FIXED_SIZE 12
BOOL DecodeShowMessage(const BYTE* p, size_t n, ShowMessageRecord* out);

// 585, in place: the title and the address are terminated inside their widths.
#define POPUP_TITLE_WIDTH 128
#define POPUP_URL_WIDTH 512
#define POPUP_RECORD_SIZE (POPUP_TITLE_WIDTH + POPUP_URL_WIDTH + 8)
struct PopupPageRecord {
    const char* pszTitle;
    const char* pszUrl;
    int nWidth;
    int nHeight;
};
BOOL DecodePopupPage(BYTE* p, size_t n, PopupPageRecord* out);

// 0x8000021B: {u16 kind; u16 detail; char[20] user name}.
#define AUTOPLAY_RECORD_SIZE 24
#define USER_INFO_SIZE 44
#define SCORE_RECORD_SIZE 28

// ---- Texts ---------------------------------------------------------------------------------------

// A trailing text: up to its terminator or the end of what is there, whichever comes first.
CString ReadTrailingText(const BYTE* p, size_t n);
// The length of a text that ends at its terminator or at n.
size_t BoundedLength(const BYTE* p, size_t n);
// Makes a fixed-width text end inside its width, cutting before a double-byte character that
// the cut would split.
void TerminateInWidth(char* field, size_t width);
// User names as the platform compares them: ASCII letters without regard to case, the second
// byte of a double-byte character exactly.
BOOL SameUserName(const char* a, const char* b);
// In place, between two code pages through the converter ("__" for what the target lacks), when
// the converter is there and the pages differ. The text stays inside its width.
void ConvertFieldCodePage(char* field, size_t width, int fromCodePage, int toCodePage);
// Converted copy of a text from a code page to the local one, when the converter is there.
CString ConvertToLocal(const CString& text, int fromCodePage);

// Little-endian reads from a payload the caller has checked.
inline DWORD PayloadU32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline int PayloadI32(const BYTE* p) { return static_cast<int>(PayloadU32(p)); }
inline WORD PayloadU16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
