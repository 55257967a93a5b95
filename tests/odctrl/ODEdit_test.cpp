/*
 * Exercises an owner-drawn edit control through injected keys, text, clicks and messages, then
 * reads back its bytes, caret, selection, clipboard, notifications and screen pixels. Plain string
 * literals hold GBK, where a Chinese character takes two bytes, and caret and selection count
 * bytes; only Type takes UTF-8. A recording parent window collects the WM_COMMAND notifications,
 * which are posted and so show up only after Pump. The theme values and the clipboard are shared
 * between tests: the fixture sets both up before a test and restores the theme afterwards. Make
 * also gives the edit the focus, without which injected keys would not reach it.
 */
#include "odctrl/ODEdit.h"

#include "host/gdi/text.h"
#include "host/user/clipboard.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"
#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// All these colours differ from one another, so a pixel shows which part of the edit painted it.
constexpr COLORREF kBk = RGB(250, 250, 240);
constexpr COLORREF kTextColour = RGB(0, 0, 160);
constexpr COLORREF kDisBk = RGB(200, 200, 200);
constexpr COLORREF kDisText = RGB(120, 0, 0);
constexpr COLORREF kSelBk = RGB(0, 120, 0);
constexpr COLORREF kSelText = RGB(255, 255, 0);
constexpr COLORREF kBorder = RGB(30, 60, 90);
constexpr UINT kId = 7;

// Bit flags, so one stroke can carry both.
enum { kShift = 1, kCtrl = 2 };
struct Stroke {
    UINT vk;
    int mods = 0;
};

// An edit whose pictures a test can fill.
class TestEdit : public CODEdit {
public:
    CODImage& BkImage() { return m_imgBk; }
};

// The edit at (10, 10) of a parent at (100, 100): its client origin on the screen is (110, 110).
class ODEditTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_saved = CODEdit::Theme();
        // Set before any edit is made, so that new edits start with these colours.
        CODEdit::ThemeValues& t = CODEdit::Theme();
        t.crBkgnd = kBk;
        t.crText = kTextColour;
        t.crDisableBkgnd = kDisBk;
        t.crDisableText = kDisText;
        t.crSelBkgnd = kSelBk;
        t.crSelText = kSelText;
        t.crBorder = kBorder;
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 200));
        // Stores an empty text, so nothing left by an earlier test can be pasted.
        SetClipboard("");
    }
    void TearDown() override
    {
        // The edit goes before its parent, and both before the theme is restored.
        m_edit.reset();
        m_parent.DestroyWindow();
        CODEdit::Theme() = m_saved;
        od_test::ODTest::TearDown();
    }
    TestEdit& Make(DWORD style = 0, RECT rc = RECT { 10, 10, 210, 34 })
    {
        // Replaces any earlier edit, so references from a previous Make are dead after this line.
        m_edit = std::make_unique<TestEdit>();
        EXPECT_TRUE(m_edit->Create(nullptr, nullptr, style, rc, &m_parent, kId));
        m_edit->SetFocus();
        Pump();
        // Drops what creation and focus sent to the parent, so EnChanges counts only what the test
        // causes.
        m_parent.m_vCommands.clear();
        return *m_edit;
    }
    // Each stroke is pumped to the end before the next one starts, so the edit handles them one at
    // a time. Modifiers go down before the key and come up after it in reverse order.
    static void Keys(const std::vector<Stroke>& keys)
    {
        for (const Stroke& k : keys) {
            if (k.mods & kShift)
                host::display::InjectKey(VK_SHIFT, true);
            if (k.mods & kCtrl)
                host::display::InjectKey(VK_CONTROL, true);
            host::display::InjectKey(k.vk, true);
            host::display::InjectKey(k.vk, false);
            Pump();
            // released only now: the edit reads the keys' state of the moment
            if (k.mods & kCtrl)
                host::display::InjectKey(VK_CONTROL, false);
            if (k.mods & kShift)
                host::display::InjectKey(VK_SHIFT, false);
            Pump();
        }
    }
    static void Type(const char8_t* utf8)
    {
        // The cast is needed because u8 literals are char8_t, which does not convert to char.
        host::display::InjectText(reinterpret_cast<const char*>(utf8));
        Pump();
    }
    // Reads through the class and not through WM_GETTEXT, which a password edit does not answer
    // with its text.
    std::string Text() const { return static_cast<const char*>(m_edit->GetText()); }
    int EnChanges() const
    {
        int n = 0;
        // The parent may record other notifications too; the comparison adds 1 only for EN_CHANGE
        // from this edit's id.
        for (WPARAM w : m_parent.m_vCommands)
            n += HIWORD(w) == EN_CHANGE && LOWORD(w) == kId;
        return n;
    }
    static void SetClipboard(const std::string& text)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The clipboard needs a movable block. One byte more than the text holds the terminator.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        // From here the clipboard owns the block, so it is not freed.
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
    static std::string Clipboard()
    {
        std::string s;
        // A marker that no test expects, so a clipboard that cannot be opened is not mistaken for
        // an empty one.
        if (!OpenClipboard(nullptr))
            return "<busy>";
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            const char* p = static_cast<const char*>(GlobalLock(h));
            // The search for the terminator stops at the block's size. The block stays the
            // clipboard's property and is only locked and unlocked here.
            s.assign(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return s;
    }
    // The width of the first n bytes of s in the edit's font.
    int Width(const char* s, int n) const
    {
        HDC dc = GetDC(nullptr);
        // Measures with a font made from the edit's own LOGFONT, so the widths match what the edit
        // draws. n counts bytes, so a Chinese character needs 2.
        HFONT f = CreateFontIndirect(&m_edit->GetLogFont());
        HGDIOBJ old = SelectObject(dc, f);
        SIZE sz {};
        GetTextExtentPoint32(dc, s, n, &sz);
        // The old font is selected back first, because a font still selected into a DC must not be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(nullptr, dc);
        return sz.cx;
    }
    // The screen x of a point x pixels into the text (border 1, left margin 2).
    static int TextX(int x) { return 110 + 3 + x; }

    skin_test::CParentWnd m_parent;
    std::unique_ptr<TestEdit> m_edit;
    CODEdit::ThemeValues m_saved {};
};

