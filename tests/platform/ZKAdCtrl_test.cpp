/*
 * Checks that the bytes of an advert frame become the right AdvertRecord, and that the record
 * leads to the right calls on the advert control. Put32, Payload and Frame turn an Advert into
 * those bytes; its defaults already make a valid message, so a test sets just the fields it is
 * about. AdvertTest points the registry value Path at a temporary platform folder, which the
 * loader uses to look for pages. ShowAdvertTest replaces the control with a recording double and
 * reads the shared call log, which has to be cleared before each advert. The concurrency test
 * drives the built-in control from a second thread.
 */
#include "platform/ZKAdCtrl.h"

#include "host/com/adctrl.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"

#include "control_double.h"
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using testing_platform::Log;

// Writes the low byte first, so 0x205 becomes 05 02 00 00.
void Put32(std::vector<BYTE>& v, DWORD n)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<BYTE>(n >> (8 * i)));
}

// v8, v12 and v20 each pack two 16-bit values, high word first: v8 0x00030004 is read back as
// wHigh8 3 and wLow8 4.
struct Advert {
    DWORD type = 1;
    DWORD id = 7;
    DWORD v8 = 0x00030004;
    DWORD v12 = 0x00020005; // kind 2, 5 seconds
    DWORD v20 = 0;
    std::string texts[4];
};

// Lays out six 32-bit numbers, four length bytes and then the texts without terminators. With
// empty texts that is 28 bytes. A length is cut to one byte, so a text here must not be longer
// than 255 characters.
std::vector<BYTE> Payload(const Advert& a)
{
    std::vector<BYTE> v;
    Put32(v, a.type);
    Put32(v, a.id);
    Put32(v, a.v8);
    Put32(v, a.v12);
    // Marks the slot between v12 and v20: a decoder that is one slot off would report wX as
    // 0xDEAD.
    Put32(v, 0xDEADBEEF);
    Put32(v, a.v20);
    // The lengths come together before the first text, so the start of a text is found by adding
    // up the lengths in front of it.
    for (const std::string& t : a.texts)
        v.push_back(static_cast<BYTE>(t.size()));
    for (const std::string& t : a.texts)
        v.insert(v.end(), t.begin(), t.end());
    return v;
}

// Puts the id 0x205 and the payload's byte count in front. LoadAdvertRecord gets a bare pointer,
// so this count is what it has to go by.
std::vector<BYTE> Frame(const Advert& a)
{
    const std::vector<BYTE> payload = Payload(a);
    std::vector<BYTE> v;
    Put32(v, 0x205);
    Put32(v, static_cast<DWORD>(payload.size()));
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

// A platform folder with the page Advert\7\page.htm.
class AdvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strLinux = m_registry.Folder() + "/platform";
        // mkdir makes one level at a time, so parents come before their children.
        mkdir(m_strLinux.c_str(), 0700);
        mkdir((m_strLinux + "/Advert").c_str(), 0700);
        mkdir((m_strLinux + "/Advert/7").c_str(), 0700);
        std::ofstream(m_strLinux + "/Advert/7/page.htm") << "<p>ad</p>";
        // The same folder in drive-letter form: /tmp/r/platform becomes C:\tmp\r\platform.
        // m_strLinux serves the file calls, this one the registry and the expected addresses.
        m_strFolder = "C:" + m_strLinux;
        for (char& c : m_strFolder)
            if (c == '/')
                c = '\\';
        testing_platform::ScopedRegistry::SetShare("Path", m_strFolder);
    }
    // The caller owns the record. The frame is freed on return, so the record's texts must not
    // point into it.
    std::unique_ptr<AdvertRecord> Load(
        const Advert& a, LPCSTR first = nullptr, LPCSTR second = nullptr, LPCSTR defaultText = nullptr)
    {
        const std::vector<BYTE> frame = Frame(a);
        return std::unique_ptr<AdvertRecord>(LoadAdvertRecord(frame.data(), first, second, defaultText));
    }
    // The address expected where a page is refused and the caller gave no default text.
    std::string Gg() const { return "file://" + m_strFolder + "\\gg.htm"; }
    testing_platform::ScopedRegistry m_registry;
    std::string m_strLinux;
    std::string m_strFolder;
};

