// The chat control wrapper, the layout and row blobs of its user list, and the table's set-up.
#pragma once

#include "platform/ComponentVersion.h"
#include "platform/ControlWrapper.h"

struct LaunchParams;

#define ZKCHATEX_CLSID "{BD09250B-AE60-4414-9421-9222D9D5DB9A}"

// Dispatch ids of the chat control.
enum ZKChatDispId : DISPID {
    kChatSetServerHost = 18,
    kChatSetServerPort = 19,
    kChatConnect = 35,
    kChatRefresh = 41,
    kChatGetUserListWnd = 44,
    kChatAddUser = 47,
    kChatSetColumns = 49,
    kChatSetLimit = 50,
    kChatInitialize = 53,
    kChatCanClose = 56,
    kChatEnableControl = 57,
    kChatSetUserStatus = 64,
    kChatSetUserScore = 66,
    kChatSetOption = 70,
    kChatAddText = 75,
};

class CZKChatEx : public CControlWrapper {
    DECLARE_DYNAMIC(CZKChatEx)
public:
    CZKChatEx(); // reads the version of "ZKChatEx.dll" in the platform folder

    LPCSTR GetClsid() const override { return ZKCHATEX_CLSID; }
    const CComponentVersion& GetVersion() const { return m_version; }

    void SetServerHost(LPCSTR host);
    void SetServerPort(SHORT port);
    BOOL Connect();
    void Refresh();
    HWND GetUserListWnd();
    BOOL AddUser(const void* row, LONG size, LPCSTR text1, LPCSTR text2, LPCSTR text3, LONG value, LONG flags);
    BOOL SetColumns(const void* layout, LONG size);
    BOOL SetLimit(SHORT lines);
    void Initialize();
    BOOL CanClose();
    void EnableControl(BOOL enable);
    LONG SetUserStatus(LPCSTR name, LONG value);
    LONG SetUserScore(LPCSTR name, LONG score);
    void SetOption(BOOL option);
    // One mark-up line: "\r\n<s=%d,c=#%02X#%02X#%02X,b>" and the text.
    void AddText(LPCSTR text);

private:
    CComponentVersion m_version;
};

// The user list's blobs: u32 total size, u32 column count, one u32 width per column, then one
// field of that width per column. A text is cut to its width less its terminator.
constexpr size_t kChatBlobSize = 1024;
constexpr int kChatNameWidth = 20;
constexpr int kChatColumnWidth = 16;
constexpr int kChatExtraWidth = 20;

// Column titles: user name (29923), second name (29924), column 3 (title c3) and column 4
// (title c4) when their ids are not 0, the extra column (29927) when extra is not null.
// Returns the total size.
int BuildChatColumnBlob(UINT c3, UINT c4, LPCSTR extra, BYTE (&out)[kChatBlobSize]);
// The own row in the same columns: names, column 3 text, column 4 as "%d", the extra text.
int BuildChatRowBlob(const LaunchParams& lp, UINT c3, UINT c4, LPCSTR extra, BYTE (&out)[kChatBlobSize]);

// Enables the control, points it at the chat server of the launch record, sets the columns and
// adds the own row. The last two arguments have no role here.
void InitChatControl(CZKChatEx* chat, UINT c3, UINT c4, LPCSTR extra, int reserved = 0, BOOL onlooker = FALSE);
