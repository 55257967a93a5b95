/*
 * Draws a chat box and keeps the user table behind it, both held in one ChatControl that its two
 * windows share. MakeChatControl registers the window classes once and builds the object, whose
 * pointer in GWLP_USERDATA lets the window procedures pass messages on to ChatProc and ListProc.
 * Calls to Invoke fill the user rows and add parsed lines, while typed or pasted bytes gather in
 * m_strTyped until Return makes a line of them. Both sorts of line end in AddLine, which trims the
 * history and invalidates the window, so that Paint draws them at the next WM_PAINT.
 */
#include "host/com/chatctrl.h"

#include "host/base/codepage.h"
#include "host/base/hostlog.h"
#include "host/com/builtin.h"
#include "host/com/dispatch.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/gdi/text.h"
#include "host/user/clipboard.h"
#include "host/user/dialog.h"
#include "host/user/input.h"
#include "host/user/message.h"
#include "host/user/paint.h"
#include "host/user/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace host {

namespace {

const char kChatClass[] = "ZKChatExWnd";
const char kListClass[] = "ZKChatUserList";

// Reads two hex digits of either case, so "a0" gives 160. A character that is no hex digit gives
// -1 at once, so a text ending at p[0] is not read any further.
int Hex2(const char* p)
{
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        const char c = p[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= c - '0';
        else if (c >= 'A' && c <= 'F')
            v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v |= c - 'a' + 10;
        else
            return -1;
    }
    return v;
}

// Little-endian and byte by byte, so p needs no alignment: 2C 01 00 00 gives 300. The top byte is
// widened before its shift to keep it out of the sign bit of an int.
DWORD Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// A blob of the user list: sizes and widths checked against its length; cells cut to widths.
bool ParseBlob(const void* data, LONG size, std::vector<int>* widths, std::vector<std::string>* cells)
{
    // The blob is a 4-byte total, a 4-byte count, that many 4-byte widths, then the cells back to
    // back, each taking its full width. Rejecting sizes below 8, negative ones included, makes
    // both header reads and the later cast to DWORD sound.
    if (!data || size < 8)
        return false;
    const BYTE* p = static_cast<const BYTE*>(data);
    const DWORD total = Get32(p);
    const DWORD count = Get32(p + 4);
    // The count is capped before it is multiplied, so 4 * count cannot overflow. With two columns
    // the cells start at 8 + 4 * 2 = 16, and the total must reach at least that far.
    if (total > static_cast<DWORD>(size) || count > 16 || 8 + 4 * count > total)
        return false;
    size_t at = 8 + 4 * count;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD w = Get32(p + 8 + 4 * i);
        // A width of 0 is refused because the cell's last byte is kept for a terminator and w - 1
        // would wrap around. Widths 10 and 20 after an offset of 16 need a total of at least 46.
        if (w == 0 || w > 256 || at + w > total)
            return false;
        if (widths)
            widths->push_back(static_cast<int>(w));
        // The text ends at its first zero byte or after w - 1 bytes, so a cell without a
        // terminator still stays inside its own width.
        if (cells)
            cells->push_back(std::string(
                reinterpret_cast<const char*>(p + at), strnlen(reinterpret_cast<const char*>(p + at), w - 1)));
        at += w;
    }
    return true;
}