TEST_F(AdvertTest, NumbersAndTextsUnpack)
{
    Advert a;
    a.type = 0x100001;
    a.v20 = 0x00100020;
    // The texts before and between the filled ones are empty, which shows that a zero length still
    // takes its place in the length table.
    a.texts[1] = "http://x/2";
    a.texts[3] = "four";
    auto rec = Load(a);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->dwType, 0x100001u);
    EXPECT_EQ(rec->dwId, 7u);
    EXPECT_EQ(rec->wHigh8, 3);
    EXPECT_EQ(rec->wLow8, 4);
    EXPECT_EQ(rec->wPopupKind, 2);
    EXPECT_EQ(rec->wSeconds, 5);
    EXPECT_EQ(rec->wX, 0x10);
    EXPECT_EQ(rec->wY, 0x20);
    EXPECT_STREQ(rec->szText1, "");
    EXPECT_STREQ(rec->szText2, "http://x/2");
    EXPECT_STREQ(rec->szText4, "four");
}

TEST_F(AdvertTest, LengthsAreCheckedAgainstThePayload)
{
    Advert a;
    a.texts[0] = "http://a";
    // 28 fixed bytes and 8 of text make 36. The full size decodes, while 35 leaves the text one
    // byte short and is refused.
    std::vector<BYTE> payload = Payload(a);
    AdvertRecord rec;
    EXPECT_TRUE(DecodeAdvertPayload(payload.data(), payload.size(), rec));
    EXPECT_FALSE(DecodeAdvertPayload(payload.data(), payload.size() - 1, rec));
    // The buffer behind the pointer is longer, but the size passed in counts: a payload shorter
    // than its fixed part is refused.
    EXPECT_FALSE(DecodeAdvertPayload(payload.data(), kAdvertFixedSize - 1, rec));
    EXPECT_EQ(LoadAdvertRecord(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(AdvertTest, PagesBecomeLocalAddressesOrDefaults)
{
    const std::string local = "file://" + m_strFolder + "\\Advert\\7\\";
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        { "page.htm", local + "page.htm" },
        { "page.htm?from=table", local + "page.htm?from=table" }, // tested without its query
        { "page.htm  ", local + "page.htm  " },
        { "HTTP://Example.org/AD", "HTTP://Example.org/AD" },
        { "see http://x/y", "see http://x/y" },
        { "missing.htm", Gg() },
        { "..\\7\\page.htm", Gg() },
        { "sub\\..\\..\\7\\page.htm", Gg() },
        { "\\tmp\\page.htm", Gg() },
        { "/tmp/page.htm", Gg() },
        { "C:\\page.htm", Gg() },
        { "?page.htm", Gg() },
    };
    for (const Case& c : cases) {
        Advert a;
        // The first three texts follow the same page rule, so one value tests them together.
        a.texts[0] = a.texts[1] = a.texts[2] = c.text;
        auto rec = Load(a);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->szText1, c.expected) << c.text;
        EXPECT_EQ(rec->szText2, c.expected) << c.text;
        EXPECT_EQ(rec->szText3, c.expected) << c.text;
    }
    Advert a;
    // A default text passed by the caller takes the place of gg.htm for a missing page.
    a.texts[0] = "missing.htm";
    EXPECT_STREQ(Load(a, nullptr, nullptr, "")->szText1, "");
}

TEST_F(AdvertTest, EmptyFirstPageOfTheFirstTypesAndDefaultPages)
{
    Advert a;
    // With the first text empty, type 2 gets the default page and type 3 keeps the text empty.
    a.type = 2;
    EXPECT_EQ(Load(a)->szText1, Gg());
    a.type = 3;
    EXPECT_STREQ(Load(a)->szText1, "");

    // Types without a page of their own, such as 0 and 1005, fall back to gg.htm.
    struct Case {
        int type;
        const char* page;
    } cases[] = { { 1003, "default_qxp.htm" }, { 1009, "default_qxp.htm" }, { 1004, "warning60.htm" },
        { 1006, "exitad.htm" }, { 1007, "exdlgad.htm" }, { 0, "gg.htm" }, { 1005, "gg.htm" } };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(AdvertPageUrl(c.type, out, "C:\\p"));
        EXPECT_EQ(std::string(out), std::string("file://C:\\p\\") + c.page);
    }
    // The buffer starts as "x" to show that a failure clears it. The address would need 7 + 250 +
    // 7 = 264 characters, more than the 256 bytes it has.
    char out[256] = "x";
    EXPECT_FALSE(AdvertPageUrl(0, out, CString(std::string(250, 'f').c_str())));
    EXPECT_STREQ(out, "");
}

