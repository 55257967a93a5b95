/*
 * Tests the theme library from start to stop: finding the skin INI and resource library, reading
 * typed values, running the slot loaders, and loading pictures and cursors from a DLL or a
 * package. ODInitialize takes a path and a mode, 1 for an INI file and 0 for a package, and one
 * successful start must be matched by ODUninitialize before another file can be loaded.
 * RecordingSlots swaps the real loaders for recorders, so their order and number can be checked
 * without changing any control's values. Skin files are written into a temporary folder, and error
 * boxes are captured and compared by their text.
 */
#include "odctrl/ODThemeMgr.h"

#include "fuzz/PackBuilder.h"
#include "host/base/handle.h"
#include "host/picture_writers.h"
#include "od_fixture.h"
#include "odctrl/ODComboBox.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODImage.h"
#include "skin/GdiHelpers.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using od_test::Boxes;
using od_test::WinPath;
using testing_host::TempFolder;

namespace {

std::vector<int> g_vCalls;

// Loaders are plain functions without arguments, so the slot number is built into each one as a
// template parameter.
template <int N> void Record() { g_vCalls.push_back(N); }

// Every slot filled with a recorder; the previous loaders come back at the end.
class RecordingSlots {
public:
    RecordingSlots()
    {
        // Slots count from 1, so entry 0 is an unused placeholder and recorder N stands at index
        // N.
        static const ODThemeLoader recorders[] = { nullptr, &Record<1>, &Record<2>, &Record<3>, &Record<4>, &Record<5>,
            &Record<6>, &Record<7>, &Record<8>, &Record<9>, &Record<10>, &Record<11>, &Record<12>, &Record<13>,
            &Record<14>, &Record<15>, &Record<16>, &Record<17>, &Record<18> };
        // Setting a slot returns its previous loader, which the destructor puts back.
        for (int slot = 1; slot <= ODSLOT_COUNT; ++slot)
            m_saved[slot] = ODSetThemeLoader(slot, recorders[slot]);
        g_vCalls.clear();
    }
    ~RecordingSlots()
    {
        for (int slot = 1; slot <= ODSLOT_COUNT; ++slot)
            ODSetThemeLoader(slot, m_saved[slot]);
    }

private:
    // One entry more than the slot count, as index 0 stays unused.
    ODThemeLoader m_saved[ODSLOT_COUNT + 1] = {};
};

// A missing source fails on the input stream. An empty one fails too, because inserting a buffer
// with no characters sets the output stream's fail bit.
bool Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

// A 32 x 32 cursor file, 1 bit per pixel, hot spot (3, 5): black in the top half.
std::string CursorFile()
{
    std::string f;
    // Writes the low n bytes of the value, lowest byte first, as the cursor format stores its
    // numbers.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(0, 2);
    put(2, 2);
    put(1, 2);
    // The explicit length is needed because the last of the four bytes is zero and would end the
    // string early.
    f += std::string("\x20\x20\x02\x00", 4);
    put(3, 2);
    put(5, 2);
    // A 40-byte header, two palette entries of 4 bytes, and two masks of 32 rows at 4 bytes each:
    // 304 in total.
    const uint32_t bytes = 40 + 8 + 128 + 128;
    put(bytes, 4);
    // The image starts after the 6-byte file header and the single 16-byte directory entry.
    put(22, 4);
    put(40, 4);
    put(32, 4);
    // A cursor's bitmap header gives twice the height, because the XOR and the AND mask are
    // stacked: 2 x 32.
    put(64, 4);
    put(1, 2);
    put(1, 2);
    f += std::string(24, '\0');
    put(0, 4);
    put(0xFFFFFF, 4);
    // XOR rows all 0; AND rows bottom-up: the top half (the last 16 rows) 0 = black, the rest 1
    f += std::string(128, '\0');
    // Rows are stored from the bottom, so rows 0 to 15 are the lower half. AND 1 with XOR 0 keeps
    // the screen there, while AND 0 with XOR 0 paints black.
    for (int row = 0; row < 32; ++row)
        f += std::string(4, row < 16 ? '\xFF' : '\0');
    return f;
}

class ODThemeTest : public od_test::ODTest {
protected:
    // Overwrites the previous skin file. A failed assertion leaves only this helper, not the
    // calling test.
    void WriteIni(const std::string& text) { ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin/skin.ini", text)); }
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "skin"));
        // The library sits beside the INI because that is where it is looked for when the skin
        // names none.
        ASSERT_TRUE(Copy(od_test::DefaultSkinDir() + "/ODCtrlRes.dll", m_tmp / "skin/ODCtrlRes.dll"));
    }
};

} // namespace