// The selection as {start, length}, {-1, 0} without one.
std::pair<int, int> Sel(const CODEdit& e)
{
    // The start is the left end of the selection, and a negative length means the caret is at that
    // end: {0, -5} runs from 5 back to 0. A start with length 0 counts as no selection.
    if (e.GetSelStart() >= 0 && e.GetSelLength() != 0)
        return { e.GetSelStart(), e.GetSelLength() };
    return { -1, 0 };
}

} // namespace

TEST_F(ODEditTest, KeySequencesOverGbkText)
{
    constexpr UINT B = VK_BACK, D = VK_DELETE, L = VK_LEFT, R = VK_RIGHT, H = VK_HOME, E = VK_END, I = VK_INSERT;
    struct Case {
        const char* name;
        const char* text;
        std::vector<Stroke> keys;
        const char* after;
        // A byte offset, not a character count.
        int caret;
        std::pair<int, int> sel;
        const char* clipboard; // expected afterwards; null: not looked at ("old" before each case)
    };
    // a0 b1 中2 文4 c6 d7, 8 bytes
    const char* const t = "ab中文cd";
    // Shift+Home from 5 gives {0, -5}; Shift+End then turns round the same fixed end and gives {5,
    // 4}, because the text is 9 bytes long. Backspace after "a\x81\x40" removes both bytes,
    // although 0x40 alone looks like '@'. In "Ctrl+V over a selection" the last byte, 'd', is
    // replaced by the four bytes of "XY中", so the caret goes from 7 to 11. The split literal keeps
    // the 'b' from being read as another digit of \x40.
    const Case cases[] = {
        { "Home", t, { { H } }, t, 0, { -1, 0 }, nullptr },
        { "End", t, { { H }, { E } }, t, 8, { -1, 0 }, nullptr },
        { "Shift+Home from 5", "abcde中文", { { H }, { R }, { R }, { R }, { R }, { R }, { H, kShift } }, "abcde中文", 0,
            { 0, -5 }, nullptr },
        { "then Shift+End", "abcde中文", { { H }, { R }, { R }, { R }, { R }, { R }, { H, kShift }, { E, kShift } },
            "abcde中文", 9, { 5, 4 }, nullptr },
        { "Left over two bytes", t, { { E }, { L }, { L }, { L } }, t, 4, { -1, 0 }, nullptr },
        { "Right over two bytes", t, { { H }, { R }, { R }, { R } }, t, 4, { -1, 0 }, nullptr },
        { "Shift+Left takes both bytes", t, { { E }, { L }, { L }, { L, kShift } }, t, 4, { 4, -2 }, nullptr },
        { "Shift+Right takes both bytes", t, { { H }, { R }, { R }, { R, kShift } }, t, 4, { 2, 2 }, nullptr },
        { "Right and Shift+Right stop at the end", t, { { E }, { R }, { R, kShift } }, t, 8, { -1, 0 }, nullptr },
        { "Left at the start drops the selection", t, { { E }, { H, kShift }, { L } }, t, 0, { -1, 0 }, nullptr },
        { "Backspace after a trail byte below 0x80",
            "a\x81\x40"
            "b",
            { { E }, { L }, { B } }, "ab", 1, { -1, 0 }, nullptr },
        { "Backspace after a two-byte character", "ab中", { { E }, { B } }, "ab", 2, { -1, 0 }, nullptr },
        { "Backspace over a selection", t, { { E }, { L, kShift }, { L, kShift }, { B } }, "ab中文", 6, { -1, 0 },
            nullptr },
        { "Backspace at an orphan lead byte", "ab\xB0", { { E }, { B } }, "ab", 2, { -1, 0 }, nullptr },
        { "Delete a two-byte character", t, { { H }, { R }, { R }, { D } }, "ab文cd", 2, { -1, 0 }, nullptr },
        { "Delete at the end", t, { { E }, { D } }, t, 8, { -1, 0 }, nullptr },
        { "Shift+Delete cuts", t, { { H }, { R, kShift }, { R, kShift }, { D, kShift } }, "中文cd", 0, { -1, 0 },
            "ab" },
        { "Shift+Insert pastes", t, { { H }, { R }, { I, kShift } }, "aXY中b中文cd", 5, { -1, 0 }, "XY中" },
        { "Ctrl+Insert copies", t, { { H }, { R, kShift }, { R, kShift }, { R, kShift }, { I, kCtrl } }, t, 4, { 0, 4 },
            "ab中" },
        { "Ctrl+A", t, { { 'A', kCtrl } }, t, 8, { 0, 8 }, "XY中" },
        { "Ctrl+C", t, { { 'A', kCtrl }, { 'C', kCtrl } }, t, 8, { 0, 8 }, t },
        { "Ctrl+X", t, { { 'A', kCtrl }, { 'X', kCtrl } }, "", 0, { -1, 0 }, t },
        { "Ctrl+V over a selection", t, { { E }, { L, kShift }, { 'V', kCtrl } }, "ab中文cXY中", 11, { -1, 0 },
            "XY中" },
    };
    TestEdit& e = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because cuts and copies overwrite it. It is both what the paste
        // cases insert and what stays when a case copies nothing.
        SetClipboard("XY中");
        e.SetText(c.text);
        Keys(c.keys);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(e.GetCaret(), c.caret);
        EXPECT_EQ(Sel(e), c.sel);
        if (c.clipboard) {
            EXPECT_EQ(Clipboard(), c.clipboard);
        }
    }
}

