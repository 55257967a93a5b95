/*
 * Drives the chat control through numbered Invoke calls, window messages and injected input, and
 * compares what it draws with text drawn separately. Ink draws a reference string into a memory
 * bitmap and counts its pixels, and Count counts one colour in a band of the control's window, so
 * equal numbers mean the text is shown whole. Users come in as byte blocks built by Blob, and
 * typed lines then appear under the added user's name. The parser and the creation failure have
 * tests of their own.
 */
#include "host/com/chatctrl.h"
#include "host/com/dispatch.h"
#include "host/user/clipboard.h"

#include "user_fixture.h"

#include <cstring>
#include <functional>

namespace {

using host::DispArg;

TEST(ComChatLineTest, OnlyTheLeadingPrefixIsMarkUp)
{
    // A prefix is taken only when complete and well formed; otherwise the line falls back to size
    // 12, black, not bold, and keeps the broken prefix as text. The leading line break is dropped
    // either way. An oversized 99 is cut to 32, and a second prefix further on stays plain text.
    struct Case {
        const char* text;
        int size;
        COLORREF colour;
        bool bold;
        const char* rest;
    } cases[] = {
        { "\r\n<s=14,c=#FF#10#00,b>hello", 14, RGB(0xFF, 0x10, 0x00), true, "hello" },
        { "\r\n<s=12,c=#00#00#FF,b><b>name</b> says <s=30,c=#00#FF#00,b>", 12, RGB(0, 0, 0xFF), true,
            "<b>name</b> says <s=30,c=#00#FF#00,b>" },
        { "<s=9,c=#01#02#03>x", 9, RGB(1, 2, 3), false, "x" },
        { "\r\n<s=99,c=#00#00#00,b>big", 32, 0, true, "big" },
        { "plain <s=14,c=#FF#00#00,b>", 12, 0, false, "plain <s=14,c=#FF#00#00,b>" },
        { "\r\n<s=14,c=#GG#00#00,b>bad", 12, 0, false, "<s=14,c=#GG#00#00,b>bad" },
        { "\r\n<s=14,c=#FF#00#00,b", 12, 0, false, "<s=14,c=#FF#00#00,b" },
    };
    for (const Case& c : cases) {
        const host::ChatLine line = host::ParseChatLine(c.text);
        EXPECT_EQ(line.nSize, c.size) << c.text;
        EXPECT_EQ(line.crText, c.colour) << c.text;
        EXPECT_EQ(line.bBold, c.bold) << c.text;
        EXPECT_EQ(line.strText, c.rest) << c.text;
    }
}

class ComChatTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        host::RegisterChatControl();
        m_hParent = Make(WS_POPUP | WS_VISIBLE, 10, 10, 320, 240);
        MakeChat();
    }
    // A fresh 300 x 200 box in place of the last.
    void MakeChat()
    {
        // The old control is destroyed before its successor is made, so two never share the parent
        // and the id.
        m_pChat.reset();
        host::ControlCreateParams params;
        params.hParent = m_hParent;
        params.rc = RECT { 0, 0, 300, 200 };
        params.nId = 5;
        m_pChat = host::CreateControl(HOST_CHAT_CLSID, params);
        ASSERT_NE(m_pChat, nullptr);
        m_hChat = m_pChat->GetControlWindow();
        ASSERT_TRUE(IsWindow(m_hChat));
    }
    void TearDown() override
    {
        m_pChat.reset();
        UserTest::TearDown();
    }
    // Invokes a method that must be accepted and returns its numeric result; a refusal is reported
    // with the member's number.
    LONG Call(DISPID id, std::vector<DispArg> args)
    {
        DispArg result;
        EXPECT_TRUE(m_pChat->Invoke(id, DISPATCH_METHOD, args, &result)) << id;
        return result.nValue;
    }
    // The lines end above the input line.
    static constexpr int kLinesBottom = 200 - host::kChatInputHeight;
    // Ink pixels of a text drawn alone in the box's font of that size (points), on white.
    static int Ink(const std::string& text, int points)
    {
        const COLORREF white = RGB(255, 255, 255);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        // The bitmap is made for the screen, not for mem: a new memory DC holds a monochrome
        // bitmap, and one compatible with it would lose the colours.
        HBITMAP bmp = CreateCompatibleBitmap(screen, 2048, 64);
        ReleaseDC(nullptr, screen);
        HGDIOBJ oldBmp = SelectObject(mem, bmp);
        HBRUSH brush = CreateSolidBrush(white);
        const RECT all { 0, 0, 2048, 64 };
        FillRect(mem, &all, brush);
        DeleteObject(brush);
        // A negative height asks for the character height in pixels at 96 dots an inch: 12 points
        // give 16 pixels and 9 give 12. The weight is normal, so the result matches only lines
        // that are not bold.
        HFONT font
            = CreateFont(-MulDiv(points, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ oldFont = SelectObject(mem, font);
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(0, 0, 255));
        TextOut(mem, 4, 4, text.c_str(), static_cast<int>(text.size()));
        int ink = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 2048; ++x)
                ink += GetPixel(mem, x, y) != white;
        // The old objects are selected back first, because a font or bitmap must not be deleted
        // while a DC still holds it.
        SelectObject(mem, oldFont);
        DeleteObject(font);
        SelectObject(mem, oldBmp);
        DeleteObject(bmp);
        DeleteDC(mem);
        return ink;
    }
    // Pixels of that colour in a band of rows of the chat window.
    int Count(COLORREF colour, int top, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 300; ++x)
                n += host::display::WindowPixel(m_hChat, x, y) == colour;
        return n;
    }
    // Packs cells as the control takes them: total length in byte 0, cell count in byte 4, then
    // from byte 8 four bytes for each cell with its width first, then the fields themselves. Two
    // cells of 20 make 8 + 8 + 40 = 56. Length and widths are stored in single bytes, so a block
    // must stay under 256 bytes.
    static std::vector<BYTE> Blob(std::vector<std::pair<int, std::string>> cells)
    {
        std::vector<BYTE> v(8 + 4 * cells.size());
        size_t total = v.size();
        for (size_t i = 0; i < cells.size(); ++i) {
            v[8 + 4 * i] = static_cast<BYTE>(cells[i].first);
            total += cells[i].first;
        }
        v[0] = static_cast<BYTE>(total);
        v[4] = static_cast<BYTE>(cells.size());
        for (auto& c : cells) {
            std::string field = c.second;
            // Pads a short field with zeros and cuts a long one, so each field takes exactly its
            // declared width.
            field.resize(c.first, '\0');
            v.insert(v.end(), field.begin(), field.end());
        }
        return v;
    }
    HWND m_hParent = nullptr;
    HWND m_hChat = nullptr;
    std::unique_ptr<host::IControlDispatch> m_pChat;
};