TEST_F(ODThemeTest, GettersReadTheSkinFormats)
{
    WriteIni("[C]\nred=#255#0#0\ntwo=#1#2\nwide=#300#0#0\nnumber=16711680\nempty=\nhuge=#99999999999#-1#0\n"
             "big=99999999999\nspaced=# 7 #8#9\n"
             "[P]\nplain=12\nfull=(3,-4)\nhalf=(5\nspaced=( 6 , 7 )\n");
    ASSERT_TRUE(ODInitialize("skin\\skin.ini", 1));
    EXPECT_TRUE(Boxes().empty());
    // Parts that are absent count as 0, and each part keeps its low byte: 300 - 256 = 44. A value
    // without "#" is taken as the whole COLORREF, so 16711680, or 0xFF0000, is pure blue. An empty
    // or missing key yields the caller's default.
    const struct {
        const char* key;
        COLORREF expected;
    } colours[] = {
        { "red", RGB(255, 0, 0) }, { "two", RGB(1, 2, 0) }, { "wide", RGB(44, 0, 0) }, { "number", 16711680u },
        { "empty", 0x123456u }, { "missing", 0x123456u },
        { "huge", RGB(255, 255, 0) }, // saturated at the int range, then cut to a byte
        { "big", static_cast<COLORREF>(INT_MAX) },
        { "spaced", RGB(7, 0, 0) }, // as sscanf: a space before a "#" ends the parts
    };
    for (const auto& c : colours)
        EXPECT_EQ(ODGetColor("C", c.key, 0x123456), c.expected) << c.key;

    // A key that exists gives TRUE even when no coordinate can be read, with the unread parts set
    // to 0. Only a missing key leaves the point as it was, hence the 99s. In "( 6 , 7 )" the space
    // before the comma stops the reading after 6.
    const struct {
        const char* key;
        BOOL result;
        POINT expected;
    } points[] = {
        { "plain", TRUE, { 0, 0 } },
        { "full", TRUE, { 3, -4 } },
        { "half", TRUE, { 5, 0 } },
        { "spaced", TRUE, { 6, 0 } },
        { "missing", FALSE, { 99, 99 } },
    };
    for (const auto& p : points) {
        POINT pt { 99, 99 };
        EXPECT_EQ(ODGetPoint("P", p.key, &pt), p.result) << p.key;
        EXPECT_EQ(pt.x, p.expected.x) << p.key;
        EXPECT_EQ(pt.y, p.expected.y) << p.key;
    }
    // Room for three characters and the terminator, so "#255#0#0" is cut to "#25" and the returned
    // length is 3.
    char buf[4];
    EXPECT_EQ(ODGetString("C", "red", "x", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "#25");
}

TEST(ODSplitString, FieldsAndCuts)
{
    char a[512], b[512], c[512];
    // The return value is the number of fields in the text, not the number copied: four here,
    // counting the empty one, although two were asked for.
    EXPECT_EQ(SplitString(',', "0,5,,7", 2, a, b), 4);
    EXPECT_STREQ(a, "0");
    EXPECT_STREQ(b, "5");
    EXPECT_EQ(SplitString(',', "x", 3, a, b, c), 1);
    EXPECT_STREQ(a, "x");
    // Empty text still counts as one empty field.
    EXPECT_EQ(SplitString(',', "", 1, a), 1);
    EXPECT_STREQ(a, "");
    const std::string longField(600, 'L');
    // Each output buffer holds 512 bytes, so a field is cut at 511 characters plus the terminator;
    // the next field is still found after the full 600.
    EXPECT_EQ(SplitString(',', (longField + ",y").c_str(), 2, a, b), 2);
    EXPECT_EQ(std::string(a), std::string(511, 'L'));
    EXPECT_STREQ(b, "y");
    std::strcpy(a, "keep");
    // Asking for no fields returns 0 and writes nothing.
    EXPECT_EQ(SplitString(',', "1,2", 0, a), 0);
    EXPECT_STREQ(a, "keep");
}

TEST_F(ODThemeTest, StartStopAndTheSlotsInOrder)
{
    RecordingSlots slots;
    WriteIni("[S]\nk=v\n");
    // Stopping a library that was not started reports 0.
    EXPECT_EQ(ODUninitialize(), 0);
    ASSERT_EQ(ODInitialize("skin\\skin.ini", 1), 1);
    std::vector<int> order;
    for (int i = 1; i <= 18; ++i)
        order.push_back(i);
    EXPECT_EQ(g_vCalls, order);
    EXPECT_STREQ(ODThemeSlotSection(ODSLOT_COMBOBOX), "ODComboBox");
    // Two slots share one INI section, so the slot number cannot be derived from the section name.
    EXPECT_STREQ(ODThemeSlotSection(ODSLOT_COMBOLIST), "ODComboBox");
    EXPECT_STREQ(ODThemeSlotSection(ODSLOT_SBCONTAINER), "SBContainer");
    EXPECT_STREQ(ODThemeSlotSection(ODSLOT_SCROLLBAREX), "ScrollBarEx");
    EXPECT_EQ(ODThemeSlotSection(0), nullptr);
    EXPECT_EQ(ODThemeSlotSection(19), nullptr);

    // started: no reload
    g_vCalls.clear();
    // The file does not exist and the mode differs, yet the call succeeds because neither is
    // looked at while the library runs.
    EXPECT_EQ(ODInitialize("skin\\other.ini", 0), 1);
    EXPECT_TRUE(g_vCalls.empty());

    // the theme window reloads on the theme message and carries its properties
    HWND wnd = ODThemeWnd().m_hWnd;
    ASSERT_TRUE(IsWindow(wnd));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(wnd, "ODThemeWnd")), 0x1000u);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(wnd, "ODCtrl")), 0x1000u);
    // A reload runs the full set of 18 loaders once more.
    EXPECT_EQ(SendMessage(wnd, ODGetThemeMessage(), 0, 0), 0);
    EXPECT_EQ(g_vCalls.size(), 18u);
    EXPECT_EQ(ODGetThemeMessage(), RegisterWindowMessage("ChangeThemeMsg"));

    EXPECT_EQ(ODUninitialize(), 1);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(ODUninitialize(), 0);
    char buf[8];
    EXPECT_EQ(ODGetString("S", "k", "", buf, sizeof buf), 0); // the store is cleared
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ODThemeTest, MissingFilesShowTheirBoxes)
{
    RecordingSlots slots;
    // no INI: its box, and the library runs on defaults with the resource file beside it
    ASSERT_EQ(ODInitialize("skin\\none.ini", 1), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "无法找到配置文件，初始化自绘控件类库失败！");
    EXPECT_EQ(g_vCalls.size(), 18u);
    // The start-up asks which file it could not load.
    EXPECT_STREQ(ODThemeMgr().GetFailedFile(), "skin\\none.ini");
    // The start succeeded despite the missing INI, so it has to be undone before the next case can
    // load anything.
    ODUninitialize();

    // no resource file: its box, and the start fails without running the loaders
    Boxes().clear();
    g_vCalls.clear();
    WriteIni("[Resource]\nResFile=gone.dll\n");
    EXPECT_EQ(ODInitialize("skin\\skin.ini", 1), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "无法找到资源文件，初始化自绘控件类库失败！");
    EXPECT_TRUE(g_vCalls.empty());
    // The failed start left nothing running, so there is nothing to stop.
    EXPECT_EQ(ODUninitialize(), 0);

    // mode 0: a missing package, and a package without the skin INI
    Boxes().clear();
    // The boxes of this start and the next collect in one list, in that order. Both starts fail:
    // unlike an INI file, a package is required.
    EXPECT_EQ(ODInitialize("skin\\none.zks", 0), 0);
    {
        const std::string pack = od_pack::Pack({ od_pack::PackEntry { "other.bin", "x" } });
        ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin/skin.zks", pack));
    }
    EXPECT_EQ(ODInitialize("skin\\skin.zks", 0), 0);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0], "无法找到资源包skin\\none.zks，初始化自绘控件类库失败");
    EXPECT_EQ(Boxes()[1], "无法在资源包中找到配置文件，初始化自绘控件类库失败！");
}