// A tiny model of the bytes, the caret and the selection, stepped beside the edit by random
// keys, typing, pastes, clicks and texts: the edit must agree with it, and after every step the
// caret stands on a character boundary and the selection covers whole characters inside the text.
TEST_F(ODEditTest, RandomEditingKeepsCaretAndSelectionOnCharacterBoundaries)
{
    // anchor is the fixed end of a selection and caret the moving one; -1 in start or anchor means
    // unset. len is signed like the edit's, and start is the left end.
    struct Model {
        std::string t;
        int caret = 0, start = -1, len = 0, anchor = -1;
        int Size() const { return static_cast<int>(t.size()); }
        // Where the character starting at p ends. A byte with the high bit set takes the next one
        // with it, whatever that is; as the last byte of the text it stands alone. Positions at or
        // past the end give the size.
        int End(int p) const { return p >= Size() ? Size() : p + ((t[p] & 0x80) && p + 1 < Size() ? 2 : 1); }
        // Walks from the start, since a byte's value does not tell whether it is a trail byte. In
        // "a\x81\x40" Before(3) steps to 1, sees that the next step would reach 3, and returns 1.
        int Before(int p) const
        {
            int i = 0;
            while (i < p && End(i) < p)
                i = End(i);
            return i;
        }
        // p must not be larger than Size(), because End stops there and the walk would not finish.
        bool Boundary(int p) const
        {
            int i = 0;
            while (i < p)
                i = End(i);
            return i == p;
        }
        bool Has() const { return start >= 0 && len != 0; }
        void Drop() { start = anchor = -1, len = 0; }
        void DeleteSelection()
        {
            if (Has()) {
                // start is the left end for either direction, so only the length's size matters.
                t.erase(static_cast<size_t>(start), static_cast<size_t>(std::abs(len)));
                caret = start;
            }
            Drop();
        }
        void Insert(const std::string& s)
        {
            DeleteSelection();
            t.insert(static_cast<size_t>(caret), s);
            caret += static_cast<int>(s.size());
            // Inserted bytes can pair with what follows them. Pasting "\xB0" before "q" makes one
            // character of the two, so the caret moves on from 1 to 2. The loop ends at the latest
            // at the end of the text, which is always a boundary.
            while (!Boundary(caret))
                ++caret;
        }
        void Extend(int to)
        {
            // The first extension fixes the anchor where the caret stood. From 4 to 2 gives anchor
            // 4, len -2 and start 2; going back to 4 gives len 0, which Has treats as no selection
            // while the anchor stays.
            if (anchor < 0)
                anchor = caret;
            len += to - caret;
            start = len < 0 ? anchor + len : anchor;
            caret = to;
        }
        void Move(int to)
        {
            Drop();
            caret = to;
        }
    };

    TestEdit& e = Make();
    Model m;
    // A fixed seed and plain remainders give the same steps on every run, so a failing step can be
    // repeated.
    std::mt19937 rng(20240611);
    // Covers trail bytes below 0x80, odd runs of high bytes and lead bytes left alone at the end.
    const std::vector<std::string> texts = { "abc", "中文ab", "a\x81\x40\xB0", "\xB0\xB1\xB2", "xy中\xB0" };
    const std::vector<std::string> clips = { "q", "中", "\xB0", "z\xB1" };
    for (int step = 0; step < 400; ++step) {
        // 16 values for 12 cases: 12 to 15 fall to the default, so selecting by arrow keys happens
        // more often and the other steps meet more selections.
        const int op = static_cast<int>(rng() % 16);
        const bool shift = rng() % 2;
        switch (op) {
        case 0:
            Type(u8"k");
            m.Insert("k");
            break;
        case 1:
            Type(u8"中");
            m.Insert("中");
            break;
        case 2:
            Keys({ { VK_LEFT, shift ? kShift : 0 } });
            // At the start of the text a plain Left only drops the selection, and Shift+Left
            // changes nothing.
            if (m.caret > 0)
                shift ? m.Extend(m.Before(m.caret)) : m.Move(m.Before(m.caret));
            else if (!shift)
                m.Drop();
            break;
        case 3:
            Keys({ { VK_RIGHT, shift ? kShift : 0 } });
            // The mirror of Left, with the end of the text as the stop.
            if (m.caret < m.Size())
                shift ? m.Extend(m.End(m.caret)) : m.Move(m.End(m.caret));
            else if (!shift)
                m.Drop();
            break;
        case 4:
            Keys({ { VK_HOME, shift ? kShift : 0 } });
            if (shift) {
                // Shift+Home rebuilds the selection from the anchor rather than adding to it. With
                // the anchor at 0 the length is 0, so there is none.
                if (m.anchor < 0)
                    m.anchor = m.caret;
                m.start = 0, m.len = -m.anchor, m.caret = 0;
            } else {
                m.Move(0);
            }
            break;
        case 5:
            Keys({ { VK_END, shift ? kShift : 0 } });
            if (shift) {
                // As for Shift+Home, but the selection runs forward from the anchor to the end.
                if (m.anchor < 0)
                    m.anchor = m.caret;
                m.start = m.anchor, m.len = m.Size() - m.anchor, m.caret = m.Size();
            } else {
                m.Move(m.Size());
            }
            break;
        case 6:
            Keys({ { VK_BACK } });
            // A selection is removed in place of the character before the caret. Without one the
            // whole character goes, and at position 0 nothing happens.
            if (m.Has()) {
                m.DeleteSelection();
            } else if (m.caret > 0) {
                const int from = m.Before(m.caret);
                m.t.erase(static_cast<size_t>(from), static_cast<size_t>(m.caret - from));
                m.Move(from);
            }
            break;
        case 7:
            Keys({ { VK_DELETE } });
            // Without a selection the character at the caret goes and the caret stays; at the end
            // of the text nothing changes.
            if (m.Has())
                m.DeleteSelection();
            else if (m.caret < m.Size())
                m.t.erase(static_cast<size_t>(m.caret), static_cast<size_t>(m.End(m.caret) - m.caret)), m.Drop();
            break;
        case 8:
            Keys({ { 'A', kCtrl } });
            // On an empty text Ctrl+A leaves caret and selection state as they were.
            if (m.Size())
                m.start = 0, m.len = m.Size(), m.anchor = 0, m.caret = m.Size();
            break;
        case 9: {
            // Two of the clips end in a lone lead byte, which may join the byte after the caret;
            // Insert allows for that.
            const std::string& clip = clips[rng() % clips.size()];
            SetClipboard(clip);
            Keys({ { VK_INSERT, kShift } });
            m.Insert(clip);
            break;
        }
        case 10: {
            // None of these texts begins or ends with a line break, which SetText would trim, so
            // the model can take them unchanged.
            const std::string& text = texts[rng() % texts.size()];
            e.SetText(text.c_str());
            m.t = text;
            m.Move(m.Size());
            break;
        }
        case 11: {
            // a click somewhere on the text: only the caret's place is left to the edit
            const int x = TextX(static_cast<int>(rng() % 80));
            host::display::AdvanceClock(1000); // never a double click
            host::display::InjectClick(x, 122);
            Pump();
            // The place is checked before the model adopts it, as the model cannot work out pixel
            // positions itself.
            m.Drop();
            ASSERT_TRUE(m.Boundary(e.GetCaret())) << "click at " << x;
            m.caret = e.GetCaret();
            break;
        }
        default:
            // Here the random flag picks the direction; Shift is held either way.
            Keys({ { shift ? static_cast<UINT>(VK_LEFT) : static_cast<UINT>(VK_RIGHT), kShift } });
            if (shift && m.caret > 0)
                m.Extend(m.Before(m.caret));
            else if (!shift && m.caret < m.Size())
                m.Extend(m.End(m.caret));
            break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        // Text is compared first, since caret and selection mean little once the bytes differ.
        // ASSERT ends the run at the first difference, because later steps would only repeat it.
        ASSERT_EQ(Text(), m.t);
        ASSERT_EQ(e.GetCaret(), m.caret);
        ASSERT_EQ(Sel(e), (m.Has() ? std::pair<int, int> { m.start, m.len } : std::pair<int, int> { -1, 0 }));
        ASSERT_FALSE(CODEdit::IsTrailByte(e.GetText(), e.GetCaret()));
        if (e.GetSelStart() >= 0 && e.GetSelLength() != 0) {
            // Checks the edit's own three values against each other, without the model: the start
            // has to be the smaller of the anchor and the anchor plus the length.
            const int a = e.GetSelAnchor(), l = e.GetSelLength();
            ASSERT_EQ(e.GetSelStart(), std::min(a, a + l));
            ASSERT_LE(e.GetSelStart() + std::abs(l), m.Size());
            ASSERT_FALSE(CODEdit::IsTrailByte(e.GetText(), e.GetSelStart()));
            ASSERT_FALSE(CODEdit::IsTrailByte(e.GetText(), e.GetSelStart() + std::abs(l)));
        }
    }
}

TEST_F(ODEditTest, TrailBytesAreFoundByWalkingFromTheStart)
{
    // \xB0\x41 is one character, so the 'A' (0x41) at 2 is a trail byte; \xB2 at the end stands alone
    const char* s = "a\xB0"
                    "A\xB1\xB2"
                    "c\xB2";
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 0));
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 1));
    EXPECT_TRUE(CODEdit::IsTrailByte(s, 2));
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 3));
    EXPECT_TRUE(CODEdit::IsTrailByte(s, 4)); // \xB2 after \xB1, whatever its value
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 5));
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 6));
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 7));
    // A position beyond the end is answered with false.
    EXPECT_FALSE(CODEdit::IsTrailByte(s, 99));
}