TEST_F(AdvertTest, NamesReplaceMarksAndOversizedTextsAreRefused)
{
    Advert a;
    a.texts[0] = "http://x/?u=%1&n=%2&again=%1";
    a.texts[3] = "%2 wins";
    auto rec = Load(a, "ann", "Ann");
    EXPECT_STREQ(rec->szText1, "http://x/?u=ann&n=Ann&again=ann");
    EXPECT_STREQ(rec->szText4, "Ann wins");
    // Only when both names are given.
    EXPECT_STREQ(Load(a, "ann", nullptr)->szText1, "http://x/?u=%1&n=%2&again=%1");

    // Three marks of 120 characters push text 1 far past its field, so it becomes the default
    // page. Text 4 takes one name, reaches 125 characters and is kept: texts are judged one by
    // one.
    const std::string longName(120, 'n');
    rec = Load(a, longName.c_str(), longName.c_str());
    EXPECT_EQ(rec->szText1, Gg());
    EXPECT_EQ(rec->szText4, std::string(120, 'n') + " wins");

    // A local address that would not fit its field.
    const std::string name(230, 'p');
    mkdir((m_strLinux + "/Advert/8").c_str(), 0700);
    // The page really exists, so the default expected below can come from the length alone.
    std::ofstream(m_strLinux + "/Advert/8/" + name) << "x";
    Advert b;
    b.id = 8;
    b.texts[0] = name;
    EXPECT_EQ(Load(b)->szText1, Gg());
}

class ShowAdvertTest : public AdvertTest {
protected:
    // Clears the log first, so index 0 is this advert's first call. Null names leave the marks in
    // the texts alone.
    void Show(const Advert& a)
    {
        const std::vector<BYTE> frame = Frame(a);
        Log().calls.clear();
        ShowAdvert(frame.data(), nullptr, nullptr, &m_control);
    }
    // Declared before the control, so it is in place when the control is created and is removed
    // after the control is destroyed.
    testing_platform::ScopedDouble m_double { ZKADCTRL_CLSID };
    CZKAdCtrl m_control;
};

TEST_F(ShowAdvertTest, PageAndPopupCalls)
{
    ASSERT_TRUE(m_control.CreateControl(nullptr, RECT { 0, 0, 100, 100 }, 3, 0));
    Advert a;
    a.texts[0] = "http://x/1";
    a.texts[3] = "t4";
    Show(a);
    ASSERT_EQ(testing_platform::CallIds(), std::vector<DISPID> { 9 });
    auto args = Log().calls[0].args;
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0].nValue, 7);
    EXPECT_EQ(args[1].str, "http://x/1");
    // An empty text reaches the control as a null string.
    EXPECT_TRUE(args[2].bNullStr);
    EXPECT_EQ(args[3].str, "t4");
    // The low word of v8 goes out before the high word: 0x00030004 arrives as 4, then 3.
    EXPECT_EQ(args[4].nValue, 4);
    EXPECT_EQ(args[5].nValue, 3);

    // Popup kinds 1 and 2 share call 11, kind 3 uses 10 and kind 4 uses 12. An id of 0 marks a
    // kind that must cause no call. The place holds x in its high word and y in its low word.
    struct Case {
        WORD kind;
        DWORD place;
        DISPID id;
        size_t nArgs;
    } cases[] = {
        { 1, 0, 11, 8 },
        { 2, 0x00050006, 11, 8 },
        { 3, 0, 10, 5 },
        { 4, 0x00050006, 12, 7 },
        { 5, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Advert p;
        p.type = 0x100000;
        // Kind in the high word and 3 seconds in the low one. Kind 2 gives 0x00020003, and the
        // control is told 3000, so seconds are multiplied by 1000 on the way.
        p.v12 = static_cast<DWORD>(c.kind) << 16 | 3;
        p.v20 = c.place;
        p.texts[2] = "http://pop";
        Show(p);
        if (!c.id) {
            EXPECT_TRUE(Log().calls.empty());
            continue;
        }
        ASSERT_EQ(Log().calls.size(), 1u);
        EXPECT_EQ(Log().calls[0].id, c.id);
        const auto& v = Log().calls[0].args;
        ASSERT_EQ(v.size(), c.nArgs);
        EXPECT_EQ(v[1].str, "http://pop");
        if (c.id == 11) {
            EXPECT_EQ(v[2].nValue, 4);
            EXPECT_EQ(v[4].nValue, c.place ? 5 : 0);
            EXPECT_EQ(v[5].nValue, c.place ? 6 : 0);
            EXPECT_EQ(v[6].nValue, 3000);
            // Kinds 1 and 2 differ in this last flag, which is set for kind 2.
            EXPECT_EQ(v[7].nValue, c.kind == 2);
        } else if (c.id == 12) {
            EXPECT_EQ(v[2].nValue, 5);
            EXPECT_EQ(v[3].nValue, 6);
            EXPECT_EQ(v[4].nValue, 20);
            EXPECT_EQ(v[5].nValue, 3000);
            EXPECT_EQ(v[6].nValue, 1);
        } else {
            EXPECT_EQ(v[3].nValue, 20);
            EXPECT_EQ(v[4].nValue, 3000);
        }
    }
    // A popup without its page shows nothing.
    Advert empty;
    // The default v12 holds kind 2, which did show a popup above, so the empty third text is what
    // stops the call.
    empty.type = 0x100000;
    Show(empty);
    EXPECT_TRUE(Log().calls.empty());
}