// What the game windows' owner-draw control (the combo box) takes from the skin, checked at
// start-up: its section's drop-button pictures, found in the resource library; else the file at
// fault.
TEST_F(ODThemeTest, TheComboBoxsCheckNamesTheFileThatLacksItsPictures)
{
    const struct {
        const char* what;
        const char* ini; // null: no skin file
        const char* failed; // "": the check passes
    } cases[] = {
        { "the section and the pictures", "[ODComboBox]\nImageDropBtnIn=102\nImageDropBtnOut=101\n", "" },
        { "no skin file", nullptr, "skin\\none.ini" },
        { "no section", "garbage\n", "skin\\skin.ini" },
        { "no number for a picture", "[ODComboBox]\nImageDropBtnIn=102\n", "skin\\skin.ini" },
        { "a number the library lacks", "[ODComboBox]\nImageDropBtnIn=102\nImageDropBtnOut=4321\n",
            "skin\\ODCtrlRes.dll" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ini)
            WriteIni(c.ini);
        // The start succeeds in every row, even with no INI at all; what a control lacks is found
        // by its own check afterwards.
        ASSERT_TRUE(ODInitialize(c.ini ? "skin\\skin.ini" : "skin\\none.ini", 1));
        // A passing check must not write to the string, and this marker text reveals it if it
        // does.
        CString failed = "untouched";
        // An empty expected name means that the check passes, so the row's string also supplies
        // the expected result.
        EXPECT_EQ(CODComboBox::CheckTheme(&failed), !*c.failed);
        EXPECT_STREQ(failed, *c.failed ? c.failed : "untouched");
        ODUninitialize();
    }
}