TEST_F(ODEditTest, TypingTakesPrintableBytesAndTheTrailByte0x80)
{
    TestEdit& e = Make();
    Type(u8"a 中~");
    EXPECT_EQ(Text(), "a 中~");
    // Control codes, 0x7F and a lone 0x80 are refused even when sent directly as WM_CHAR.
    for (UINT c : { 13u, 8u, 9u, 0x7Fu, 0x80u, 0x01u })
        e.SendMessage(WM_CHAR, c);
    EXPECT_EQ(Text(), "a 中~");
    // 0x80 after a lead byte completes the character
    e.SendMessage(WM_CHAR, 0x81);
    e.SendMessage(WM_CHAR, 0x80);
    EXPECT_EQ(Text(), "a 中~\x81\x80");
    Keys({ { VK_LEFT } });
    // The text before the pair is 5 bytes long, so one Left from 7 crosses both new bytes.
    EXPECT_EQ(e.GetCaret(), 5);

    // a number edit takes digits and '-' anywhere, any number of times
    TestEdit& n = Make(ES_NUMBER);
    Type(u8"-1a-2中-x");
    EXPECT_EQ(static_cast<const char*>(n.GetText()), std::string("-1-2-"));
}

TEST_F(ODEditTest, ReadOnlyRefusesEveryChangeButStillCopies)
{
    TestEdit& e = Make(ES_READONLY);
    e.SetText("abc");
    // Selecting is still allowed, and it gives the cut and clear attempts below something to
    // remove.
    Keys({ { 'A', kCtrl } });
    SetClipboard("old");
    Type(u8"x");
    // The same changes are tried by keys, by messages and by the menu's commands, since each route
    // must refuse them. Ctrl+Insert is among them: in a read-only edit it leaves the clipboard
    // alone, while Ctrl+C below does copy.
    Keys({ { VK_BACK }, { VK_DELETE }, { 'X', kCtrl }, { 'V', kCtrl }, { VK_INSERT, kShift }, { VK_INSERT, kCtrl },
        { VK_DELETE, kShift } });
    for (UINT msg : { WM_CUT, WM_CLEAR, WM_PASTE })
        e.SendMessage(msg);
    for (UINT id : { ID_ODEDIT_CUT, ID_ODEDIT_PASTE, ID_ODEDIT_CLEAR })
        e.SendMessage(WM_COMMAND, id);
    Pump();
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, 3 }));
    EXPECT_EQ(Clipboard(), "old");
    EXPECT_EQ(EnChanges(), 0);
    Keys({ { 'C', kCtrl } });
    EXPECT_EQ(Clipboard(), "abc");
}

