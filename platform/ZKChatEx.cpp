/*
 * Wraps the chat control's dispatch calls and builds the two byte blocks it is fed, a column
 * layout and the player's own row. InitChatControl ties them together: it sets host and port,
 * connects, sends the layout, then adds the row. Both blocks come from Pack and must hold the same
 * columns in the same order and widths, because the row is sent with the layout's size.
 */
#include "platform/ZKChatEx.h"

#include "host/base/codepage.h"
#include "host/base/cstring.h"
#include "platform/LaunchParams.h"
#include "platform/SkinPaths.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CZKChatEx, CWnd)

using host::DispArg;

CZKChatEx::CZKChatEx() { m_version.Locate("ZKChatEx.dll", "Share"); }

void CZKChatEx::SetServerHost(LPCSTR host)
{
    InvokeHelper(kChatSetServerHost, DISPATCH_PROPERTYPUT, { DispArg::Str(host) });
}

void CZKChatEx::SetServerPort(SHORT port)
{
    InvokeHelper(kChatSetServerPort, DISPATCH_PROPERTYPUT, { DispArg::I2(port) });
}

BOOL CZKChatEx::Connect() { return InvokeLong(kChatConnect, {}) ? TRUE : FALSE; }

void CZKChatEx::Refresh() { InvokeVoid(kChatRefresh, {}); }

// The handle travels as a 32-bit value, which is enough because window handles have 32 significant
// bits on 64-bit Windows too.
HWND CZKChatEx::GetUserListWnd() { return Long32ToHandle<HWND>(InvokeLong(kChatGetUserListWnd, {})); }

BOOL CZKChatEx::AddUser(const void* row, LONG size, LPCSTR text1, LPCSTR text2, LPCSTR text3, LONG value, LONG flags)
{
    return InvokeLong(kChatAddUser,
               { DispArg::Ptr(row), DispArg::I4(size), DispArg::Str(text1), DispArg::Str(text2), DispArg::Str(text3),
                   DispArg::I4(value), DispArg::I4(flags) })
        ? TRUE
        : FALSE;
}

BOOL CZKChatEx::SetColumns(const void* layout, LONG size)
{
    return InvokeLong(kChatSetColumns, { DispArg::Ptr(layout), DispArg::I4(size) }) ? TRUE : FALSE;
}

BOOL CZKChatEx::SetLimit(SHORT lines) { return InvokeLong(kChatSetLimit, { DispArg::I2(lines) }) ? TRUE : FALSE; }

void CZKChatEx::Initialize() { InvokeVoid(kChatInitialize, {}); }

BOOL CZKChatEx::CanClose() { return InvokeLong(kChatCanClose, {}) ? TRUE : FALSE; }

void CZKChatEx::EnableControl(BOOL enable) { InvokeVoid(kChatEnableControl, { DispArg::Bool(enable) }); }

LONG CZKChatEx::SetUserStatus(LPCSTR name, LONG value)
{
    return InvokeLong(kChatSetUserStatus, { DispArg::Str(name), DispArg::I4(value) });
}

LONG CZKChatEx::SetUserScore(LPCSTR name, LONG score)
{
    return InvokeLong(kChatSetUserScore, { DispArg::Str(name), DispArg::I4(score) });
}

void CZKChatEx::SetOption(BOOL option) { InvokeVoid(kChatSetOption, { DispArg::Bool(option) }); }

void CZKChatEx::AddText(LPCSTR text) { InvokeVoid(kChatAddText, { DispArg::Str(text) }); }