TEST_F(ComChatTest, LinesShowInTheirPrefixColourAndTypedLinesAsTheOwnUser)
{
    EXPECT_EQ(Call(56, {}), TRUE);
    EXPECT_EQ(Call(35, {}), TRUE);
    // The first field, "ann", is the name that typed lines are shown under.
    const std::vector<BYTE> row = Blob({ { 20, "ann" }, { 20, "Ann" } });
    EXPECT_EQ(Call(47,
                  { DispArg::Ptr(row.data()), DispArg::I4(static_cast<LONG>(row.size())), DispArg::Str("t"),
                      DispArg::Str(nullptr), DispArg::Str(nullptr), DispArg::I4(2), DispArg::I4(0) }),
        TRUE);

    Call(75, { DispArg::Str("\r\n<s=16,c=#FF#00#00,b>hello <server>") });
    host::display::PumpUntilIdle();
    // The one line sits right above the input line. The own user's colour must still be absent, or
    // the count after typing would prove nothing.
    EXPECT_GT(Count(RGB(255, 0, 0), kLinesBottom - 20, kLinesBottom), 10);
    EXPECT_EQ(Count(host::kOwnLineColour, 0, 200), 0);

    // The characters go straight to the window as WM_CHAR, so no focus is needed; the final
    // carriage return turns them into a line.
    for (char c : std::string("hi there\r"))
        SendMessage(m_hChat, WM_CHAR, static_cast<BYTE>(c), 0);
    host::display::PumpUntilIdle();
    // The typed line is the newest, at the bottom of the lines; the red line moved up a row.
    EXPECT_GT(Count(host::kOwnLineColour, kLinesBottom - 16, kLinesBottom), 10);
    // The typed line is 12 points, 16 pixels high, so the red one is looked for in the 20 rows
    // above that.
    EXPECT_GT(Count(RGB(255, 0, 0), kLinesBottom - 36, kLinesBottom - 16), 10);
}