TEST_F(ODEditTest, PasswordHidesItsTextFromMessagesAndTheClipboard)
{
    TestEdit& e = Make(ES_PASSWORD);
    e.SetText("secret");
    EXPECT_EQ(Text(), "secret");
    char buf[16] = "untouched";
    // The refusal returns 0 and writes nothing at all to the buffer, not even a terminator.
    EXPECT_EQ(e.SendMessage(WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(e.SendMessage(WM_GETTEXTLENGTH), 0);
    // Setting the text by message is refused, although the class's own SetText works.
    EXPECT_EQ(e.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new")), 0);
    EXPECT_EQ(Text(), "secret");
    SetClipboard("clip");
    Keys({ { 'A', kCtrl }, { 'C', kCtrl }, { 'X', kCtrl } });
    EXPECT_EQ(Clipboard(), "clip");
    EXPECT_EQ(Text(), "secret");
    // Pasting is refused too; typing is the way left to the user to change the text.
    Keys({ { VK_END }, { 'V', kCtrl } });
    EXPECT_EQ(Text(), "secret");
    Type(u8"1");
    EXPECT_EQ(Text(), "secret1");

    // a password character that is not a printable single byte counts as '*'
    CDC* dc = e.GetDC();
    // GetCaretX measures the password characters and not the text, so equal widths show that the
    // same character is in use.
    const int star = e.GetCaretX(dc, e.GetText());
    std::strcpy(CODEdit::Theme().szPwdChar, "\xB0");
    // The edit already exists, so the changed theme value has to be applied to it. TearDown
    // restores the theme.
    e.ApplyTheme();
    EXPECT_EQ(e.GetCaretX(dc, e.GetText()), star);
    e.ReleaseDC(dc);
}

TEST_F(ODEditTest, SetTextTrimsLineBreaksAtBothEndsWithoutNotifying)
{
    // CR and LF are trimmed in any order and number at both ends, while a break inside the text
    // stays.
    const std::pair<const char*, const char*> cases[] = {
        { "\r\nab\n", "ab" },
        { "\n\r\r\nx y\r", "x y" },
        { "a\r\nb", "a\r\nb" },
        { "\r\n\n", "" },
        { "中", "中" },
    };
    TestEdit& e = Make();
    for (const auto& [in, out] : cases) {
        // Selects the previous text, so the check below can tell that SetText drops a selection.
        Keys({ { 'A', kCtrl } });
        e.SetText(in);
        EXPECT_EQ(Text(), out) << in;
        EXPECT_EQ(e.GetCaret(), static_cast<int>(std::strlen(out)));
        EXPECT_EQ(Sel(e), (std::pair<int, int> { -1, 0 }));
    }
    e.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("via message"));
    // A null text empties the edit.
    e.SendMessage(WM_SETTEXT, 0, 0);
    // Notifications are posted, so without this the count could be 0 merely because they were
    // still waiting.
    Pump();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(EnChanges(), 0);
}

TEST_F(ODEditTest, GetTextCutsAtTheBufferAndAtACharacterBoundary)
{
    TestEdit& e = Make();
    e.SetText("abcdef");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // The size includes the terminator: 4 leaves room for three bytes, which is also the result.
    EXPECT_EQ(e.SendMessage(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buf)), 3);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 'x', sizeof buf);
    // With size 0 there is no room even for a terminator, so the buffer stays as it was.
    EXPECT_EQ(e.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(e.SendMessage(WM_GETTEXTLENGTH), 6);
    e.SetText("a中");
    // There is room for two bytes, but the second would be half of 中, so the copy stops after the
    // 'a'.
    EXPECT_EQ(e.SendMessage(WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), 1);
    EXPECT_STREQ(buf, "a");
}

TEST_F(ODEditTest, ClicksAndDragsSelectByCharacters)
{
    TestEdit& e = Make();
    e.SetText("ab中文");
    const int ab = Width("ab", 2), zh = Width("中", 2);
    struct Click {
        int x;
        int caret;
    };
    // A click in the middle of 中 puts the caret before it, at 2 and not between its bytes at 3. A
    // click past the text goes to the end, 6.
    for (const Click& c : { Click { 1, 0 }, Click { ab + zh / 2, 2 }, Click { ab + zh + 3, 4 }, Click { 150, 6 } }) {
        host::display::InjectClick(TextX(c.x), 122);
        Pump();
        EXPECT_EQ(e.GetCaret(), c.caret) << c.x;
    }

    // The press sets the fixed end at 2. Dragging right to 4 gives {2, 2}, left to 0 gives {0,
    // -2}, and far right to 6 gives {2, 4}.
    Button(true, TextX(ab + 1), 122);
    EXPECT_EQ(GetCapture(), e.m_hWnd);
    Move(TextX(ab + zh + 2), 122);
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 2, 2 }));
    Move(TextX(0), 122);
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, -2 }));
    EXPECT_EQ(e.GetCaret(), 0);
    Move(TextX(300), 180); // outside the edit, still captured
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 2, 4 }));
    Button(false, TextX(300), 180);
    EXPECT_EQ(GetCapture(), nullptr);
    // After the release the mouse no longer extends the selection.
    Move(TextX(0), 122);
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 2, 4 }));
    // a double click selects all (the default class has double clicks)
    host::display::InjectClick(TextX(1), 122);
    host::display::InjectClick(TextX(1), 122);
    Pump();
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, 6 }));
}

TEST_F(ODEditTest, EnablingOrDisablingDropsTheSelectionAndShowsTheDisabledColours)
{
    TestEdit& e = Make();
    e.SetText("abc");
    Keys({ { 'A', kCtrl } });
    // A point to the right of the text, where only the background shows.
    EXPECT_EQ(At(110 + 150, 122), kBk);
    e.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(Sel(e), (std::pair<int, int> { -1, 0 }));
    EXPECT_EQ(At(110 + 150, 122), kDisBk);
    int ink = 0;
    // Every pixel that is not background must have exactly the disabled text colour, so leftovers
    // of the selection would show. The count makes sure that there was text to look at.
    for (int x = TextX(0); x < TextX(Width("ab", 2)); ++x)
        for (int y = 114; y < 130; ++y)
            if (At(x, y) != kDisBk) {
                EXPECT_EQ(At(x, y), kDisText);
                ++ink;
            }
    EXPECT_GT(ink, 0);
    e.EnableWindow(TRUE);
    e.SetFocus();
    Keys({ { 'A', kCtrl } });
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, 3 }));
    // No Pump in between or after: the selection is dropped within the calls themselves.
    e.EnableWindow(FALSE);
    e.EnableWindow(TRUE);
    EXPECT_EQ(Sel(e), (std::pair<int, int> { -1, 0 }));
}