TEST_F(ODThemeTest, ResFileWithAndWithoutABackslash)
{
    ASSERT_TRUE(TempFolder::MakeDir(m_tmp / "elsewhere"));
    ASSERT_TRUE(Copy(od_test::DefaultSkinDir() + "/ODCtrlRes.dll", m_tmp / "elsewhere/pictures.dll"));
    // The bare name fails because pictures.dll lies in "elsewhere" and not beside the INI. Any
    // backslash turns off that lookup, and the name is then used as given, absolute or relative.
    const struct {
        const char* what;
        std::string ini;
        int result;
    } cases[] = {
        { "no [Resource]: ODCtrlRes.dll beside the INI", "[S]\nk=v\n", 1 },
        { "a bare name: beside the INI", "[Resource]\nResFile=pictures.dll\n", 0 },
        { "a name with a backslash: as it stands",
            "[Resource]\nResFile=" + WinPath(m_tmp / "elsewhere/pictures.dll") + "\n", 1 },
        { "a relative name with a backslash: from the current folder", "[Resource]\nResFile=elsewhere\\pictures.dll\n",
            1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes().clear();
        WriteIni(c.ini);
        EXPECT_EQ(ODInitialize("skin\\skin.ini", 1), c.result);
        EXPECT_EQ(Boxes().size(), c.result ? 0u : 1u);
        EXPECT_STREQ(ODThemeMgr().GetFailedFile(), c.result ? "" : "skin\\pictures.dll");
        if (c.result) {
            // Loading a picture shows that the chosen file is actually in use, not merely found.
            HBITMAP bmp = ODLoadBitmap(110, "ZKImage");
            EXPECT_NE(bmp, nullptr);
            DeleteObject(bmp);
        }
        // Runs after failed starts too, where it has nothing to stop.
        ODUninitialize();
    }
}

TEST_F(ODThemeTest, AKeyMissingFromTheNextSkinKeepsItsValue)
{
    // The loader below is a lambda without captures, so the values it sets must be static; they
    // are reset here before the first load.
    static COLORREF s_crA, s_crB;
    s_crA = s_crB = 0x0F0F0F;
    RecordingSlots slots;
    ODSetThemeLoader(ODSLOT_NCMGRWND, [] {
        // Passing the current value as the default is what carries it over: when the next skin
        // lacks A, the lookup returns the value that A already has.
        s_crA = ODGetColor("ODNcMgrWnd", "A", s_crA);
        s_crB = ODGetColor("ODNcMgrWnd", "B", s_crB);
    });
    WriteIni("[ODNcMgrWnd]\nA=#1#2#3\nB=#4#5#6\n");
    ASSERT_TRUE(ODInitialize("skin\\skin.ini", 1));
    EXPECT_EQ(s_crA, RGB(1, 2, 3));
    EXPECT_EQ(s_crB, RGB(4, 5, 6));
    WriteIni("[ODNcMgrWnd]\nB=#7#8#9\n");
    // Reads the rewritten file again. B changes to 7, 8, 9, while A is absent and keeps 1, 2, 3.
    ASSERT_TRUE(ODReloadTheme());
    EXPECT_EQ(s_crA, RGB(1, 2, 3));
    EXPECT_EQ(s_crB, RGB(7, 8, 9));
    // a failed reload keeps the values too, with the store empty
    WriteIni("[Resource]\nResFile=gone.dll\n");
    EXPECT_FALSE(ODReloadTheme());
    EXPECT_EQ(s_crB, RGB(7, 8, 9));
}

TEST_F(ODThemeTest, PackageModeReadsIniBitmapsAndCursors)
{
    RecordingSlots slots;
    pictures::BmpSpec spec;
    spec.width = 12;
    spec.height = 6;
    // The left six pixels have one colour and the right six another, so pixels 0 and 11 of the
    // first row show that no mirroring took place.
    const std::vector<BYTE> bmp = pictures::MakeBmp(spec, [](int x, int) { return x < 6 ? 0x0000FFu : 0xFF0000u; });
    // In a package the INI maps picture and cursor numbers to entry names. Number 6 names an entry
    // that is not packed, and "pic.bmp" has to match "PIC.BMP" regardless of case.
    od_pack::PackEntry ini { "ZKTheme.ini",
        "[Resource]\r\nZKImage5=pic.bmp\r\nCursor3=hand.cur\r\nZKImage6=none.bmp\r\n[S]\r\nk=v\r\n" };
    od_pack::PackEntry pic { "PIC.BMP", Bytes(bmp) };
    pic.compressed = true;
    od_pack::PackEntry cursor { "hand.cur", CursorFile() };
    // Extra header data must be skipped to reach the entry's content.
    cursor.extra = "extra bytes";
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "skin/skin.zks", od_pack::Pack({ ini, pic, cursor })));
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "temp.cur", "not a cursor"));
    ASSERT_TRUE(ODInitialize("skin\\skin.zks", 0));
    EXPECT_TRUE(Boxes().empty());
    char buf[8];
    EXPECT_EQ(ODGetString("S", "k", "", buf, sizeof buf), 1);

    HBITMAP b = ODLoadBitmap(5, "ignored in this mode");
    ASSERT_NE(b, nullptr);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = pictures::PixelsOf(b, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(px[0], 0x0000FFu);
    EXPECT_EQ(px[11], 0xFF0000u);
    DeleteObject(b);
    // Three ways to get null: a name without an entry, a number without a key, and a valid number
    // with a null type.
    EXPECT_EQ(ODLoadBitmap(6, "ZKImage"), nullptr);
    EXPECT_EQ(ODLoadBitmap(7, "ZKImage"), nullptr);
    EXPECT_EQ(ODLoadBitmap(5, nullptr), nullptr);

    HCURSOR cursor3 = ODLoadCursor(3);
    ASSERT_NE(cursor3, nullptr);
    host::CursorImage image;
    ASSERT_TRUE(host::GetCursorImage(cursor3, &image));
    EXPECT_EQ(image.cx, 32);
    EXPECT_EQ(image.xHot, 3);
    EXPECT_EQ(image.yHot, 5);
    EXPECT_EQ(image.vPixels[0], 1); // black at the top
    // Index 31 * 32 is the first pixel of the last row, which belongs to the transparent half.
    EXPECT_EQ(image.vPixels[31 * 32], 0); // transparent at the bottom
    DestroyCursor(cursor3);
    EXPECT_EQ(ODLoadCursor(4), nullptr);
    // cursor bytes that are cut, point past their end or are not a cursor file
    const std::string cur = CursorFile();
    std::string pastEnd = cur;
    // Byte 18 is the low byte of the image offset. It changes 22 to 127, and 127 + 304 = 431 lies
    // past the file's 326 bytes.
    pastEnd[18] = '\x7F';
    // The first case is one byte short, and the second stops inside the 22 bytes that precede the
    // image.
    for (const std::string& bad : { cur.substr(0, cur.size() - 1), cur.substr(0, 21), pastEnd, std::string(64, 'x') })
        EXPECT_EQ(host::CursorFromFileBytes(bad.data(), bad.size()), nullptr);
    // the cursor came from memory: the folder's own "temp.cur" is left as it was
    EXPECT_EQ(TempFolder::ReadText(m_tmp / "temp.cur"), "not a cursor");
    EXPECT_FALSE(TempFolder::Exists(m_tmp / "skin/temp.cur"));

    // image specs
    struct {
        const char* spec;
        bool loaded;
        SIZE frame;
    } specs[] = {
        { "0,5", true, { 12, 6 } },
        { "0,5,-1,3,1,2", true, { 4, 6 } },
        { "0,5,0,4,2,2,100", true, { 3, 6 } },
        { "0,5,-1,2,2,2", false, {} }, // four cells of two
        { "0,5,-1,0", false, {} },
        { "0,5,-1,1,1,1,-5", false, {} },
        { "0,6", false, {} },
        { "2,5", false, {} },
        { "7", false, {} },
        { "", false, {} },
    };
    for (const auto& s : specs) {
        SCOPED_TRACE(s.spec);
        CODImage img;
        ODLoadImageSpec(s.spec, &img);
        // A refused specification leaves the image empty, and its frame size is then 0 by 0.
        EXPECT_EQ(!img.IsEmpty(), s.loaded);
        EXPECT_EQ(img.GetFrameSize().cx, s.frame.cx);
        EXPECT_EQ(img.GetFrameSize().cy, s.frame.cy);
    }
    CODImage plain;
    ODLoadImageSpec("0,5", &plain);
    const RECT rc { 0, 0, 12, 6 };
    EXPECT_EQ(plain.GetRegion(&rc, 0), nullptr); // no key
    EXPECT_EQ(plain.GetStates(), 1);
    EXPECT_EQ(plain.GetFramesPerState(), 1);
    EXPECT_EQ(plain.GetDelay(), 0);
}