// Cell 0 of a row is the user's name and the key by which AddUser, SetCell and LVM_FINDITEM look a
// row up. Setting the text of column 0 through the list messages therefore renames the user for
// all three.
class ChatControl : public IControlDispatch {
public:
    ~ChatControl() override
    {
        // The handle may already be dead, since destroying a parent window destroys its children
        // too. Destroying the box takes the list window with it, so m_hList needs no call of its
        // own.
        if (IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
    }

    bool Create(const ControlCreateParams& params)
    {
        m_hWnd = CreateControlWindow(kChatClass, WS_VISIBLE, params, this);
        if (!m_hWnd)
            return false;
        // Made without WS_VISIBLE, as the list serves only to answer messages. If it cannot be
        // made, Create fails and the destructor removes the box that already exists.
        m_hList = CreateWindowEx(0, kListClass, "", WS_CHILD, 0, 0, 10, 10, m_hWnd, nullptr, nullptr, nullptr);
        if (!m_hList)
            return false;
        SetWindowLong(m_hList, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }

    HWND GetControlWindow() const override { return m_hWnd; }

    // The flags are ignored and the id alone picks the action. Result is written only after
    // success and may be null; an unknown id or a failed argument check returns FALSE and leaves
    // it untouched.
    BOOL Invoke(DISPID id, WORD, const std::vector<DispArg>& args, DispArg* result) override
    {
        LONG answer = 0;
        switch (id) {
        case 18:
        case 19:
        case 41:
        case 53:
        case 57:
        case 70:
            break; // settings of the chat server, which is not there
        case 35:
            answer = TRUE; // connects nowhere
            break;
        case 44:
            answer = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(m_hList));
            break;
        case 47:
            if (!ArgsAre(args,
                    { DispArg::kPtr, DispArg::kI4, DispArg::kStr, DispArg::kStr, DispArg::kStr, DispArg::kI4,
                        DispArg::kI4 }))
                return FALSE;
            // Only the blob and its size are used; the other five arguments are checked for their
            // kind and then dropped.
            answer = AddUser(args[0].pData, args[1].nValue);
            break;
        case 49:
            if (!ArgsAre(args, { DispArg::kPtr, DispArg::kI4 }))
                return FALSE;
            answer = ParseBlob(args[0].pData, args[1].nValue, &m_vWidths, nullptr) ? TRUE : FALSE;
            break;
        case 50:
            // A limit of zero or less falls back to 200, so m_nLimit stays at least 1. Lines
            // already over a lowered limit go when the next line is added.
            if (args.size() == 1)
                m_nLimit = args[0].nValue > 0 ? args[0].nValue : 200;
            answer = TRUE;
            break;
        case 56:
            answer = TRUE;
            break;
        case 64:
        case 66:
            if (!ArgsAre(args, { DispArg::kStr, DispArg::kI4 }))
                return FALSE;
            // The two ids differ only in the column they write: 66 sets column 2 and 64 sets
            // column 3.
            answer = SetCell(args[0].str, id == 66 ? 2 : 3, args[1].nValue);
            break;
        case 75:
            if (!ArgsAre(args, { DispArg::kStr }))
                return FALSE;
            AddLine(ParseChatLine(args[0].str.c_str()));
            break;
        default:
            return FALSE;
        }
        if (result)
            *result = DispArg::I4(answer);
        return TRUE;
    }

    LRESULT ChatProc(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            Paint(dc);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A click anywhere in the box puts the keyboard on its input line.
            if (GetFocus() != m_hWnd)
                SetFocus(m_hWnd);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // PaintInput draws the caret only while the box has the focus, so a change of focus
            // must repaint the input line.
            InvalidateInput();
            return 0;
        case WM_GETDLGCODE:
            // Without this answer a dialog would keep Return for its default button and the box
            // would never see it.
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_KEYDOWN:
            if ((wp == 'V' && (GetKeyState(VK_CONTROL) & 0x8000))
                || (wp == VK_INSERT && (GetKeyState(VK_SHIFT) & 0x8000)))
                Paste();
            return 0;
        case WM_KEYUP:
            return 0; // no key of the box's reaches the frame or its buttons
        case WM_CHAR:
            // The control character that Ctrl+V also produces ends in Type, which drops codes
            // below 0x20 when no lead byte is waiting.
            if (wp == VK_RETURN)
                Commit();
            else if (wp == VK_BACK)
                EraseLast();
            else
                Type(static_cast<BYTE>(wp));
            return 0;
        default:
            return DefWindowProc(m_hWnd, msg, wp, lp);
        }
    }