TEST_F(ODEditTest, RightClickAndShiftF10BuildTheContextMenu)
{
    TestEdit& e = Make();
    e.SetText("abc");
    host::display::InjectClick(TextX(5), 122, 1);
    Pump();
    const CODMenu& menu = e.GetMenu();
    EXPECT_EQ(menu.GetOwner(), &e);
    ASSERT_EQ(menu.GetColumnCount(), 1);
    ASSERT_EQ(menu.GetEntryCount(0), 6);
    // Entry 4 is the separator, with an empty text and id 0.
    const std::pair<const char*, UINT> expected[6]
        = { { "剪切", 9001 }, { "复制", 9002 }, { "粘贴", 9003 }, { "删除", 9004 }, { "", 0 }, { "全选", 9005 } };
    for (int i = 0; i < 6; ++i) {
        CString text;
        // Starts at 1, so the separator's 0 is known to come from GetEntry.
        UINT id = 1;
        ASSERT_TRUE(menu.GetEntry(0, i, &text, &id));
        EXPECT_STREQ(text, expected[i].first);
        EXPECT_EQ(id, expected[i].second);
    }
    // the menu's commands come back as WM_COMMAND; every one gives the edit the focus
    m_parent.SetFocus();
    e.PostMessage(WM_COMMAND, ID_ODEDIT_SELALL);
    Pump();
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, 3 }));
    EXPECT_EQ(GetFocus(), e.m_hWnd);
    e.PostMessage(WM_COMMAND, ID_ODEDIT_CUT);
    Pump();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Clipboard(), "abc");

    e.GetMenu().Popup(nullptr, 0, FALSE);
    // The keyboard way to the same menu. Shift stays down until the keys have been pumped, as in
    // Keys.
    host::display::InjectKey(VK_SHIFT, true);
    host::display::InjectKey(VK_F10, true);
    host::display::InjectKey(VK_F10, false);
    Pump();
    host::display::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(e.GetMenu().GetEntryCount(0), 6);
}

TEST_F(ODEditTest, TheRightClickMenuCutsCopiesPastesClearsAndSelectsAll)
{
    TestEdit& e = Make();
    e.SetText("abc");
    // The hook outlives this test unless it is cleared, which the last line does.
    host::display::SetPreTranslateHook(&CWnd::WalkPreTranslateTree);
    // Entry i of the one column; the separator (entry 4) is 5 pixels high.
    auto choose = [&](int entry) {
        host::display::InjectClick(TextX(40), 122, 1);
        Pump();
        CODMenu& menu = e.GetMenu();
        ASSERT_TRUE(menu.m_hWnd && ::IsWindowVisible(menu.m_hWnd));
        // The popup is owned by the edit's parent window, although the menu object's owner is the
        // edit.
        EXPECT_EQ(::GetWindow(menu.m_hWnd, GW_OWNER), m_parent.m_hWnd);
        CRect rc;
        ::GetWindowRect(menu.m_hWnd, &rc);
        EXPECT_EQ(rc.TopLeft(), CPoint(TextX(40), 122));
        const int ih = menu.GetItemHeight();
        // Entries start 3 pixels down and each takes ih + 2; the separator takes 5 + 2. Entry 5
        // thus lies below four full entries and the separator, at 3 + 4 * (ih + 2) + 7, and ih / 2
        // aims at its middle.
        const int y = rc.top + 1 + 2 + std::min(entry, 4) * (ih + 2) + (entry > 4 ? 5 + 2 : 0) + ih / 2;
        host::display::InjectClick(rc.left + 30, y);
        Pump();
        EXPECT_FALSE(menu.m_hWnd);
    };
    // The choices build on one another: copy leaves the selection for cut, paste brings back what
    // cut stored, and the text is selected again before it is deleted.
    choose(5);
    EXPECT_EQ(Sel(e), (std::pair<int, int> { 0, 3 }));
    // Emptied so that "abc" below can only come from the menu's copy.
    SetClipboard("");
    choose(1);
    EXPECT_EQ(Clipboard(), "abc");
    choose(0);
    EXPECT_EQ(Text(), "");
    choose(2);
    EXPECT_EQ(Text(), "abc");
    choose(5);
    choose(3);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(GetFocus(), e.m_hWnd);
    host::display::SetPreTranslateHook(nullptr);
}

TEST_F(ODEditTest, ChangesArePostedAfterTheHandlerNeverForSetText)
{
    TestEdit& e = Make();
    std::vector<std::string> seen;
    m_parent.m_fnHandler = [&](UINT msg, WPARAM w, LPARAM l, LRESULT*) {
        if (msg == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
            EXPECT_EQ(reinterpret_cast<HWND>(l), e.m_hWnd);
            // The text is read from inside the notification, which shows that it was already
            // changed by then.
            char buf[64] = "";
            ::GetWindowText(reinterpret_cast<HWND>(l), buf, sizeof buf);
            seen.push_back(buf);
        }
        // False leaves the message unhandled, so the parent still deals with it as usual.
        return false;
    };
    // SendMessage returns once the edit has handled the character, and the parent has still heard
    // nothing; the notification arrives with Pump.
    e.SendMessage(WM_CHAR, 'x');
    EXPECT_EQ(EnChanges(), 0);
    Pump();
    EXPECT_EQ(EnChanges(), 1);
    EXPECT_EQ(seen, std::vector<std::string> { "x" });

    struct Step {
        const char* name;
        std::function<void()> act;
        int changes;
    };
    // The steps run in order on one text: "x" becomes "xyz", then "xy"; the third step only moves
    // the caret to 0. Cut empties the text, Paste brings "xy" back with the caret behind it, and
    // Shift+Home then selects it all for WM_CLEAR. Reordering the steps changes the counts.
    const Step steps[] = {
        { "typing", [] { Type(u8"yz"); }, 2 },
        { "a key that changed the text", [] { Keys({ { VK_BACK } }); }, 1 },
        { "a key that did not",
            [] {
                Keys({ { VK_LEFT }, { VK_HOME }, { VK_DELETE, kShift } });
            },
            0 },
        { "Cut",
            [] {
                Keys({ { 'A', kCtrl }, { 'X', kCtrl } });
            },
            1 },
        { "Paste",
            [] {
                Keys({ { 'V', kCtrl } });
            },
            1 },
        { "Paste of nothing",
            [] {
                SetClipboard("");
                Keys({ { 'V', kCtrl } });
            },
            0 },
        { "Clear",
            [&] {
                Keys({ { VK_HOME, kShift } });
                e.SendMessage(WM_CLEAR);
            },
            1 },
        { "Clear without a selection", [&] { e.SendMessage(WM_COMMAND, ID_ODEDIT_CLEAR); }, 0 },
        { "SetText",
            [&] {
                e.SetText("set");
                e.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("sent"));
            },
            0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step is counted from zero.
        m_parent.m_vCommands.clear();
        s.act();
        Pump();
        EXPECT_EQ(EnChanges(), s.changes);
    }
}