// Gives the double the reply that the wrapper expects, computed from the two numbers of the
// exchange.
LONG GoodAnswer(LONG first, LONG second)
{
    return static_cast<LONG>(host::AdHandshakeAnswer(static_cast<DWORD>(first), static_cast<DWORD>(second)));
}

TEST_F(ShowAdvertTest, InitializeChecksTheExchange)
{
    ASSERT_TRUE(m_control.CreateControl(nullptr, RECT { 0, 0, 100, 100 }, 3, 0));
    EXPECT_FALSE(m_control.Initialize(nullptr, 9));
    // Calls 7 and 8 are the exchange. Calls 5 and 3 follow after a right answer, so their absence
    // shows that Initialize stopped there.
    EXPECT_EQ(testing_platform::CallIds(), (std::vector<DISPID> { 7, 8 }));

    Log().calls.clear();
    Log().pfnAnswer = &GoodAnswer;
    EXPECT_TRUE(m_control.Initialize(nullptr, 9));
    EXPECT_EQ(testing_platform::CallIds(), (std::vector<DISPID> { 7, 8, 5, 3 }));
    EXPECT_EQ(Log().calls[2].args[0].nValue, 0);
    EXPECT_EQ(Log().calls[3].args[0].nValue, 9);
}

// The built-in control under the result window's short worker thread: the exchange agrees with
// the wrapper, and the page shows once the interface thread pumps.
class AdvertConcurrencyTest : public AdvertTest { };

TEST_F(AdvertConcurrencyTest, ShowAdvertFromAWorkerWithTheBuiltInControl)
{
    host::display::EnsureDisplay();
    WNDCLASS wc {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "AdvertTestParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(
        0, "AdvertTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 250, 130, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    {
        // The inner scope destroys the control before its parent window goes.
        CZKAdCtrl control;
        ASSERT_TRUE(control.CreateControl(parent, RECT { 0, 0, 240, 120 }, 3, 0));
        EXPECT_TRUE(control.Initialize(parent, 9));
        const HWND window = control.GetControlWindow();
        // Finishes the drawing left over from creation, so the later counts concern the advert.
        host::display::PumpUntilIdle();
        Advert a;
        a.texts[0] = "http://ads.example/1";
        const std::vector<BYTE> frame = Frame(a);
        // The thread borrows the frame and the control by reference, so it must be joined before
        // either goes out of scope.
        std::thread worker([&] { ShowAdvert(frame.data(), nullptr, nullptr, &control); });
        worker.join(); // would never return if the call waited for this thread
        auto count = [&] {
            int n = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 240; ++x)
                    n += host::display::WindowPixel(window, x, y) == host::kAdTextColour;
            return n;
        };
        // The call has returned, but nothing is drawn until this thread pumps.
        EXPECT_EQ(count(), 0);
        host::display::PumpUntilIdle();
        EXPECT_GT(count(), 20);
    }
    DestroyWindow(parent);
    host::display::PumpUntilIdle();
}

} // namespace