// A notice longer than the box is wide wraps into rows drawn whole, the last one clear of the
// box's lower edge: one glyph repeated shows as many ink pixels as the glyph drawn alone that
// many times, at each size a chat line takes.
TEST_F(ComChatTest, ALongLineWrapsIntoWholeRowsAboveTheLowerEdge)
{
    const COLORREF white = RGB(255, 255, 255);
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "图";
    for (int size : { 9, 12, 16 }) {
        SCOPED_TRACE(size);
        // The glyph alone, in the font the box makes for the size.
        const int glyph = Ink("图", size);
        ASSERT_GT(glyph, 10);

        // A fresh box with the one line.
        MakeChat();
        Call(75, { DispArg::Str(("\r\n<s=" + std::to_string(size) + ",c=#00#00#FF>" + text).c_str()) });
        host::display::PumpUntilIdle();
        int ink = 0;
        // The scan stops at the input line, whose background is not white and would be counted as
        // ink.
        for (int y = 0; y < kLinesBottom; ++y)
            for (int x = 0; x < 300; ++x)
                ink += host::display::WindowPixel(m_hChat, x, y) != white;
        EXPECT_EQ(50 * glyph, ink) << "rows of pixels missing, or glyphs cut at an edge";
        // The three rows above the input line must stay white. Text running down to the edge could
        // be cut there.
        for (int y = kLinesBottom - 3; y < kLinesBottom; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(white, host::display::WindowPixel(m_hChat, x, y)) << x << "," << y;
        if (size == 12)
            host::display::SaveScreenPng((OutputFolder() + "/chat_long_notice.png").c_str());
    }
}

// The input line along the bottom takes the keyboard on a click: typed Latin and Chinese (GBK
// bytes, lead byte first), Backspace by whole characters and pasted text show in it, and Return
// makes the own user's line of it; nothing else happens to the keys.
TEST_F(ComChatTest, TheInputLineShowsWhatIsTypedAndReturnMakesItTheOwnLine)
{
    const std::vector<BYTE> row = Blob({ { 20, "ann" }, { 20, "Ann" } });
    Call(47,
        { DispArg::Ptr(row.data()), DispArg::I4(static_cast<LONG>(row.size())), DispArg::Str("t"),
            DispArg::Str(nullptr), DispArg::Str(nullptr), DispArg::I4(2), DispArg::I4(0) });
    const RECT input = host::ChatInputRect(RECT { 0, 0, 300, 200 });
    ASSERT_EQ(input.bottom - input.top, host::kChatInputHeight);
    // Black ink is typed text; the own line's colour shows only in the lines.
    auto typedInk = [&] { return Count(RGB(0, 0, 0), input.top, input.bottom); };
    host::display::PumpUntilIdle();
    EXPECT_EQ(host::display::WindowPixel(m_hChat, 150, input.top + 10), host::kChatInputGround);
    EXPECT_NE(GetFocus(), m_hChat);
    // Screen coordinates: the parent stands at 10,10, so this is client point 150,50.
    host::display::InjectClick(10 + 150, 10 + 50); // in the lines: the box takes the keyboard
    host::display::PumpUntilIdle();
    EXPECT_EQ(GetFocus(), m_hChat);

    auto paste = [](const char* gbk) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The extra byte is the terminating zero that CF_TEXT needs. After SetClipboardData the
        // system owns the memory, so it is not freed here.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(gbk) + 1);
        std::memcpy(GlobalLock(h), gbk, std::strlen(gbk) + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
        host::display::InjectKey(VK_CONTROL, true);
        host::display::InjectKey('V', true);
        host::display::InjectKey('V', false);
        host::display::InjectKey(VK_CONTROL, false);
    };
    auto key = [](UINT vk) {
        host::display::InjectKey(vk, true);
        host::display::InjectKey(vk, false);
    };
    // Injected text is UTF-8 while the control works in GBK, where each of these Chinese
    // characters takes two bytes. Backspace on the second one must remove both its bytes and leave
    // the first whole; a pasted carriage return and line feed become a single space.
    const struct {
        const char* what;
        std::function<void()> type;
        std::string shown; // GBK
    } cases[] = {
        { "Latin", [] { host::display::InjectText("hi there"); }, "hi there" },
        { "Chinese", [] { host::display::InjectText(reinterpret_cast<const char*>(u8"你好 ok")); }, "你好 ok" },
        { "Backspace takes whole characters",
            [&] {
                host::display::InjectText(reinterpret_cast<const char*>(u8"和牌"));
                key(VK_BACK);
            },
            "和" },
        { "pasted Chinese, its line break a space", [&] { paste("碰\r\n杠"); }, "碰 杠" },
        { "a lone trail byte is no character", [&] { SendMessage(m_hChat, WM_CHAR, 0xC4, 0); }, "" },
    };
    for (const auto& c : cases) {
        // Taken before typing, so that the check after it can show that nothing reached the lines
        // ahead of Return.
        const int lines = Count(host::kOwnLineColour, 0, input.top);
        c.type();
        host::display::PumpUntilIdle();
        EXPECT_EQ(typedInk(), Ink(c.shown, 9)) << c.what << ": the input line shows the typed text";
        EXPECT_EQ(Count(host::kOwnLineColour, 0, input.top), lines) << c.what << ": no line before Return";
        // The lone byte left nothing to send, so there is no own line to compare.
        if (c.shown.empty())
            continue;
        key(VK_RETURN);
        host::display::PumpUntilIdle();
        EXPECT_EQ(typedInk(), 0) << c.what << ": Return empties the input line";
        // The input line draws at 9 points and the finished line at 12, hence the two references.
        // The band of 24 rows has to hold the whole newest row and nothing of the own line above
        // it, or the exact count would be off.
        EXPECT_EQ(Count(host::kOwnLineColour, kLinesBottom - 24, kLinesBottom), Ink("ann: " + c.shown, 12))
            << c.what << ": the own line, newest at the bottom";
    }
    // Return on an empty or blank line adds nothing; no key reached the parent.
    const int before = Count(host::kOwnLineColour, 0, input.top);
    key(VK_RETURN);
    host::display::InjectText("  ");
    key(VK_RETURN);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Count(host::kOwnLineColour, 0, input.top), before);
    // The control must use up the keys itself: passed on, they would show in the parent's recorded
    // messages.
    EXPECT_TRUE(Seen(m_hParent, { WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_COMMAND }).empty());

    host::display::SaveScreenPng((OutputFolder() + "/chat_input.png").c_str());
}