TEST_F(ODEditTest, CaretInvertsEveryHalfSecondWhileFocused)
{
    TestEdit& e = Make();
    // empty text: the caret at the left margin, over the middle of the font's height
    const COLORREF inverted = RGB(255 - GetRValue(kBk), 255 - GetGValue(kBk), 255 - GetBValue(kBk));
    EXPECT_EQ(At(TextX(0), 122), inverted);
    // The caret is one pixel wide, so the next column already shows the background.
    EXPECT_EQ(At(TextX(1), 122), kBk);
    host::display::AdvanceClock(500);
    EXPECT_FALSE(e.IsCaretOn());
    EXPECT_EQ(At(TextX(0), 122), kBk);
    host::display::AdvanceClock(500);
    EXPECT_EQ(At(TextX(0), 122), inverted);
    // typing moves it behind the text and turns it on
    Type(u8"ab");
    EXPECT_EQ(At(TextX(Width("ab", 2)), 122), inverted);
    m_parent.SetFocus();
    Pump();
    // Three half-seconds cover both phases of the blinking, so a caret that was merely off at one
    // moment would be caught.
    for (int i = 0; i < 3; ++i) {
        host::display::AdvanceClock(500);
        EXPECT_NE(At(TextX(Width("ab", 2)), 122), inverted);
    }
}

TEST_F(ODEditTest, SelectionBackgroundAndBorderColours)
{
    TestEdit& e = Make();
    e.SetText("abcd");
    Keys({ { VK_HOME }, { VK_RIGHT, kShift }, { VK_RIGHT, kShift } });
    const int ab = Width("ab", 2);
    int selected = 0, yellow = 0;
    for (int x = TextX(0); x < TextX(ab); ++x)
        for (int y = 116; y < 128; ++y) {
            // The comparisons count as 0 or 1. Rows 116 to 127 lie within the line of text.
            selected += At(x, y) == kSelBk;
            yellow += At(x, y) == kSelText;
        }
    EXPECT_GT(selected, 0);
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(At(TextX(ab + 1), 116), kBk);
    EXPECT_EQ(At(110, 110), kBorder);
    // The edit is 200 x 24, so its last pixel is (199, 23).
    EXPECT_EQ(At(110 + 199, 110 + 23), kBorder);
    EXPECT_EQ(At(111, 111), kBk);
}

TEST_F(ODEditTest, BackgroundPictureAndParentBackground)
{
    // mode 1: a picture of two states, the second while disabled (colours that keep in 16 bits)
    CODEdit::Theme().nBkMode = 1;
    TestEdit& e = Make();
    // These values come back unchanged from 5, 6 and 5 bits: green 60 gives 15 and then 60, red 24
    // gives 3 and then 24. Exact comparison therefore works.
    HBITMAP strip = skin_test::MakeStrip(8, 8, { RGB(0, 60, 0), RGB(24, 0, 24) });
    ASSERT_TRUE(e.BkImage().LoadStrip(strip, -1, 2, 2, 1, 0, 0));
    DeleteObject(strip);
    // The picture was put in behind the edit's back, so a repaint has to be asked for.
    e.Invalidate();
    Pump();
    EXPECT_EQ(At(110 + 150, 112), RGB(0, 60, 0));
    e.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(At(110 + 150, 112), RGB(24, 0, 24));

    // mode 2: the parent's own pixels under the text area
    CODEdit::Theme().nBkMode = 2;
    m_parent.m_fnHandler = [this](UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        // Handles the erase message alone and reports it as done, so the default background does
        // not cover the two halves.
        if (msg != WM_ERASEBKGND)
            return false;
        RECT rc;
        m_parent.GetClientRect(&rc);
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
        dc->FillSolidRect(0, 0, 110, rc.bottom, RGB(8, 20, 24));
        // The halves meet at 110 in the parent. The new edit starts at 10, so the change falls 100
        // pixels into it, between the two points tested below.
        dc->FillSolidRect(110, 0, rc.right - 110, rc.bottom, RGB(24, 60, 0));
        *r = TRUE;
        return true;
    };
    m_parent.Invalidate();
    TestEdit& p = Make(0, RECT { 10, 40, 210, 64 });
    EXPECT_EQ(At(110 + 50, 152), RGB(8, 20, 24));
    EXPECT_EQ(At(110 + 150, 152), RGB(24, 60, 0));
    EXPECT_EQ(At(110, 140), kBorder);
    // the snapshot is kept: a later change of the parent shows only after a new edit
    (void)p;
}