namespace {

void Put32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Copies text into a zeroed field, keeping its terminator and never ending inside a
// double-byte character.
void PutField(BYTE* field, int width, LPCSTR text)
{
    if (!text)
        return;
    size_t n = 0;
    // One byte is held back for the terminator, which is not written here but left over from
    // Pack's memset. With width 4 the limit is 3: after "ab" a double-byte character would need 4
    // bytes, so it is left out whole.
    const size_t limit = static_cast<size_t>(width - 1);
    while (text[n]) {
        const size_t step = host::IsGbkLead(static_cast<unsigned char>(text[n])) && text[n + 1] ? 2 : 1;
        if (n + step > limit)
            break;
        n += step;
    }
    std::memcpy(field, text, n);
}

struct Column {
    int nWidth;
    CString strText;
};

int Pack(const Column* columns, int count, BYTE (&out)[kChatBlobSize])
{
    // The block holds the total size, the column count, one width per column, then the texts in
    // fields of those widths; with two columns the first text starts at 8 + 4 * 2 = 16.
    // kChatBlobSize must cover 28 bytes plus the widths of five columns, so check it when a column
    // is added or widened.
    std::memset(out, 0, sizeof(out));
    int total = 8 + 4 * count;
    for (int i = 0; i < count; ++i)
        total += columns[i].nWidth;
    Put32(out, static_cast<DWORD>(total));
    Put32(out + 4, static_cast<DWORD>(count));
    BYTE* field = out + 8 + 4 * count;
    for (int i = 0; i < count; ++i) {
        Put32(out + 8 + 4 * i, static_cast<DWORD>(columns[i].nWidth));
        PutField(field, columns[i].nWidth, columns[i].strText);
        field += columns[i].nWidth;
    }
    return total;
}

CString Title(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

} // namespace

int BuildChatColumnBlob(UINT c3, UINT c4, LPCSTR extra, BYTE (&out)[kChatBlobSize])
{
    Column columns[5];
    int n = 0;
    columns[n++] = { kChatNameWidth, Title(29923) };
    columns[n++] = { kChatNameWidth, Title(29924) };
    if (c3)
        columns[n++] = { kChatColumnWidth, Title(c3) };
    if (c4)
        columns[n++] = { kChatColumnWidth, Title(c4) };
    // Here extra only decides whether the column exists; its text goes into the row block.
    if (extra)
        columns[n++] = { kChatExtraWidth, Title(29927) };
    return Pack(columns, n, out);
}

int BuildChatRowBlob(const LaunchParams& lp, UINT c3, UINT c4, LPCSTR extra, BYTE (&out)[kChatBlobSize])
{
    Column columns[5];
    int n = 0;
    // strnlen bounds each read, so a launch field that fills its whole width without a terminator
    // is still read correctly.
    columns[n++] = { kChatNameWidth, CString(lp.szUserName, static_cast<int>(strnlen(lp.szUserName, 20))) };
    columns[n++] = { kChatNameWidth, CString(lp.szNickName, static_cast<int>(strnlen(lp.szNickName, 20))) };
    if (c3)
        columns[n++] = { kChatColumnWidth, CString(lp.szChatColumn3, static_cast<int>(strnlen(lp.szChatColumn3, 16))) };
    if (c4) {
        CString value;
        value.Format("%d", lp.nChatColumn4);
        columns[n++] = { kChatColumnWidth, value };
    }
    if (extra)
        columns[n++] = { kChatExtraWidth, CString(extra) };
    return Pack(columns, n, out);
}

void InitChatControl(CZKChatEx* chat, UINT c3, UINT c4, LPCSTR extra, int reserved, BOOL onlooker)
{
    (void)reserved;
    (void)onlooker;
    if (!chat)
        return;
    const LaunchParams& lp = g_launchParams;
    chat->EnableControl(TRUE);
    chat->SetServerHost(CString(lp.szChatHost, static_cast<int>(strnlen(lp.szChatHost, sizeof(lp.szChatHost)))));
    // The cast keeps the 16 bits of the port but not its sign: 40000 goes out as -25536.
    chat->SetServerPort(static_cast<SHORT>(lp.wChatPort));
    // The result is not looked at, so the layout and the row are sent even when the connection
    // fails.
    chat->Connect();
    BYTE layout[kChatBlobSize];
    const int size = BuildChatColumnBlob(c3, c4, extra, layout);
    chat->SetColumns(layout, size);
    BYTE row[kChatBlobSize];
    // The returned size is dropped because it equals size: the same c3, c4 and extra select the
    // same columns in both builders. A condition changed in one must change in the other.
    BuildChatRowBlob(lp, c3, c4, extra, row);
    chat->AddUser(row, size,
        CString(lp.szLoginField2, static_cast<int>(strnlen(lp.szLoginField2, sizeof(lp.szLoginField2)))), nullptr,
        nullptr, g_skinPaths.nLoginValue, 0);
}