    LRESULT ListProc(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(m_vRows.size());
        case LVM_FINDITEM: {
            const auto* info = reinterpret_cast<const LVFINDINFO*>(lp);
            if (!info || !(info->flags & LVFI_STRING) || !info->psz)
                return -1;
            // The search begins after row wp, so -1 starts at row 0 and 4 starts at row 5. The
            // whole name must match byte for byte; partial matches do not count.
            for (size_t i = static_cast<size_t>(static_cast<int>(wp) + 1); i < m_vRows.size(); ++i)
                if (!m_vRows[i].empty() && m_vRows[i][0] == info->psz)
                    return static_cast<LRESULT>(i);
            return -1;
        }
        case LVM_SETITEMTEXT:
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lp);
            const size_t row = wp;
            // A negative row turns into a huge unsigned number and fails the size test. Sixteen
            // columns is also the most that ParseBlob accepts.
            if (!item || row >= m_vRows.size() || item->iSubItem < 0 || item->iSubItem >= 16)
                return FALSE;
            std::vector<std::string>& cells = m_vRows[row];
            const size_t sub = static_cast<size_t>(item->iSubItem);
            if (msg == LVM_SETITEMTEXT) {
                // A row may hold fewer cells than there are columns; the gap up to the wanted one
                // is filled with empty cells.
                if (cells.size() <= sub)
                    cells.resize(sub + 1);
                cells[sub] = item->pszText ? Cut(item->pszText, sub) : std::string();
                return TRUE;
            }
            if (!item->pszText || item->cchTextMax <= 0)
                return 0;
            const std::string text = sub < cells.size() ? cells[sub] : std::string();
            // One byte is kept for the terminator, so a buffer of 5 gets at most 4 bytes of text.
            // A cell the row does not have reads as empty text with length 0.
            const size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, text.data(), n);
            item->pszText[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        default:
            return DefWindowProc(m_hList, msg, wp, lp);
        }
    }