TEST_F(ODEditTest, FontComesFromTheDialogAncestorElseTheIconTitleFont)
{
    host::user::DialogTemplate t;
    t.dwStyle = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 80;
    t.bHasFont = true;
    t.wPointSize = 12;
    t.strFace = "宋体";
    host::user::DialogItem item;
    item.dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    item.x = 10;
    item.y = 10;
    item.cx = 100;
    item.cy = 14;
    item.dwId = 100;
    item.strClass = "Edit";
    t.vItems.push_back(item);
    HWND dlg = host::user::CreateDialogFromTemplate(t, nullptr, m_parent.m_hWnd, nullptr, 0);
    ASSERT_TRUE(dlg);
    HWND old = GetDlgItem(dlg, 100);
    // Taken now, because the old control is gone after the replacement.
    RECT oldRc;
    GetWindowRect(old, &oldRc);

    TestEdit e;
    // The dialog has no item 101, so the call fails; e can still be used for the replacement that
    // follows.
    EXPECT_FALSE(e.ReplaceDlgItem(WS_CHILD, 101, CWnd::FromHandle(dlg)));
    ASSERT_TRUE(e.ReplaceDlgItem(old));
    Pump();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(GetDlgItem(dlg, 100), e.m_hWnd);
    RECT rc;
    e.GetWindowRect(&rc);
    EXPECT_TRUE(EqualRect(&rc, &oldRc));
    RECT client;
    e.GetClientRect(&client);
    EXPECT_EQ(client.right, rc.right - rc.left); // the skin frame replaces the system border
    EXPECT_FALSE(e.GetStyle() & WS_BORDER);
    // 12 points at 96 dots per inch are 16 pixels; the minus sign means character height rather
    // than cell height.
    EXPECT_EQ(e.GetLogFont().lfHeight, -16);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(e.m_hWnd, "ODEdit")), 0x1001u);

    // a child window between the edit and the dialog
    skin_test::CParentWnd inner;
    // The direct parent is a plain child window, so the search has to climb on to the dialog for
    // the font.
    ASSERT_TRUE(inner.MakeChild(CWnd::FromHandle(dlg), RECT { 0, 40, 200, 80 }));
    TestEdit deep;
    ASSERT_TRUE(deep.Create(nullptr, nullptr, 0, RECT { 0, 0, 100, 20 }, &inner, 1));
    EXPECT_EQ(deep.GetLogFont().lfHeight, -16);
    // the text is drawn in it: ink below the rows a 12-pixel font reaches
    deep.SetText("中");
    Pump();
    RECT deepRc;
    deep.GetWindowRect(&deepRc);
    // Finds the first and last row with ink. More than 12 rows cannot come from a 12-pixel font,
    // so the font is shown to be used for drawing and not only reported.
    int highest = 1000, lowest = -1;
    for (int y = deepRc.top; y < deepRc.bottom - 1; ++y)
        for (int x = deepRc.left + 3; x < deepRc.left + 20; ++x)
            if (At(x, y) == kTextColour) {
                highest = std::min(highest, y);
                lowest = y;
            }
    EXPECT_GT(lowest - highest + 1, 12);

    // Takes the child windows with it, those of e and deep included; the C++ objects live on until
    // the test ends.
    DestroyWindow(dlg);

    // without a dialog: the parent's font, and without that the icon-title font
    HFONT parentFont = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "黑体");
    m_parent.m_fnHandler = [parentFont](UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_GETFONT)
            return false;
        *r = reinterpret_cast<LRESULT>(parentFont);
        return true;
    };
    TestEdit fromParent;
    ASSERT_TRUE(fromParent.Create(nullptr, nullptr, 0, RECT { 0, 100, 100, 120 }, &m_parent, 2));
    EXPECT_EQ(fromParent.GetLogFont().lfHeight, -14);
    EXPECT_EQ(fromParent.GetLogFont().lfWeight, FW_BOLD);
    // Removed before the font is deleted, so the parent no longer hands out a dead handle.
    m_parent.m_fnHandler = nullptr;
    DeleteObject(parentFont);
    TestEdit plain;
    ASSERT_TRUE(plain.Create(nullptr, nullptr, 0, RECT { 0, 130, 100, 150 }, &m_parent, 3));
    // Zeroed first, because the comparison below covers every byte of the structure, including
    // those after the face name.
    LOGFONT icon {};
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0);
    EXPECT_EQ(std::memcmp(&plain.GetLogFont(), &icon, sizeof icon), 0);
}

TEST_F(ODEditTest, SkinValuesReachAnEditAtTheThemeMessage)
{
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_EDIT, &CODEdit::LoadTheme), &CODEdit::LoadTheme);
    // Made before the skin is loaded, so the test can tell loading the theme from applying it to
    // an existing edit.
    TestEdit& e = Make(ES_PASSWORD);
    e.SetText("ab");
    ASSERT_TRUE(testing_host::TempFolder::MakeDir(m_tmp / "skin"));
    {
        // The block closes both streams before the skin is initialised, so the copy is complete.
        std::ifstream in(od_test::DefaultSkinDir() + "/ODCtrlRes.dll", std::ios::binary);
        std::ofstream out(m_tmp / "skin/ODCtrlRes.dll", std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_TRUE(testing_host::TempFolder::WriteText(
        m_tmp / "skin/skin.ini", "[ODEdit]\nTextColor=#1#2#3\nBorderWidth=3\nUsePwdImg=1\nPwdImg=\nMenuCut=剪下\n"));
    ASSERT_TRUE(ODInitialize(od_test::WinPath(m_tmp / "skin/skin.ini").c_str(), 1));
    EXPECT_EQ(CODEdit::Theme().crText, RGB(1, 2, 3));
    EXPECT_EQ(CODEdit::Theme().crBkgnd, kBk); // missing keys keep the value in force
    EXPECT_EQ(CODEdit::Theme().nBorderWidth, 3);
    EXPECT_STREQ(CODEdit::Theme().szMenuText[0], "剪下");
    EXPECT_STREQ(CODEdit::Theme().szMenuText[1], "复制");
    // The theme already says a border of 3, but the edit still draws its old border of 1.
    EXPECT_EQ(At(111, 111), kBk);
    e.SendMessage(ODGetThemeMessage());
    Pump();
    // After the message the border covers 110 to 112, and the background starts at 113.
    EXPECT_EQ(At(112, 112), kBorder);
    EXPECT_EQ(At(113, 113), kBk);
    // no password picture: password characters, in the new colour
    int ink = 0;
    // The scan starts inside the new border and looks for the loaded text colour.
    for (int x = 113; x < 130; ++x)
        for (int y = 113; y < 131; ++y)
            ink += At(x, y) == RGB(1, 2, 3);
    EXPECT_GT(ink, 0);
    host::display::InjectClick(200, 122, 1);
    Pump();
    CString cut;
    ASSERT_TRUE(e.GetMenu().GetEntry(0, 0, &cut, nullptr));
    EXPECT_STREQ(cut, "剪下");
}

// Saves a picture with a partly selected edit and a password edit; only the saving is checked, not
// the pixels.
TEST_F(ODEditTest, Screenshot)
{
    TestEdit& e = Make();
    e.SetText("自绘编辑框 Owner-draw edit");
    Keys({ { VK_HOME }, { VK_RIGHT, kShift }, { VK_RIGHT, kShift } });
    // A local object, so it is gone before TearDown destroys the parent.
    TestEdit pwd;
    ASSERT_TRUE(pwd.Create(nullptr, nullptr, ES_PASSWORD, RECT { 10, 50, 210, 74 }, &m_parent, 3));
    pwd.SetText("secret");
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_edit.png"));
}