TEST_F(ODThemeTest, ImageSpecOfAGifFile)
{
    std::vector<GifColorType> colours { { 255, 0, 0 }, { 0, 0, 255 } };
    pictures::GifFrameSpec f1;
    f1.width = 4;
    f1.height = 2;
    // One palette index for each of the 4 x 2 pixels; the second frame differs only in using the
    // other colour.
    f1.indices.assign(8, 0);
    f1.delayCs = 5;
    pictures::GifFrameSpec f2 = f1;
    f2.indices.assign(8, 1);
    const std::vector<BYTE> gif = pictures::MakeGif(4, 2, colours, 0, { f1, f2 });
    ASSERT_TRUE(TempFolder::WriteText(m_tmp / "anim.gif", Bytes(gif)));
    WriteIni("[S]\nk=v\n");
    ASSERT_TRUE(ODInitialize("skin\\skin.ini", 1));
    CODImage img;
    // Type 1 takes a file name in the second field. The blanks around it are dropped, and the file
    // is found in the current folder, not in the skin's folder.
    ODLoadImageSpec("1, anim.gif ", &img);
    ASSERT_FALSE(img.IsEmpty());
    EXPECT_EQ(img.GetKind(), 2);
    EXPECT_EQ(img.GetFramesPerState(), 2);
    EXPECT_EQ(img.GetFrameSize().cx, 4);
}