private:
    // Typed bytes arrive one message each, a two-byte character lead byte first; only whole
    // characters that fit the limit join the line.
    void Type(BYTE c)
    {
        // A waiting lead byte takes the next byte as its partner whatever its value. At 254 typed
        // bytes a pair would make 256, over the limit of 255, and is dropped whole, while a single
        // byte still fits.
        if (m_nLead) {
            const char pair[2] = { static_cast<char>(m_nLead), static_cast<char>(c) };
            m_nLead = 0;
            if (m_strTyped.size() + 2 <= static_cast<size_t>(kChatInputLimit))
                m_strTyped.append(pair, 2);
        } else if (IsDBCSLeadByte(c)) {
            // Nothing is repainted yet, because half a character is not part of the line.
            m_nLead = c;
            return;
        } else if (c >= 0x20 && c != 0x7F && m_strTyped.size() < static_cast<size_t>(kChatInputLimit)) {
            m_strTyped += static_cast<char>(c);
        } else {
            return;
        }
        InvalidateInput();
    }

    void EraseLast()
    {
        m_nLead = 0;
        size_t last = 0;
        // Trail bytes can look like ordinary characters, so the last character is found by walking
        // from the front. For the bytes 41 D6 D0 the walk visits offsets 0 and 1, and erasing from
        // 1 leaves 41. An empty line stays empty.
        for (size_t i = 0; i < m_strTyped.size(); i += IsDBCSLeadByte(static_cast<BYTE>(m_strTyped[i])) ? 2 : 1)
            last = i;
        m_strTyped.erase(std::min(last, m_strTyped.size()));
        InvalidateInput();
    }

    // The clipboard's text, its line breaks and tabs as spaces.
    void Paste()
    {
        if (!OpenClipboard(m_hWnd))
            return;
        std::string text;
        // The handle still belongs to the clipboard, so the text is copied out before
        // CloseClipboard and the handle is not freed here.
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(h))) {
                text = p;
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        // Cleared before and after the loop, so that a half-typed character cannot join with
        // pasted text, nor a cut-off pasted one with the next key.
        m_nLead = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const BYTE c = static_cast<BYTE>(text[i]);
            // The pair "\r\n" gives one space: the '\r' is skipped and the '\n' replaced. A '\r'
            // on its own becomes a space itself.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            Type(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
        }
        m_nLead = 0;
    }

    // The typed text becomes the own user's line; nothing is sent anywhere.
    void Commit()
    {
        m_nLead = 0;
        if (m_strTyped.find_first_not_of(' ') == std::string::npos) {
            m_strTyped.clear(); // blanks alone say nothing
            InvalidateInput();
            return;
        }
        ChatLine line;
        line.crText = kOwnLineColour;
        // Row 0 is taken to be the own user. With "Ann" there and "hi" typed the line reads "Ann:
        // hi"; with no rows it reads ": hi".
        line.strText = (m_vRows.empty() || m_vRows[0].empty() ? std::string() : m_vRows[0][0]) + ": " + m_strTyped;
        m_strTyped.clear();
        AddLine(line);
    }

    void InvalidateInput()
    {
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        const RECT input = ChatInputRect(rc);
        InvalidateRect(m_hWnd, &input, TRUE);
    }

    std::string Cut(const std::string& text, size_t column) const
    {
        // ParseBlob lets no width below 1 through, so width - 1 cannot wrap. A column without a
        // known width keeps up to 255 bytes.
        const size_t width = column < m_vWidths.size() ? static_cast<size_t>(m_vWidths[column]) : 256;
        return text.substr(0, width - 1);
    }

    LONG AddUser(const void* data, LONG size)
    {
        std::vector<std::string> cells;
        if (!ParseBlob(data, size, nullptr, &cells) || cells.empty())
            return FALSE;
        // A user who is already listed is replaced in place, so the row numbers of the others do
        // not move and no name is added twice.
        for (std::vector<std::string>& row : m_vRows)
            if (!row.empty() && row[0] == cells[0]) {
                row = cells;
                return TRUE;
            }
        m_vRows.push_back(cells);
        return TRUE;
    }

    LONG SetCell(const std::string& name, size_t column, LONG value)
    {
        for (std::vector<std::string>& row : m_vRows)
            if (!row.empty() && row[0] == name) {
                if (row.size() <= column)
                    row.resize(column + 1);
                char text[16];
                std::snprintf(text, sizeof(text), "%ld", static_cast<long>(value));
                row[column] = Cut(text, column);
                return TRUE;
            }
        return FALSE;
    }

    void AddLine(const ChatLine& line)
    {
        m_dLines.push_back(line);
        // The oldest lines go first. Since the limit is at least 1, the line just added always
        // survives.
        while (static_cast<LONG>(m_dLines.size()) > m_nLimit)
            m_dLines.pop_front();
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }

    void Paint(HDC dc)
    {
        RECT client;
        GetClientRect(m_hWnd, &client);
        const RECT rc = ChatLinesRect(client);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &rc, white);
        DeleteObject(white);
        SetBkMode(dc, TRANSPARENT);
        PaintInput(dc, ChatInputRect(client));
        // The newest lines at the bottom, each wrapped to the width and drawn whole, as many as
        // fit; a line's size is in points.
        const int width = std::max(1, static_cast<int>(rc.right - rc.left) - 2 * kMargin);
        // From here y is the top edge of what has been drawn so far, and it moves upwards from the
        // bottom margin.
        int y = rc.bottom - kMargin;
        for (auto it = m_dLines.rbegin(); it != m_dLines.rend() && y > rc.top; ++it) {
            // Points become pixels at 96 per inch, so size 12 gives MulDiv(12, 96, 72) = 16. The
            // minus sign asks for that character height without the font's internal leading.
            HFONT font = CreateFont(-MulDiv(it->nSize, 96, 72), 0, 0, 0, it->bBold ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRIC tm {};
            GetTextMetrics(dc, &tm);
            const int lineH = tm.tmHeight + kLeading;
            const std::vector<std::pair<size_t, size_t>> rows = WrapRows(dc, it->strText, width);
            SetTextColor(dc, it->crText);
            // The last row of a line is drawn first, so when space runs out it is the line's upper
            // rows that are left off.
            for (auto row = rows.rbegin(); row != rows.rend() && y - lineH >= rc.top; ++row) {
                y -= lineH;
                TextOut(dc, kMargin, y + kLeading / 2, it->strText.c_str() + row->first, static_cast<int>(row->second));
            }
            // The font must leave the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(font);
            // Stops at the first line that leaves no room for another row of its height; older
            // lines are not tried, even in a smaller size.
            if (y - lineH < rc.top)
                break;
        }
    }

    // The input line: a rule above it, the typed text's tail that fits, and the caret after it
    // while the box has the keyboard.
    void PaintInput(HDC dc, const RECT& rc)
    {
        if (rc.bottom <= rc.top)
            return;
        HBRUSH ground = CreateSolidBrush(kChatInputGround);
        FillRect(dc, &rc, ground);
        DeleteObject(ground);
        HBRUSH rule = CreateSolidBrush(kChatRuleColour);
        const RECT top { rc.left, rc.top, rc.right, rc.top + 1 };
        FillRect(dc, &top, rule);
        HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ old = SelectObject(dc, font);
        const int width = std::max(1, static_cast<int>(rc.right - rc.left) - 2 * kMargin - 2);
        size_t start = 0;
        SIZE sz {};
        GetTextExtentPoint32(dc, m_strTyped.c_str(), static_cast<int>(m_strTyped.size()), &sz);
        // Drops whole characters from the front until the rest fits, so the end being typed stays
        // in view. Steps of two bytes cannot overrun the text, because Type appends a lead byte
        // only together with its partner.
        while (start < m_strTyped.size() && sz.cx > width) {
            start += IsDBCSLeadByte(static_cast<BYTE>(m_strTyped[start])) ? 2 : 1;
            GetTextExtentPoint32(dc, m_strTyped.c_str() + start, static_cast<int>(m_strTyped.size() - start), &sz);
        }
        const int y = rc.top + 1 + (rc.bottom - rc.top - 1 - 12) / 2;
        SetTextColor(dc, RGB(0, 0, 0));
        TextOut(dc, rc.left + kMargin, y, m_strTyped.c_str() + start, static_cast<int>(m_strTyped.size() - start));
        if (GetFocus() == m_hWnd) {
            // After the loop sz still holds the width of the visible tail, which places the caret
            // one pixel beyond it.
            const int x = rc.left + kMargin + (m_strTyped.empty() ? 0 : sz.cx) + 1;
            const RECT caret { x, y - 1, x + 1, y + 13 };
            FillRect(dc, &caret, rule);
        }
        DeleteObject(rule);
        SelectObject(dc, old);
        DeleteObject(font);
    }

    // The rows (offset, length) of a text that fit in width pixels, broken between characters.
    static std::vector<std::pair<size_t, size_t>> WrapRows(HDC dc, const std::string& text, int width)
    {
        std::vector<std::pair<size_t, size_t>> rows;
        size_t start = 0;
        // The test for empty rows gives an empty text one row of length 0, so a blank line still
        // takes up height.
        while (start < text.size() || rows.empty()) {
            size_t end = start, fit = start;
            while (end < text.size()) {
                // A lead byte at the very end of the text counts as one byte, so the measuring
                // never runs past the end.
                const size_t next
                    = end + (IsDBCSLeadByte(static_cast<BYTE>(text[end])) && end + 1 < text.size() ? 2 : 1);
                SIZE sz {};
                GetTextExtentPoint32(dc, text.c_str() + start, static_cast<int>(next - start), &sz);
                // The first character of a row is accepted even when it is too wide, otherwise
                // start would never advance. With characters 12 pixels wide and a width of 30,
                // "abc" breaks into (0, 2) and (2, 1).
                if (sz.cx > width && fit > start)
                    break;
                fit = end = next;
            }
            rows.emplace_back(start, fit - start);
            if (fit >= text.size())
                break;
            start = fit;
        }
        return rows;
    }

    static constexpr int kMargin = 4;
    static constexpr int kLeading = 3;
    static constexpr COLORREF kChatRuleColour = RGB(0x60, 0x50, 0x40);

    HWND m_hWnd = nullptr;
    HWND m_hList = nullptr;
    std::vector<int> m_vWidths;
    std::vector<std::vector<std::string>> m_vRows;
    std::deque<ChatLine> m_dLines;
    LONG m_nLimit = 200;
    std::string m_strTyped;
    BYTE m_nLead = 0; // a lead byte waiting for its trail byte
};