TEST_F(ComChatTest, UserListFindsRowsAndTakesSubItemTexts)
{
    // The window handle comes back as a signed 32-bit number. Going through DWORD keeps a handle
    // with its top bit set from being sign-extended to 64 bits.
    const HWND list = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<DWORD>(Call(44, {}))));
    ASSERT_TRUE(IsWindow(list));
    EXPECT_TRUE(IsChild(m_hChat, list));
    const std::vector<BYTE> layout = Blob({ { 20, "" }, { 20, "" }, { 16, "" }, { 16, "" } });
    EXPECT_EQ(Call(49, { DispArg::Ptr(layout.data()), DispArg::I4(static_cast<LONG>(layout.size())) }), TRUE);
    for (const char* name : { "ann", "bob" }) {
        const std::vector<BYTE> row = Blob({ { 20, name }, { 20, "n" }, { 16, "0" }, { 16, "" } });
        Call(47,
            { DispArg::Ptr(row.data()), DispArg::I4(static_cast<LONG>(row.size())), DispArg::Str(""),
                DispArg::Str(nullptr), DispArg::Str(nullptr), DispArg::I4(2), DispArg::I4(0) });
    }
    // A blob whose fields run past its length is refused.
    const std::vector<BYTE> bad = Blob({ { 20, "eve" } });
    EXPECT_EQ(Call(47,
                  { DispArg::Ptr(bad.data()), DispArg::I4(20), DispArg::Str(""), DispArg::Str(nullptr),
                      DispArg::Str(nullptr), DispArg::I4(2), DispArg::I4(0) }),
        FALSE);
    // Only ann and bob are in the list; the refused row left nothing behind.
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);

    LVFINDINFO find {};
    find.flags = LVFI_STRING;
    find.psz = "bob";
    // A start of -1 searches from the first row, so bob, added second, is found at index 1.
    const LRESULT at = SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    ASSERT_EQ(at, 1);
    find.psz = "eve";
    EXPECT_EQ(SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), -1);

    char text[] = "a status far too long for its column";
    LVITEM item {};
    item.iSubItem = 3;
    item.pszText = text;
    EXPECT_TRUE(SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item)));
    char back[64] = {};
    item.pszText = back;
    item.cchTextMax = sizeof(back);
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    // The column was declared 16 bytes wide, which leaves 15 characters and the terminating zero.
    EXPECT_STREQ(back, "a status far to"); // cut to the column's 16 bytes

    // The row is found by its name, and the number lands as text in sub-item 2. The item still
    // points at back, so the read below overwrites the status.
    EXPECT_EQ(Call(66, { DispArg::Str("ann"), DispArg::I4(1234) }), TRUE);
    item.iSubItem = 2;
    SendMessage(list, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(back, "1234");
}

TEST_F(ComChatTest, CreationCanBeMadeToFail)
{
    // The failure switch outlasts this test, so it must be turned off at the end. The check
    // between is an EXPECT, which lets that happen even if it fails.
    host::FailControlCreation(HOST_CHAT_CLSID, true);
    host::ControlCreateParams params;
    params.hParent = m_hParent;
    EXPECT_EQ(host::CreateControl(HOST_CHAT_CLSID, params), nullptr);
    host::FailControlCreation(HOST_CHAT_CLSID, false);
}

} // namespace