TEST_F(ODThemeTest, TheDefaultSkinLoadsAndNamesOnlyItsOwnPictures)
{
    const std::string ini = WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_EQ(ODInitialize(ini.c_str(), 1), 1);
    EXPECT_TRUE(Boxes().empty());
    // the border colour is the skin's, not the built-in blue
    EXPECT_NE(ODGetColor("ODNcMgrWnd", "ColorBorder", RGB(0, 0, 255)), RGB(0, 0, 255));
    // ODGetColor also serves to read plain numbers. The default of 7 tells a key that is present
    // with the value 0 from one that is missing.
    EXPECT_EQ(ODGetColor("ODButton", "ImageBtnIn", 7), 0u);
    EXPECT_EQ(ODGetColor("ODButton", "ImageBtnOut", 7), 0u);
    EXPECT_EQ(ODGetColor("SBContainer", "ScrollSize", 13), 20u);
    char text[16];
    ODGetString("ODEdit", "MenuCut", "", text, sizeof text);
    EXPECT_STREQ(text, "剪切");

    const struct {
        const char* section;
        const char* key;
        const char* type;
        int width, height;
    } pictures[] = {
        { "ODComboBox", "ImageDropBtnIn", "GIF", 20, 20 },
        { "ODComboBox", "ImageDropBtnOut", "GIF", 20, 20 },
        // Three bands of the bars' cells at ScrollSize 20: 4 (a + c) + c across, 3 b down.
        { "SBContainer", "ScrollImageID", "ZKImage", 180, 60 },
    };
    // The library's resource listing comes from an outside tool, so the picture numbers are
    // checked independently of the code that loads them.
    std::string listing;
    {
        const std::string cmd
            = std::string(TAVK_LLVM_READOBJ) + " --coff-resources '" + od_test::DefaultSkinDir() + "/ODCtrlRes.dll'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256];
        while (std::fgets(line, sizeof line, p))
            listing += line;
        pclose(p);
    }
    for (const auto& pic : pictures) {
        SCOPED_TRACE(pic.key);
        const int id = static_cast<int>(ODGetColor(pic.section, pic.key, 0));
        ASSERT_GT(id, 0);
        const std::string type = pic.type == std::string("GIF") ? "Type: GIF" : "Type: ZKIMAGE";
        const size_t at = listing.find(type);
        ASSERT_NE(at, std::string::npos);
        // The search starts at the type's heading, so a number listed only under an earlier type
        // does not count.
        EXPECT_NE(listing.find("(ID " + std::to_string(id) + ")", at), std::string::npos);
        HBITMAP bmp = ODLoadBitmap(id, pic.type);
        ASSERT_NE(bmp, nullptr);
        int w = 0, h = 0;
        const std::vector<uint32_t> px = pictures::PixelsOf(bmp, &w, &h);
        EXPECT_EQ(w, pic.width);
        EXPECT_EQ(h, pic.height);
        // opaque: the combo passes no key and the bars none either
        for (uint32_t p : px)
            ASSERT_NE(p, 0xFF00FFu);
        DeleteObject(bmp);
    }
}