// Null until creation has stored the object, so messages sent while a window is being made go to
// DefWindowProc.
ChatControl* FromWindow(HWND hwnd) { return reinterpret_cast<ChatControl*>(GetWindowLong(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK ChatWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    ChatControl* control = FromWindow(hwnd);
    return control ? control->ChatProc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ListWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    ChatControl* control = FromWindow(hwnd);
    return control ? control->ListProc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

RECT ChatLinesRect(const RECT& client)
{
    RECT rc = client;
    // A client 100 high gives lines from 0 to 80; one only 12 high leaves them no height and the
    // input line gets all 12.
    rc.bottom = std::max(rc.top, rc.bottom - kChatInputHeight);
    return rc;
}

RECT ChatInputRect(const RECT& client)
{
    RECT rc = client;
    // Taking the edge from ChatLinesRect keeps the two areas joined without gap or overlap at any
    // height.
    rc.top = ChatLinesRect(client).bottom;
    return rc;
}

ChatLine ParseChatLine(const char* text)
{
    ChatLine line;
    const char* p = text ? text : "";
    const char* start = p;
    if (p[0] == '\r' && p[1] == '\n')
        p += 2;
    int size = 0;
    int n = 0;
    // The %n count is not part of sscanf's result and tells how many characters the number took,
    // so the colour is looked for right behind it.
    if (std::strncmp(p, "<s=", 3) == 0 && std::sscanf(p + 3, "%3d%n", &size, &n) == 1
        && std::strncmp(p + 3 + n, ",c=#", 4) == 0) {
        const char* c = p + 3 + n + 4;
        const int r = Hex2(c);
        const int g = c[2] == '#' ? Hex2(c + 3) : -1;
        const int b = c[5] == '#' ? Hex2(c + 6) : -1;
        // Counted from c, the three hex pairs stand at 0, 3 and 6 with '#' at 2 and 5.
        // "<s=40,c=#FF#00#80,b>hi" gives size 32 after clamping, RGB(255, 0, 128), bold and the
        // text "hi".
        const char* end = c + 8;
        if (r >= 0 && g >= 0 && b >= 0) {
            bool bold = false;
            if (std::strncmp(end, ",b", 2) == 0) {
                bold = true;
                end += 2;
            }
            if (*end == '>') {
                line.nSize = size < 8 ? 8 : (size > 32 ? 32 : size);
                line.crText = RGB(r, g, b);
                line.bBold = bold;
                line.strText = end + 1;
                return line;
            }
        }
    }
    // Mark-up that does not parse to its closing '>' stays visible as text with the default style;
    // only a leading "\r\n" is removed.
    line.strText = p == start + 2 ? p : start;
    return line;
}

std::unique_ptr<IControlDispatch> MakeChatControl(const ControlCreateParams& params)
{
    static std::once_flag s_classes;
    // The factory runs for each control, but a window class can be registered under its name only
    // once.
    std::call_once(s_classes, [] {
        RegisterControlWindowClass(kChatClass, ChatWndProc);
        RegisterControlWindowClass(kListClass, ListWndProc);
    });
    return CreateWindowedControl<ChatControl>(params, "ZKChatEx");
}

void RegisterChatControl() { RegisterControlClass(HOST_CHAT_CLSID, &MakeChatControl); }

} // namespace host