TEST_F(ODThemeTest, TheDefaultSkinPicturesOnScreen)
{
    const std::string ini = WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_EQ(ODInitialize(ini.c_str(), 1), 1);
    HBITMAP out = ODLoadBitmap(101, "GIF"), in = ODLoadBitmap(102, "GIF"), strip = ODLoadBitmap(110, "ZKImage");
    ASSERT_TRUE(out && in && strip);
    skin_test::CParentWnd wnd;
    // The handler refers to the local bitmaps and the window by reference, so the window must be
    // gone before they are deleted.
    wnd.m_fnHandler = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd.m_hWnd, &ps);
        RECT all { 0, 0, 400, 200 };
        HBRUSH cream = CreateSolidBrush(ODGetColor("ODComboBox", "ColorBk", 0));
        FillRect(dc, &all, cream);
        DeleteObject(cream);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, out);
        // The pictures are drawn at double size: 20 x 20 becomes 40 x 40, and the strip grows from
        // 180 x 60 to 360 x 120.
        StretchBlt(dc, 10, 10, 40, 40, mem, 0, 0, 20, 20, SRCCOPY);
        SelectObject(mem, in);
        StretchBlt(dc, 60, 10, 40, 40, mem, 0, 0, 20, 20, SRCCOPY);
        SelectObject(mem, strip);
        StretchBlt(dc, 10, 60, 360, 120, mem, 0, 0, 180, 60, SRCCOPY);
        // The original bitmap goes back into the memory DC, because a bitmap that is still
        // selected cannot be deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(wnd.m_hWnd, &ps);
        return true;
    };
    ASSERT_TRUE(wnd.Make(0, 0, 400, 200));
    Pump();
    EXPECT_EQ(At(5, 5), ODGetColor("ODComboBox", "ColorBk", 0));
    // (30, 30) is the middle of the first picture, while (5, 5) lies outside all three and shows
    // the background.
    EXPECT_NE(At(30, 30), At(5, 5));
    EXPECT_TRUE(skin_test::SaveShot("od_default_skin.png"));
    wnd.DestroyWindow();
    DeleteObject(out);
    DeleteObject(in);
    DeleteObject(strip);
}
