/*
 * Loads a theme's pictures, GIF sets, layout values, cartoon timings and fonts, hands them out by
 * name or index, and draws with them. Init creates the shared DCs, then runs LoadImages before
 * LoadLayout, because some layout values are measured from loaded bitmaps; timings and fonts
 * follow. Resize repeats the picture, layout and font loading under the table's lock when the
 * width crosses 800. The getters return handles the manager still owns, and these die when
 * FreeImages or FreeFonts runs. Composed tiles and the drawing helpers take the same lock, since
 * they share DCs and pictures.
 */
#include "table/ThemeManager.h"

#include "host/codec/codec.h"
#include "host/sys/file.h"
#include "host/sys/global.h"
#include "host/sys/memory.h"
#include "host/sys/module.h"
#include "host/sys/profile.h"
#include "host/sys/registry.h"
#include "host/user/controls.h"
#include "host/user/icon.h"
#include "host/user/window.h"
#include "platform/LogFile.h"
#include "platform/Utilities.h"
#include "skin/Dib16.h"
#include "skin/GifAnimSet.h"
#include "skin/ImageDecoder.h"
#include "table/AnimationMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Spacing of the tile layout per picture row, small and large layout.
const int kSpacing[2][CThemeManager::kTileRows] = {
    { 19, 6, 19, 19, 9, 9, 9, 16, 7, 7, 7, 16, 7, 7, 7, 7, 9, 9, 9, 9 },
    { 26, 6, 26, 23, 12, 13, 12, 20, 9, 9, 9, 20, 9, 9, 9, 9, 12, 12, 12, 12 },
};
// Rows whose sheets are loaded; the others take the sheet of the row named.
const int kBodyOf[CThemeManager::kTileRows] = { 0, 1, 2, 3, 4, 5, 4, 7, 8, 9, 8, 11, 12, 13, 12, 13, 16, 17, 16, 17 };
// Same scheme as kBodyOf, with -1 for a row without a face sheet. Row 16 borrows the faces of row
// 4, while row 19 has its own.
const int kFaceOf[CThemeManager::kTileRows]
    = { -1, -1, -1, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 6, 19 };

// The order must match the rows of kTimings and the CARTOON_ indexes. Each name is also the front
// part of two profile keys: "Dice" gives "DiceIntervalTime" and "DiceLoopCount".
const char* const kCartoonNames[CARTOON_COUNT] = { "Up", "Move", "Discard", "Sort", "DrawTile", "HunTile", "ShowTile",
    "Dice", "Shuffle", "PushTile", "Call", "Win", "Award", "LightBall" };
// Interval on a slow machine, on a fast one, and the loop count.
const int kTimings[CARTOON_COUNT][3] = { { 31, 31, 4 }, { 31, 31, 5 }, { 62, 31, 10 }, { 62, 62, 10 }, { 62, 31, 10 },
    { 62, 62, 10 }, { 62, 62, 10 }, { 31, 31, 60 }, { 200, 200, 4 }, { 50, 50, 8 }, { 100, 50, 20 }, { 100, 50, 20 },
    { 150, 100, 20 }, { 100, 50, 20 } };

// The getters return references, so an index out of range needs an object that outlives the call;
// these two all-default ones serve for it.
const CartoonTiming kNoTiming {};
const TileMetrics kNoMetrics {};

// The search goes on behind the inserted value, so a value that itself contains the token is not
// replaced again and the loop ends. The token must not be empty.
std::string Replace(std::string text, const std::string& token, const std::string& value)
{
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// Reads up to count integers from one profile entry. A missing or empty entry gives FALSE and
// leaves the values alone; with an entry that ends early, the values the loop does not reach keep
// what the caller put there.
BOOL ReadValue(LPCSTR section, LPCSTR key, int* values, int count, LPCSTR file)
{
    char text[64] = "";
    GetPrivateProfileString(section, key, "", text, sizeof text, file);
    if (!text[0])
        return FALSE;
    char* at = text;
    for (int i = 0; i < count && at && *at; ++i)
        at = ParseNextInt(at, &values[i]);
    return TRUE;
}

} // namespace

// One row of the tables in LoadLayout. ReadKeys walks the rows and expands families, ReadOne reads
// a single key. A family's pszKey is used as a format string, so it must hold exactly one %d.
struct CThemeManager::KeyRead {
    char cKind; // 'r' rectangle, 'p' point, 'n' number
    const char* pszKey; // with %d for a family
    int nFirst, nLast; // the family's indexes; -1 for a single key
    // 0 means the row is read on its own. Rows of one group must stand next to each other and
    // share one index range, because ReadKeys takes the range from the group's first row.
    int nGroup; // families of one group are read index by index together
    const char* pszLog; // $K the key read, $S the section read
    int nDefault; // numbers
    int nFlags;
};

namespace {
// A missing key with this flag is still logged, but it does not make the layout fail.
constexpr int kOptional = 1;
constexpr int kFixedLarge = 2; // read from the large section whatever the size
} // namespace

// Handles start as null because Init creates only what is missing and the destructor frees only
// what is there.
CThemeManager::CThemeManager()
    : m_nWidth(1024)
    , m_nHeight(740)
    , m_bFastMachine(FALSE)
    , m_bWin9x(FALSE)
    , m_hdcMem(nullptr)
    , m_hbmMemOld(nullptr)
    , m_hdcScratch(nullptr)
    , m_hbmScratch(nullptr)
    , m_hbmScratchOld(nullptr)
    , m_hdcComposed(nullptr)
    , m_hbmComposedOld(nullptr)
    , m_pGameView(nullptr)
    , m_pAnimTable(nullptr)
    , m_ahFont {}
    , m_ahbmBody {}
    , m_ahbmFace {}
{
    std::strcpy(m_szTheme, "default");
    m_szFailedFile[0] = '\0';
    // Timings of a slow machine stand in until LoadCartoonConfig runs, which is late in Init, so
    // GetTiming has usable numbers even when the theme fails to load.
    for (int i = 0; i < CARTOON_COUNT; ++i)
        m_aTiming[i] = DefaultTiming(i, FALSE);
}

CThemeManager::~CThemeManager()
{
    // Must come before the composed DC is deleted: it selects that DC's own bitmap back and so
    // releases the composed tile, which could not be deleted while selected.
    FreeImages();
    if (m_hdcComposed)
        DeleteDC(m_hdcComposed);
    if (m_hdcMem)
        DeleteDC(m_hdcMem);
    // GDI does not delete a bitmap that is selected into a DC, so the scratch DC gets its first
    // bitmap back before the scratch bitmap goes.
    if (m_hdcScratch && m_hbmScratchOld)
        SelectObject(m_hdcScratch, m_hbmScratchOld);
    if (m_hbmScratch)
        DeleteObject(m_hbmScratch);
    if (m_hdcScratch)
        DeleteDC(m_hdcScratch);
    FreeFonts();
}

// Returns FALSE when a DC, the scratch bitmap, a required picture or a required layout key is
// missing. What was created until then stays and is freed by the destructor; DCs and the scratch
// bitmap left from an earlier call are used again.
BOOL CThemeManager::Init(CGameView* pView, int nWidth, int nHeight)
{
    GetMachineInfo(&m_machine);
    m_bFastMachine = IsFastMachine(m_machine);
    OSVERSIONINFO vi {};
    vi.dwOSVersionInfoSize = sizeof vi;
    // Platform 1 with version 4.0 or 4.10 is Windows 95 or 98. Windows ME reports 4.90 and so
    // takes the ordinary paths.
    m_bWin9x = GetVersionEx(&vi) && vi.dwPlatformId == 1 && vi.dwMajorVersion == 4
        && (vi.dwMinorVersion == 0 || vi.dwMinorVersion == 10);

    // Needed only as the model for the compatible DCs and the bitmap, so each way out below
    // deletes it. The scratch bitmap is made from the screen DC because a new memory DC holds a
    // monochrome bitmap, and one compatible with that would be monochrome too.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!m_hdcMem)
        m_hdcMem = CreateCompatibleDC(screen);
    if (!m_hdcScratch)
        m_hdcScratch = CreateCompatibleDC(screen);
    if (!m_hdcMem || !m_hdcScratch) {
        if (screen)
            DeleteDC(screen);
        theLog.Printf("CreateCompatibleDC Error!");
        return FALSE;
    }
    if (!m_hbmScratch)
        m_hbmScratch = CreateCompatibleBitmap(screen, kScratchWidth, kScratchHeight);
    if (screen)
        DeleteDC(screen);
    if (!m_hbmScratch) {
        theLog.Printf("CreateCompatibleBitmap Error!");
        return FALSE;
    }
    // Selected at once, so the helpers can compose even when the theme fails to load.
    if (!m_hbmScratchOld)
        m_hbmScratchOld = static_cast<HBITMAP>(SelectObject(m_hdcScratch, m_hbmScratch));
    // The view gets the theme before anything is loaded, so it holds this manager even when
    // loading fails below; lookups then return null handles or zero values for what is not there.
    m_pGameView = pView;
    if (pView) {
        m_pAnimTable = pView->GetAnimationTable();
        pView->SetTheme(this);
    }
    // The size is stored before LoadImages and LoadLayout, which choose between large and small
    // pictures and sections.
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // The name serves twice: as the folder of the pictures and, with ".thm" added, as the layout
    // file. The leading ".\" matters, since the profile functions look for a bare file name in the
    // Windows directory.
    GetPrivateProfileString("theme", "theme", "default", m_szTheme, sizeof m_szTheme, ".\\TAVK.ini");
    m_szFailedFile[0] = '\0';
    if (!LoadImages())
        return FALSE;
    // Runs after LoadImages because it measures calltip.bmp, ResultWnd.bmp, ThemeSoundTip.bmp and
    // HelpWnd.bmp.
    if (!LoadLayout()) {
        char file[64];
        std::snprintf(file, sizeof file, ".\\%s.thm", m_szTheme);
        // LoadLayout logs the missing key but records no file, so the layout file is noted here as
        // the one that failed.
        NoteFailedFile(file);
        return FALSE;
    }
    LoadCartoonConfig();
    LoadFonts();
    // The bitmap the shared DC held when made goes back before it is deleted.
    if (!m_hbmMemOld) {
        // Selecting a picture is just the way to learn which bitmap the DC was created with. It is
        // selected back at once, so mainback.bmp is not held by the DC and can be deleted later.
        m_hbmMemOld = static_cast<HBITMAP>(SelectObject(m_hdcMem, GetBitmap("mainback.bmp")));
        SelectObject(m_hdcMem, m_hbmMemOld);
    }
    return TRUE;
}

// Timings are not read again, since they depend on the machine and not on the size. After a
// reload, handles fetched earlier from GetBitmap, GetTileBody or GetFont are invalid and must be
// fetched anew.
BOOL CThemeManager::Resize(int nWidth, int nHeight)
{
    if (nWidth == m_nWidth && nHeight == m_nHeight)
        return TRUE;
    // Pictures and layout sections come in two sizes, parted here at a width of 800. Going from
    // 1024 to 1280 stays in one class and keeps what is loaded; going from 1024 to 800 reloads.
    if ((nWidth > 800) == (m_nWidth > 800))
        return TRUE;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // The render thread draws with these pictures under the table's lock.
    CAnimLock lock(m_pAnimTable);
    // The old pictures go first, so when loading fails below the manager is left with just the
    // part that was loaded before the failure.
    FreeImages();
    if (!LoadImages() || !LoadLayout())
        return FALSE;
    LoadFonts();
    return TRUE;
}

// ---------------------------------------------------------------------------- machine

BOOL CThemeManager::GetMachineInfo(MachineInfo* pInfo)
{
    // Fills what it can: FALSE after a failed version query still leaves the processor speed and
    // memory in place, and Init goes on with those.
    if (!pInfo)
        return FALSE;
    *pInfo = MachineInfo {};
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key)
        == ERROR_SUCCESS) {
        DWORD type = 0, value = 0, size = sizeof value;
        // The value counts only as a DWORD of four bytes. If it cannot be read, 666 is taken,
        // which is below the 700 of IsFastMachine, so an unknown speed is treated as slow.
        if (RegQueryValueEx(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS
            && type == REG_DWORD && size == 4)
            pInfo->dwCpuMHz = value;
        else
            pInfo->dwCpuMHz = 666;
        RegCloseKey(key);
    }
    MEMORYSTATUS ms {};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    // Kilobytes, to match the limit in IsFastMachine: 268435456 bytes become 262144, which passes
    // the 256000 asked there. The margin leaves room for memory the system does not report.
    pInfo->dwRamKB = static_cast<DWORD>(ms.dwTotalPhys / 1024);
    OSVERSIONINFO vi {};
    vi.dwOSVersionInfoSize = sizeof vi;
    if (!GetVersionEx(&vi))
        return FALSE;
    pInfo->dwOsMajor = vi.dwMajorVersion;
    pInfo->dwOsMinor = vi.dwMinorVersion;
    // Stays empty for a version that no branch below names, for example 5.2 or 6.0 on platform 2.
    const char* name = "";
    if (vi.dwPlatformId == 1) {
        if (vi.dwMajorVersion == 4 && vi.dwMinorVersion == 0)
            name = "Win95";
        else if (vi.dwMajorVersion == 4 && vi.dwMinorVersion == 10)
            name = "Win98";
        else if (vi.dwMajorVersion == 4 && vi.dwMinorVersion == 90)
            name = "WinME";
    } else if (vi.dwPlatformId == 2) {
        if (vi.dwMajorVersion <= 4)
            name = "WinNT";
        else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 0)
            name = "Win2000";
        else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 1)
            name = "WinXP";
    }
    std::snprintf(pInfo->szOsName, sizeof pInfo->szOsName, "%s", name);
    return TRUE;
}

// Both limits must be met: 262144 KB with 700 MHz is fast, the same memory with 699 MHz is not.
// The result chooses the interval column in DefaultTiming.
BOOL CThemeManager::IsFastMachine(const MachineInfo& info) { return info.dwRamKB >= 256000u && info.dwCpuMHz >= 700; }

// Only the interval depends on the speed, the loop count is shared. Index 2, "Discard", gives 62
// on a slow machine and 31 on a fast one, with 10 loops both times. An index out of range gives an
// all-default timing.
CartoonTiming CThemeManager::DefaultTiming(int nCartoon, BOOL bFast)
{
    if (nCartoon < 0 || nCartoon >= CARTOON_COUNT)
        return {};
    return { kTimings[nCartoon][bFast ? 1 : 0], kTimings[nCartoon][2] };
}

// ---------------------------------------------------------------------------- layout

BOOL CThemeManager::ReadRect(LPCSTR pszSection, LPCSTR pszKey, RECT* pRect, LPCSTR pszFile)
{
    if (!pRect)
        return FALSE;
    // Seeded with the caller's rectangle, so an entry that ends early changes only its leading
    // sides. The rectangle is written back only when the entry was found.
    int v[4] = { pRect->left, pRect->top, pRect->right, pRect->bottom };
    if (!ReadValue(pszSection, pszKey, v, 4, pszFile))
        return FALSE;
    *pRect = { v[0], v[1], v[2], v[3] };
    return TRUE;
}

BOOL CThemeManager::ReadPoint(LPCSTR pszSection, LPCSTR pszKey, POINT* pPoint, LPCSTR pszFile)
{
    if (!pPoint)
        return FALSE;
    // Seeded and written back in the same way as in ReadRect, with two numbers.
    int v[2] = { pPoint->x, pPoint->y };
    if (!ReadValue(pszSection, pszKey, v, 2, pszFile))
        return FALSE;
    *pPoint = { v[0], v[1] };
    return TRUE;
}

// Reads one key into m_layout and returns FALSE only for a missing rectangle or point that is not
// optional. nIndex is -1 for a single key and otherwise fills the %d of the key's pattern.
BOOL CThemeManager::ReadOne(const KeyRead& k, int nIndex, LPCSTR pszBase, LPCSTR pszSection, LPCSTR pszFile)
{
    char key[64];
    if (nIndex >= 0)
        std::snprintf(key, sizeof key, k.pszKey, nIndex);
    else
        std::snprintf(key, sizeof key, "%s", k.pszKey);
    char section[64];
    // These keys come from the "l" section even when the small layout is in use; the other keys of
    // the same table follow the section chosen by ReadKeys.
    if (k.nFlags & kFixedLarge)
        std::snprintf(section, sizeof section, "l%s", pszBase);
    else
        std::snprintf(section, sizeof section, "%s", pszSection);
    // The map key uses the base name without the size letter: "mMainWnd" and "lMainWnd" both fill
    // "MainWnd/rcAvatar0". Callers therefore ask by one name in both sizes, and a reload
    // overwrites the entry in place.
    LayoutValue& v = m_layout[std::string(pszBase) + "/" + key];
    v.cKind = k.cKind;
    if (k.cKind == 'n') {
        // A number cannot fail: when the key is missing, the default of its row is stored.
        v.n = static_cast<int>(GetPrivateProfileInt(section, key, k.nDefault, pszFile));
        return TRUE;
    }
    // Reads straight into the stored entry, so an optional key that is missing after a reload
    // keeps the value it had before.
    const BOOL ok = k.cKind == 'r' ? ReadRect(section, key, &v.rc, pszFile) : ReadPoint(section, key, &v.pt, pszFile);
    if (ok)
        return TRUE;
    // The pattern's place holders are filled with what was really read: "$S-$K" becomes
    // "lAward-rcWnd" for the large award window.
    const std::string text = Replace(Replace(k.pszLog, "$K", key), "$S", section);
    theLog.Printf("%s", text.c_str());
    return (k.nFlags & kOptional) != 0;
}

// Reads a table from the section of the current size and stops at the first required key that is
// missing. The entries read before it stay in m_layout.
BOOL CThemeManager::ReadKeys(const KeyRead* pKeys, int nCount, LPCSTR pszBase, LPCSTR pszFile)
{
    char section[64];
    std::snprintf(section, sizeof section, "%c%s", IsLarge() ? 'l' : 'm', pszBase);
    for (int i = 0; i < nCount;) {
        const KeyRead& k = pKeys[i];
        int end = i + 1;
        // Collects the neighbouring rows of one group, so that index 0 of every member is read
        // before index 1: ptShow0, ptTail0, ptShow1, ptTail1 and so on. The order decides which
        // missing key is logged first.
        if (k.nGroup)
            while (end < nCount && pKeys[end].nGroup == k.nGroup)
                ++end;
        // A single key is read without an index. Such a row must not open a group, since the step
        // to end below would pass over the group's other rows.
        if (k.nFirst < 0) {
            if (!ReadOne(k, -1, pszBase, section, pszFile))
                return FALSE;
        } else {
            for (int index = k.nFirst; index <= k.nLast; ++index)
                for (int j = i; j < end; ++j)
                    if (!ReadOne(pKeys[j], index, pszBase, section, pszFile))
                        return FALSE;
        }
        i = end;
    }
    return TRUE;
}

// Stores a computed number beside the ones from the file, so that Number finds both in the same
// way.
void CThemeManager::SetDerived(LPCSTR pszSection, LPCSTR pszKey, int n)
{
    LayoutValue& v = m_layout[std::string(pszSection) + "/" + pszKey];
    v.cKind = 'n';
    v.n = n;
}

namespace {

// A null or unreadable bitmap counts as 0 by 0, and sizes derived from it become 0 instead of
// being undefined.
SIZE BitmapSize(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return { 0, 0 };
    return { bm.bmWidth, bm.bmHeight };
}

} // namespace

// Needs the pictures of LoadImages. The order of the calls matters twice: values measured from a
// bitmap are set between the tables, and reading ends at the first required key that is missing.
BOOL CThemeManager::LoadLayout()
{
    using K = KeyRead;
    // The key names must match the layout file letter by letter, odd spellings included. The text
    // beside each key is only what is logged when it is missing.
    static const K kMain[] = {
        { 'r', "rcChatDlg", -1, -1, 0, "Load Resouce Error::rcChatDlg", 0, 0 },
        { 'r', "rcCaption", -1, -1, 0, "Load Resource Error::rcCaption", 0, 0 },
        { 'r', "rcMagicBar", -1, -1, 0, "Load Resouce Error::rcMagicBar", 0, 0 },
        { 'r', "rcMainButton%d", 0, 18, 0, "Load Resouce Error::rcMainButton", 0, 0 },
        { 'r', "rcAvatar%d", 0, 3, 0, "Load Resouce Error::rcAvatar", 0, 0 },
        { 'p', "ptShow%d", 0, 3, 1, "Load Resouce Error::ptShow", 0, 0 },
        { 'p', "ptTail%d", 0, 3, 1, "Load Resouce Error::ptTail", 0, 0 },
        { 'r', "rcShowCartoon%d", 0, 3, 2, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptCallCartoon%d", 0, 3, 2, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptWinCartoon%d", 0, 3, 2, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptPaoCartoon%d", 0, 3, 2, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcMiniHelp", -1, -1, 0, "Load Resouce Error::rcMiniHelp", 0, 0 },
        { 'p', "ptFirstText", -1, -1, 0, "Load Resouce Error::ptFirstText", 0, 0 },
        { 'n', "nLineWidth", -1, -1, 0, "", 190, 0 },
        { 'n', "nLineHeight", -1, -1, 0, "", 21, 0 },
        { 'r', "rcRoundWind%d", 0, 1, 0, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcDoorWind%d", 0, 3, 3, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcMultiple%d", 0, 3, 3, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptEastWin%d", 0, 3, 3, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcFlower%d", 0, 3, 3, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptDecideHunTile", -1, -1, 0, "Load Resouce Error::ptDecideHunTile", 0, 0 },
        { 'r', "rcTileWall%d", 0, 3, 0, "Load Resouce Error::rcTileWall", 0, 0 },
        { 'p', "ptHandFirstTile%d", 0, 3, 4, "Load Resouce Error::ptHandFirstTile", 0, 0 },
        { 'p', "ptShowFirstTile%d", 0, 3, 4, "Load Resouce Error::ptShowFirstTile", 0, 0 },
        { 'r', "rcDiscardTile%d", 0, 3, 0, "Load Resouce Error::rcDiscardTile", 0, 0 },
        { 'r', "rcDiscardTileShadow%d", 0, 3, 5, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcState%d", 0, 3, 5, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptShowGroup%d", 0, 14, 0, "Load Resouce Error::$K", 0, 0 },
        { 'p', "ptShowGroupFirstTile%d", 0, 1, 0, "Load Resouce Error::$K", 0, 0 },
        { 'r', "rcShowGroupIcon", -1, -1, 0, "Load Resouce Error::m_rcShowGroupIcon", 0, 0 },
        { 'r', "rc88FanIcon", -1, -1, 0, "Load Resouce Error::m_rc88FanIcon!!!", 0, 0 },
        { 'r', "rcDiceDomain", -1, -1, 0, "Load Resouce Error::rcDiceDomain", 0, 0 },
    };
    static const K kTimer[] = {
        { 'r', "rcOrb", -1, -1, 0, "Load Resouce Error::rcOrb", 0, 0 },
        { 'r', "rcNumber", -1, -1, 0, "Load Resouce Error::rcNumber", 0, 0 },
        { 'r', "rcSandglass", -1, -1, 0, "Load Resouce Error::rcSandglass", 0, 0 },
        { 'r', "rcArrow%d", 0, 3, 0, "Load Resouce Error::arcArrow", 0, 0 },
    };
    // Kept apart from the two points of the same section, because the panel's side widths are
    // computed from rcFirstTip between the two reads.
    static const K kCalltip[] = {
        { 'r', "rcFirstTip", -1, -1, 0, "LOAD RESOURCE ERROR::rcFirstTip", 0, 0 },
    };
    static const K kCalltipPoints[] = {
        { 'p', "ptFansInfo", -1, -1, 0, "LOAD RESOURCE ERROR::ptFansInfo", 0, 0 },
        { 'p', "ptLeftTileInfo", -1, -1, 0, "LOAD RESOURCE ERROR::ptLeftTileInfo", 0, 0 },
    };
    static const K kResultPos[] = {
        { 'p', "ptResultWnd", -1, -1, 0, "LOAD RESOURCE ERROR:ptResultWnd", 0, 0 },
    };
    static const K kResult[] = {
        { 'r', "rcAdvert", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptHandTile", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptWinTile", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptFlowerTile", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcFans", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcMark", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptFan", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptBtn%d", 0, 1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcTimer", -1, -1, 0, "LOAD RESOURCE ERROR:rcTimer", 0, 0 },
        { 'r', "rcScrollBar", -1, -1, 0, "LOAD RESOURCE ERROR:rcScrollBar", 0, 0 },
        { 'r', "rcWinMode", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptDrawn", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptDrawnText", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptSign%d", 0, 3, 1, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcScore%d", 0, 3, 1, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptDigit%d", 0, 3, 1, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcNickName%d", 0, 3, 1, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcState%d", 0, 3, 1, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'n', "nNumber", -1, -1, 0, "", 18, 0 },
        { 'r', "rcRoundEndTip", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
    };
    static const K kSound[] = {
        { 'p', "ptWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptTip%d", 0, 3, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcInnerWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcTipWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcSelect", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcScrollBar", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptBtn%d", 0, 6, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcChatSwitch", -1, -1, 0, "LOAD RESOURCE ERROR:rcChatSwitch-Pos Info", 0, 0 },
    };
    // Only rcWnd follows the size class. The inner positions come from the large section, in line
    // with the window's pictures, which LoadImages loads in the large form alone.
    static const K kScore[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptList", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'p', "ptTile", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'n', "nRowHeigt", -1, -1, 0, "", 16, kFixedLarge },
        { 'n', "cnFirstColWidth", -1, -1, 0, "", 73, kFixedLarge },
        { 'n', "nColWidth", -1, -1, 0, "", 80, kFixedLarge },
        { 'n', "cnMaxRow", -1, -1, 0, "", 9, kFixedLarge },
        { 'n', "cnMaxCol", -1, -1, 0, "", 5, kFixedLarge },
        { 'r', "rcScrollBar", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'r', "rcOkBtn", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'p', "ptDefault", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
    };
    static const K kHelpPos[] = {
        { 'p', "ptWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
    };
    // As with the score window, the inner parts are read from the large section because
    // HelpWnd.bmp exists here in the large form only; its place on the screen, in kHelpPos,
    // follows the size.
    static const K kHelp[] = {
        { 'r', "rcHelp", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'p', "ptBtnClose", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
        { 'p', "ptBtnView", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, kFixedLarge },
    };
    static const K kCallSetup[] = {
        { 'p', "ptWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-ptCallSetupWnd", 0, 0 },
    };
    // ptTip and rcFlagDistance may be missing from a theme: the lack is logged and the layout
    // still loads.
    static const K kMultiple[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcTimer", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcButton%d", 0, 4, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptTip", -1, -1, 0, "LOAD RESOURCE ERROR:ptTip2Line", 0, kOptional },
        { 'r', "rcFlagDistance", -1, -1, 0, "LOAD RESOURCE ERROR:rcFlagDistance", 0, kOptional },
    };
    static const K kAward[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptRequest1", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptRequest2", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptAward1", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptAward2", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
    };
    static const K kWinFail[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcFans", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptFan", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptTimer", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'r', "rcScrollBar", -1, -1, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
    };
    // Only $K and $S are replaced in the log text, so "ptBtn[ i ]" is written as it stands and
    // does not tell which index was missing.
    static const K kFanHelper[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
        { 'p', "ptWinStyle%d", 0, 4, 0, "LOAD RESOURCE ERROR:$S-$K", 0, 0 },
        { 'p', "ptBtn%d", 0, 2, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.ptBtn[ i ]", 0, 0 },
        { 'p', "ptFirstTile", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
        { 'r', "rcResult", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
        { 'r', "rcScrollBar", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
        { 'p', "ptSun", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
        { 'r', "rcBtn3", -1, -1, 0, "LOAD RESOURCE ERROR:m_sFanHelperPosInfo.$K", 0, 0 },
    };
    static const K kItem[] = {
        { 'p', "ptTipPos", -1, -1, 0, "LOAD RESOURCE ERROR:m_ptItemTipPos", 0, 0 },
        { 'r', "rcItemSelStone", -1, -1, 0, "LOAD RESOURCE ERROR:rcItemSelStone", 0, 0 },
        { 'p', "ptItemFlash%d", 0, 3, 0, "LOAD RESOURCE ERROR:m_aptItemFlash[ i ]", 0, 0 },
    };
    static const K kYesNo[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:YESNO窗口的位置rcWnd", 0, 0 },
        { 'r', "rcBtnOK", -1, -1, 0, "LOAD RESOURCE ERROR:YESNO窗口的确定按钮", 0, 0 },
        { 'r', "rcBtnCancel", -1, -1, 0, "LOAD RESOURCE ERROR:YESNO窗口的取消按钮", 0, 0 },
        { 'p', "ptTime", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemDlgYesnoPosInfo.ptTime", 0, 0 },
        { 'p', "ptTile%d", 0, 3, 0, "LOAD RESOURCE ERROR:m_sItemDlgYesnoPosInfo.ptTile[ i ]", 0, 0 },
        { 'p', "ptBuffer", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemDlgYesnoPosInfo.ptBuffer", 0, 0 },
    };
    static const K kMoPai[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:MOPAI窗口的位置rcWnd", 0, 0 },
        { 'r', "rcBtnAgain", -1, -1, 0, "LOAD RESOURCE ERROR:MOPAI窗口的确定按钮", 0, 0 },
        { 'r', "rcBtnOK", -1, -1, 0, "LOAD RESOURCE ERROR:MOPAI窗口的取消按钮", 0, 0 },
        { 'p', "ptTime", -1, -1, 0, "LOAD RESOURCE ERROR:MOPAI窗口的倒计时", 0, 0 },
        { 'p', "ptTile%d", 0, 1, 0, "LOAD RESOURCE ERROR:m_sItemDlgMopaiPosInfo.ptTile[ i ]", 0, 0 },
        { 'p', "ptBuffer", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemDlgMopaiPosInfo.ptBuffer", 0, 0 },
    };
    static const K kFind[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemFindPosInfo.$K", 0, 0 },
        { 'p', "ptTime", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemFindPosInfo.$K", 0, 0 },
        { 'p', "ptCount%d", 0, 3, 0, "LOAD RESOURCE ERROR:m_sItemFindPosInfo.ptCount[ i ]", 0, 0 },
        { 'r', "rcBtnOK", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemFindPosInfo.$K", 0, 0 },
        { 'p', "ptTile", -1, -1, 0, "LOAD RESOURCE ERROR:m_sItemFindPosInfo.$K", 0, 0 },
    };
    static const K kExchange[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:m_sExchangePosInfo.rcWnd", 0, 0 },
        { 'p', "ptBtn%d", 0, 2, 0, "LOAD RESOURCE ERROR:m_sExchangePosInfo.ptBtn[ i ]", 0, 0 },
    };
    static const K kNewAd[] = {
        { 'r', "rcWnd", -1, -1, 0, "LOAD RESOURCE ERROR:m_sNewADPosInfo.rcWnd", 0, 0 },
    };
// Passes an array and its length together. It works only on a real array in scope; a pointer would
// give a wrong count.
#define KEYS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
    char file[64];
    std::snprintf(file, sizeof file, ".\\%s.thm", m_szTheme);
    if (!ReadKeys(KEYS(kMain), "MainWnd", file) || !ReadKeys(KEYS(kTimer), "Timer", file))
        return FALSE;
    // The ready-hand panel: its picture's halves split around the first tile's rectangle.
    const SIZE tip = BitmapSize(GetBitmap("calltip.bmp"));
    // The picture holds two halves side by side, so one cell is half its width: 120 gives 60.
    SetDerived("Calltip", "nCellWidth", tip.cx / 2);
    SetDerived("Calltip", "nHeight", tip.cy);
    if (!ReadKeys(KEYS(kCalltip), "Calltip", file))
        return FALSE;
    // Must follow the read of rcFirstTip. With a half of 60 and a rectangle from 10 to 40, the
    // left part is 10 wide and the right part 60 - 40 = 20.
    const RECT first = Rect("Calltip", "rcFirstTip");
    SetDerived("Calltip", "nLeftWidth", first.left);
    SetDerived("Calltip", "nRightWidth", tip.cx / 2 - first.right);
    if (!ReadKeys(KEYS(kCalltipPoints), "Calltip", file) || !ReadKeys(KEYS(kResultPos), "ResultWnd", file))
        return FALSE;
    const SIZE result = BitmapSize(GetBitmap("ResultWnd.bmp"));
    SetDerived("ResultWnd", "nWidth", result.cx);
    SetDerived("ResultWnd", "nHeight", result.cy);
    if (!ReadKeys(KEYS(kResult), "ResultWnd", file))
        return FALSE;
    const SIZE soundTip = BitmapSize(GetBitmap("ThemeSoundTip.bmp"));
    SetDerived("ThemeSoundWnd", "nTipWidth", soundTip.cx);
    SetDerived("ThemeSoundWnd", "nTipHeight", soundTip.cy);
    if (!ReadKeys(KEYS(kSound), "ThemeSoundWnd", file) || !ReadKeys(KEYS(kScore), "ScoreWnd", file)
        || !ReadKeys(KEYS(kHelpPos), "HelpWnd", file))
        return FALSE;
    const SIZE help = BitmapSize(GetBitmap("HelpWnd.bmp"));
    SetDerived("HelpWnd", "nWidth", help.cx);
    SetDerived("HelpWnd", "nHeight", help.cy);
    // The chain stops at the first table that fails, so the tables after it are not read in this
    // pass.
    return ReadKeys(KEYS(kHelp), "HelpWnd", file) && ReadKeys(KEYS(kCallSetup), "CallSetupWnd", file)
        && ReadKeys(KEYS(kMultiple), "MultipleScore", file) && ReadKeys(KEYS(kAward), "Award", file)
        && ReadKeys(KEYS(kWinFail), "WinFail", file) && ReadKeys(KEYS(kFanHelper), "FanHelper", file)
        && ReadKeys(KEYS(kItem), "Item", file) && ReadKeys(KEYS(kYesNo), "ItemDlgYesNo", file)
        && ReadKeys(KEYS(kMoPai), "ItemDlgMoPai", file) && ReadKeys(KEYS(kFind), "ItemFindInfo", file)
        && ReadKeys(KEYS(kExchange), "Exchange", file) && ReadKeys(KEYS(kNewAd), "NewAD", file);
#undef KEYS
}

// The section "CartoonConfig" carries no size letter, so both layouts share one set of timings. A
// theme that names no value gets the default for this machine's speed.
void CThemeManager::LoadCartoonConfig()
{
    char file[64];
    std::snprintf(file, sizeof file, ".\\%s.thm", m_szTheme);
    for (int i = 0; i < CARTOON_COUNT; ++i) {
        const CartoonTiming d = DefaultTiming(i, m_bFastMachine);
        char key[40];
        std::snprintf(key, sizeof key, "%sIntervalTime", kCartoonNames[i]);
        const int interval = static_cast<int>(GetPrivateProfileInt("CartoonConfig", key, d.nInterval, file));
        std::snprintf(key, sizeof key, "%sLoopCount", kCartoonNames[i]);
        // The cast brings back the sign of a negative entry, and the lower limit below then turns
        // it into 1, just as it does with 0.
        const int loops = static_cast<int>(GetPrivateProfileInt("CartoonConfig", key, d.nLoops, file));
        // Later code divides by both and steps frames by them: never below 1.
        m_aTiming[i] = { std::max(1, interval), std::max(1, loops) };
    }
}

// Clears each handle after deleting it, so that calling it again, or before any font was made,
// does nothing.
void CThemeManager::FreeFonts()
{
    for (HFONT& f : m_ahFont) {
        if (f)
            DeleteObject(f);
        f = nullptr;
    }
}

// Replaces all fonts, so a handle from an earlier GetFont is no longer valid afterwards. FreeFonts
// runs first because the slots are overwritten below.
void CThemeManager::LoadFonts()
{
    char file[64];
    std::snprintf(file, sizeof file, ".\\%s.thm", m_szTheme);
    LOGFONT lf {};
    // 32 is the full length of lfFaceName with its end mark; a longer name is cut.
    GetPrivateProfileString("Font", "FontName", "宋体", lf.lfFaceName, 32, file);
    const int height = static_cast<int>(GetPrivateProfileInt("Font", "FontHeight", 12, file));
    const int height2 = static_cast<int>(GetPrivateProfileInt("Font", "FontHeight2", 14, file));
    const int more = m_bWin9x ? 4 : 0;
    FreeFonts();
    // Two of the four heights can be set by the theme, the other two are fixed. With the defaults
    // they are 12, 11, 14 and 12, and on Windows 95 or 98 each is 4 more: 16, 15, 18 and 16.
    const int heights[THEMEFONT_COUNT] = { height + more, 11 + more, height2 + more, 12 + more };
    // Weight 0 leaves the choice to the font mapper and 1000 is the heaviest, so the last two
    // fonts are the bold ones.
    const int weights[THEMEFONT_COUNT] = { 0, 0, 1000, 1000 };
    for (int i = 0; i < THEMEFONT_COUNT; ++i) {
        lf.lfHeight = heights[i];
        lf.lfWeight = weights[i];
        m_ahFont[i] = CreateFontIndirect(&lf);
    }
}

// ---------------------------------------------------------------------------- pictures

HBITMAP CThemeManager::LoadPicture(LPCSTR pszPath)
{
    // The bitmap returned belongs to the caller. On failure the result is null, and the path below
    // also notes the file's name.
    if (!pszPath)
        return nullptr;
    if (m_bWin9x)
        return LoadImageBitmap(nullptr, pszPath, nullptr, 0);
    HANDLE file = CreateFile(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        NoteFailedFile(pszPath);
        return nullptr;
    }
    const DWORD size = GetFileSize(file, nullptr);
    HBITMAP result = nullptr;
    // An empty file, or one above the decoder's limit, gets no memory and so ends as a failed
    // picture at the bottom.
    HGLOBAL mem = size && size <= host::codec::kMaxBytes ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (mem) {
        auto* bytes = static_cast<BYTE*>(GlobalLock(mem));
        DWORD got = 0;
        // A short read counts as a failure, so the decoder does not see a partly filled buffer.
        if (bytes && ReadFile(file, bytes, size, &got, nullptr) && got == size)
            result = host::LoadPictureBitmap(bytes, size);
        if (bytes)
            GlobalUnlock(mem);
        GlobalFree(mem);
    }
    CloseHandle(file);
    // Every failure after the file was opened, from its size to its decoding, arrives here with a
    // null result and is noted once.
    if (!result)
        NoteFailedFile(pszPath);
    return result;
}

// Keeps only the latest name. A name here does not mean that Init failed: LoadImages goes on
// without the showgroup pictures, and their names may be left behind.
void CThemeManager::NoteFailedFile(LPCSTR pszPath)
{
    std::snprintf(m_szFailedFile, sizeof m_szFailedFile, "%s", pszPath ? pszPath : "");
}

// Builds the path from the folder, the size letter and the name: "default", "flower.bmp" and small
// give "default\Mflower.bmp", large gives "default\Lflower.bmp".
HBITMAP CThemeManager::LoadThemeBitmap(LPCSTR pszFolder, LPCSTR pszName, BOOL bSmall)
{
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%c%s", pszFolder, bSmall ? 'M' : 'L', pszName);
    return LoadPicture(path);
}

// Uses the same path rule as LoadThemeBitmap and fills a set that the caller owns.
BOOL CThemeManager::LoadThemeGif(CGifAnimSet* pSet, LPCSTR pszFolder, LPCSTR pszName, BOOL bSmall)
{
    if (!pSet)
        return FALSE;
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%c%s", pszFolder, bSmall ? 'M' : 'L', pszName);
    return pSet->LoadFile(path, 1);
}

// cLetter: 'X' the size class's letter, 'L' always L.
HBITMAP CThemeManager::Picture(LPCSTR pszName, char cLetter, LPCSTR pszLog)
{
    // With 'L' the large file is used in both layouts, which suits windows that have one size.
    const BOOL small = cLetter == 'X' && !IsLarge();
    HBITMAP hbm = LoadThemeBitmap(m_szTheme, pszName, small);
    if (!hbm) {
        theLog.Printf("%s", pszLog);
        return nullptr;
    }
    // Stored under the plain name, without folder or size letter, so GetBitmap("flower.bmp") works
    // for either size.
    HBITMAP& slot = m_pictures[pszName];
    // A second load under one name deletes the first bitmap, but only after the new one has
    // loaded; when loading fails the old entry stays.
    if (slot)
        DeleteObject(slot);
    slot = hbm;
    return hbm;
}

BOOL CThemeManager::Gif(LPCSTR pszName, LPCSTR pszLog)
{
    // The set is owned locally until it has loaded, so a failed one is freed on return and does
    // not reach m_gifs.
    auto set = std::make_unique<CGifAnimSet>();
    if (!LoadThemeGif(set.get(), m_szTheme, pszName, FALSE)) {
        theLog.Printf("%s", pszLog);
        return FALSE;
    }
    m_gifs[pszName] = std::move(set);
    return TRUE;
}

BOOL CThemeManager::LoadImages()
{
    // Pictures composed from images loaded before are not kept over new ones.
    FreeComposedTiles();
    char name[64], log[128];
    auto indexed = [&](const char* pattern, int i, const char* logPattern) {
        // Fills the two shared buffers: the file name from the pattern, then the log text around
        // that name. Both hold until the next call. A log pattern without %s is used as it stands.
        std::snprintf(name, sizeof name, pattern, i);
        std::snprintf(log, sizeof log, logPattern, name);
    };
    if (!Picture("mainback.bmp", 'X', "Load Resouce Error::mainback.bmp")
        || !Picture("notactivatetitle.bmp", 'X', "Load Resource Error::notactivatetitle.bmp")
        || !Picture("minihelp.bmp", 'X', "Load Resouce Error::minihelp.bmp")
        || !Picture("RoundWind.bmp", 'X', "Load Resouce Error::RoundWind.bmp"))
        return FALSE;
    for (int i = 0; i <= 3; ++i) {
        indexed("wind%d.bmp", i, "Load Resouce Error::%s");
        if (!Picture(name, 'X', log))
            return FALSE;
    }
    if (!Picture("flower.bmp", 'X', "Load Resouce Error::flower.bmp"))
        return FALSE;
    {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\mainbutton0.bmp", m_szTheme);
        // This button has no size letter in its file name, so it goes round Picture.
        // LR_CREATEDIBSECTION keeps the bitmap in the file's own colour format instead of
        // converting it to that of the screen.
        HBITMAP hbm
            = static_cast<HBITMAP>(LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        if (!hbm) {
            theLog.Printf("Load Resouce Error::mainbutton0.bmp.bmp");
            NoteFailedFile(path);
            return FALSE;
        }
        m_pictures["mainbutton0.bmp"] = hbm;
    }
    for (int i = 1; i <= 18; ++i) {
        indexed("mainbutton%d.bmp", i, "Load Resouce Error::%s");
        if (!Picture(name, 'X', log))
            return FALSE;
    }
    // Loads a sheet only for rows that name themselves in the tables, and leaves the slots of
    // borrowing rows null. Tile sheets come from the folder "tile" whatever the theme is.
    for (int row = 0; row < kTileRows; ++row) {
        if (kBodyOf[row] == row) {
            std::snprintf(name, sizeof name, "tilebody%d.bmp", row);
            m_ahbmBody[row] = LoadThemeBitmap("tile", name, !IsLarge());
            if (!m_ahbmBody[row]) {
                theLog.Printf("Load Resouce Error::tilebody.bmp");
                return FALSE;
            }
        }
        if (kFaceOf[row] == row) {
            std::snprintf(name, sizeof name, "tileface%d.bmp", row);
            m_ahbmFace[row] = LoadThemeBitmap("tile", name, !IsLarge());
            if (!m_ahbmFace[row]) {
                theLog.Printf("Load Resouce Error::tileface.bmp");
                return FALSE;
            }
        }
    }
    // Comes after the whole loop, because a borrowing row is measured on another row's sheet,
    // which may have a higher place in the loop.
    ComputeTileMetrics();
    for (const char* mark : { "gaintilemarkl.bmp", "gaintilemarkm.bmp" }) {
        HBITMAP hbm = LoadThemeBitmap("tile", mark, !IsLarge());
        if (!hbm) {
            theLog.Printf("Load Resouce Error::%s\\gaintilemark.bmp", "tile");
            return FALSE;
        }
        // The key holds the folder but not the size letter: look it up as
        // "tile\gaintilemarkl.bmp", although the file read for the large layout is
        // "tile\Lgaintilemarkl.bmp".
        m_pictures[std::string("tile\\") + mark] = hbm;
    }
    if (!Picture("discardtileshadow.bmp", 'X', "Load Resouce Error::discardtileshadow.bmp"))
        return FALSE;
    for (int i = 0; i <= 1; ++i) {
        indexed("showgroup%d.bmp", i, "Load Resouce Error::%s");
        Picture(name, 'X', log); // the plates go without
    }
    struct Fixed {
        const char* path;
        const char* log;
    };
    // These two are read by their full path without a size letter, and that path is their key in
    // GetBitmap. state.bmp comes from the folder "default" for every theme.
    for (const Fixed& f : { Fixed { "tile\\Dice.bmp", "Load Resource Error::tile\\dice.bmp" },
             Fixed { "default\\state.bmp", "Load Resource Error::state" } }) {
        HBITMAP hbm = LoadPicture(f.path);
        if (!hbm) {
            theLog.Printf("%s", f.log);
            return FALSE;
        }
        m_pictures[f.path] = hbm;
    }
    for (int i = 0; i <= 3; ++i) {
        indexed("timer%d.bmp", i, "Load Resouce Error::%s");
        if (!Picture(name, 'X', log))
            return FALSE;
    }
    if (!Picture("calltip.bmp", 'X', "Load Resouce Error::calltip.bmp"))
        return FALSE;
    for (const char* n : { "ResultWnd.bmp", "ResultWndBtnStart.bmp", "ResultWndBtnExit.bmp", "winstate.bmp",
             "timernumber.bmp", "ResultMark.bmp", "WinMode.BMP", "ResultWndDrawn.bmp" }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n);
        if (!Picture(n, 'L', log))
            return FALSE;
    }
    for (const char* pattern : { "resultnumber%d.bmp", "resultsign%d.bmp" })
        for (int i = 1; i <= 2; ++i) {
            indexed(pattern, i, "Load Resouce Error::%s");
            if (!Picture(name, 'L', log))
                return FALSE;
        }
    if (!Picture("digit.bmp", 'L', "Load Resouce Error::digit.bmp"))
        return FALSE;
    for (const char* n : { "ScoreWnd.bmp", "ScoreDefault.bmp", "Scrollbar.bmp", "OKBtn.bmp" }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n);
        if (!Picture(n, 'L', log))
            return FALSE;
    }
    // States 1, 2, 3 and 10 are still pictures; the numbers from 0 to 9 left out here are loaded
    // below as pairs of GIF sets, one plain and one ending in "_a".
    for (int i : { 1, 2, 3, 10 }) {
        indexed("state%d.bmp", i, "Load Resouce Error::%s");
        if (!Picture(name, 'L', log))
            return FALSE;
    }
    for (int i : { 0, 4, 5, 6, 7, 8, 9 })
        for (const char* pattern : { "state%d.gif", "state%d_a.gif" }) {
            indexed(pattern, i, "Load Resource Error::%s");
            if (!Gif(name, log))
                return FALSE;
        }
    for (int i = 0; i <= 2; ++i)
        for (const char* pattern : { "award%d.gif", "award%d_a.gif" }) {
            indexed(pattern, i, "Load Resource Error::%s");
            if (!Gif(name, log))
                return FALSE;
        }
    if (!Gif("lightball.gif", "Load Resource Error::lightball.gif")
        || !Gif("lightball_a.gif", "Load Resource Error::lightball_a.gif"))
        return FALSE;
    if (!Picture("ThemeSoundWnd.bmp", 'L', "Load Resource Error:ThemeSoundWnd.bmp"))
        return FALSE;
    for (int i = 1; i <= 2; ++i) {
        indexed("ThemeSoundLine%02d.bmp", i, "Load Resource Error:%s");
        if (!Picture(name, 'L', log))
            return FALSE;
    }
    for (const char* n : { "ThemeSoundSelect.bmp", "ThemeSoundTip.bmp", "ChatSwitch.bmp" }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n);
        if (!Picture(n, 'L', log))
            return FALSE;
    }
    for (int i = 1; i <= 7; ++i) {
        indexed("ThemeSoundBtn%d.bmp", i, "Load Resource Error:%s");
        if (!Picture(name, 'L', log))
            return FALSE;
    }
    for (const char* n : { "HelpWnd.bmp", "HelpWndBtnClose.bmp", "multiplescore.bmp", "MultipleScoreBtn.bmp" }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n);
        if (!Picture(n, 'L', log))
            return FALSE;
    }
    if (!Picture("autoflag.bmp", 'L', "Load Autoflag Error:autoflag.bmp")
        || !Picture("Award.bmp", 'X', "Load Resource Error:Award.bmp"))
        return FALSE;
    for (const char* n : { "WinFail.bmp", "FanHelperWnd.bmp", "FanHelperTile.bmp", "FanHelperHead.bmp" }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n);
        if (!Picture(n, 'L', log))
            return FALSE;
    }
    for (int i = 0; i <= 3; ++i) {
        indexed("FanHelperBtn%d.bmp", i, "m_sFanHelperBmpInfo.hbmpBtn[ i ]");
        if (!Picture(name, 'L', log))
            return FALSE;
    }
    // The log name is kept apart from the file name because the two differ for some entries, for
    // example "ItemDlgMopaiAgainBtn.bmp" and "ItemDlgMopaiAgain.bmp".
    struct Named {
        const char* file;
        const char* logged;
    };
    for (const Named& n : { Named { "huntile.bmp", "huntile.bmp" }, Named { "ItemFindWnd.bmp", "ItemFindWnd.bmp" },
             Named { "ItemFindBtn.bmp", "ItemFindBtn.bmp" }, Named { "DoubleState.bmp", "DoubleState.bmp" },
             Named { "TortoiseState.bmp", "TortoiseState.bmp" }, Named { "ItemDlgYesno.bmp", "ItemDlgYseno.bmp" },
             Named { "ItemDlgYesnoOKBtn.bmp", "ItemDlgYesnoOKBtn.bmp" },
             Named { "ItemDlgYesnoCancelBtn.bmp", "ItemDlgYesnoCancelBtn.bmp" },
             Named { "ItemDlgMopai.bmp", "ItemDlgMopai.bmp" },
             Named { "ItemDlgMopaiAgainBtn.bmp", "ItemDlgMopaiAgain.bmp" },
             Named { "ItemDlgMopaiOKBtn.bmp", "ItemDlgMopaiOKBtn.bmp" },
             Named { "ItemChangeMark.bmp", "ItemChangeMark.bmp" }, Named { "ExchangeWnd.bmp", "ExchangeWnd.bmp" } }) {
        std::snprintf(log, sizeof log, "Load Resource Error:%s", n.logged);
        if (!Picture(n.file, 'L', log))
            return FALSE;
    }
    for (int i = 0; i <= 2; ++i) {
        indexed("ExchangeBtn%d.bmp", i, "m_sExchangeBmpInfo.hbmpBtn[ i ]");
        if (!Picture(name, 'L', log))
            return FALSE;
    }
    // Reached only when every required picture and set before it has loaded, so this last one
    // decides the result.
    return Picture("88番.bmp", 'L', "Load Resource \"88番.bmp\" Error!!!") != nullptr;
}

// Measures each row on the sheet it really uses, so row 6 gets its body size from row 4's sheet.
// Only the spacing comes from a table and not from a picture.
void CThemeManager::ComputeTileMetrics()
{
    const int large = IsLarge() ? 1 : 0;
    for (int row = 0; row < kTileRows; ++row) {
        TileMetrics& m = m_aMetrics[row];
        // Cleared first, so a row without a face sheet ends with a face size of 0 and not with one
        // from an earlier load.
        m = TileMetrics {};
        const SIZE body = BitmapSize(GetTileBody(row));
        // A body sheet holds four pictures side by side: a sheet 160 wide gives bodies of 40.
        m.nBodyWidth = body.cx / 4;
        m.nBodyHeight = body.cy;
        const SIZE face = BitmapSize(GetTileFace(row));
        if (face.cx > 0) {
            // A face sheet has 9 columns and 5 rows with one pixel between neighbours, so 8 and 4
            // pixels are taken off first. A sheet of 278 by 204 gives faces of 270 / 9 = 30 by 200
            // / 5 = 40.
            m.nFaceWidth = (face.cx - 8) / 9;
            m.nFaceHeight = (face.cy - 4) / 5;
        }
        m.nSpacing = kSpacing[large][row];
    }
}

void CThemeManager::FreeComposedTiles()
{
    // The last composed tile is still selected in the shared DC and could not be deleted there, so
    // the DC's own bitmap goes back first.
    if (m_hdcComposed && m_hbmComposedOld)
        SelectObject(m_hdcComposed, m_hbmComposedOld);
    // Once cleared, the next SelectComposedTile stores the DC's own bitmap again, as that is what
    // its selection then returns.
    m_hbmComposedOld = nullptr;
    for (auto& c : m_composed)
        DeleteObject(c.second);
    m_composed.clear();
}

void CThemeManager::FreeImages()
{
    // Composed from the pictures that go now.
    FreeComposedTiles();
    for (auto& p : m_pictures)
        if (p.second)
            DeleteObject(p.second);
    m_pictures.clear();
    // Borrowing rows hold null in their own slots, so each sheet is deleted once even though
    // several rows show it.
    for (int row = 0; row < kTileRows; ++row) {
        if (m_ahbmBody[row])
            DeleteObject(m_ahbmBody[row]);
        if (m_ahbmFace[row])
            DeleteObject(m_ahbmFace[row]);
        m_ahbmBody[row] = m_ahbmFace[row] = nullptr;
        m_aMetrics[row] = TileMetrics {};
    }
    for (auto& g : m_gifs)
        g.second->RemoveAll();
    m_gifs.clear();
}

// ---------------------------------------------------------------------------- access

BOOL CThemeManager::GetRect(LPCSTR pszSection, LPCSTR pszKey, RECT* pRect) const
{
    // An entry of another kind counts as missing. The output is written in both cases, with an
    // all-zero rectangle on failure, so callers may pass an uninitialised one.
    auto it = m_layout.find(std::string(pszSection) + "/" + pszKey);
    const BOOL ok = it != m_layout.end() && it->second.cKind == 'r';
    if (pRect)
        *pRect = ok ? it->second.rc : RECT {};
    return ok;
}

BOOL CThemeManager::GetPoint(LPCSTR pszSection, LPCSTR pszKey, POINT* pPoint) const
{
    // Follows the same rule as GetRect: a missing key or another kind gives FALSE and a zero
    // point.
    auto it = m_layout.find(std::string(pszSection) + "/" + pszKey);
    const BOOL ok = it != m_layout.end() && it->second.cKind == 'p';
    if (pPoint)
        *pPoint = ok ? it->second.pt : POINT {};
    return ok;
}

// Leaves out the result, so a missing key cannot be told from a rectangle of zeros; use GetRect
// where that matters.
RECT CThemeManager::Rect(LPCSTR pszSection, LPCSTR pszKey) const
{
    RECT rc;
    GetRect(pszSection, pszKey, &rc);
    return rc;
}

POINT CThemeManager::Point(LPCSTR pszSection, LPCSTR pszKey) const
{
    POINT pt;
    GetPoint(pszSection, pszKey, &pt);
    return pt;
}

// The area below the caption and left of the chat, down to the stored height. With a caption
// bottom of 28, a chat left of 800 and a height of 740 it is { 0, 28, 800, 740 }.
RECT CThemeManager::GetTableArea() const
{
    const RECT rcCaption = Rect("MainWnd", "rcCaption");
    const RECT rcChat = Rect("MainWnd", "rcChatDlg");
    return { 0, rcCaption.bottom, rcChat.left, m_nHeight };
}

// Narrows the DC's clipping to the table area for the object's lifetime. Without a DC or theme, or
// when SaveDC fails, the saved level is 0 and both the constructor and the destructor leave the DC
// alone.
CTableAreaClip::CTableAreaClip(HDC hdc, const CThemeManager* pTheme)
    : m_hdc(hdc)
    , m_nSaved(hdc && pTheme ? SaveDC(hdc) : 0)
{
    if (m_nSaved) {
        const RECT rc = pTheme->GetTableArea();
        IntersectClipRect(m_hdc, rc.left, rc.top, rc.right, rc.bottom);
    }
}

CTableAreaClip::~CTableAreaClip()
{
    // Goes back to the exact level saved, so every other change to the DC's state within the
    // scope, such as a selected object or a text colour, is undone too.
    if (m_nSaved)
        RestoreDC(m_hdc, m_nSaved);
}

// Finds numbers from the file and those set by SetDerived. A missing key or another kind gives 0,
// so check before dividing by the result.
int CThemeManager::Number(LPCSTR pszSection, LPCSTR pszKey) const
{
    auto it = m_layout.find(std::string(pszSection) + "/" + pszKey);
    return it != m_layout.end() && it->second.cKind == 'n' ? it->second.n : 0;
}

const CartoonTiming& CThemeManager::GetTiming(int nCartoon) const
{
    return nCartoon >= 0 && nCartoon < CARTOON_COUNT ? m_aTiming[nCartoon] : kNoTiming;
}

// The font stays the manager's: do not delete it, and do not keep it across a Resize that reloads.
// Null comes back for a bad index or before LoadFonts.
HFONT CThemeManager::GetFont(int nFont) const
{
    return nFont >= 0 && nFont < THEMEFONT_COUNT ? m_ahFont[nFont] : nullptr;
}

// The name must be the key used at loading, which for some pictures includes a folder. The handle
// may be selected and drawn but not deleted by the caller.
HBITMAP CThemeManager::GetBitmap(LPCSTR pszName) const
{
    auto it = pszName ? m_pictures.find(pszName) : m_pictures.end();
    return it != m_pictures.end() ? it->second : nullptr;
}

CGifAnimSet* CThemeManager::GetGifSet(LPCSTR pszName) const
{
    auto it = pszName ? m_gifs.find(pszName) : m_gifs.end();
    return it != m_gifs.end() ? it->second.get() : nullptr;
}

// Follows the table of borrowed sheets: row 10 returns the sheet loaded for row 8.
HBITMAP CThemeManager::GetTileBody(int nRow) const
{
    return nRow >= 0 && nRow < kTileRows ? m_ahbmBody[kBodyOf[nRow]] : nullptr;
}

// Null is a normal answer here, since rows 0 to 2 and 8 to 15 have no face sheet; row 18 returns
// that of row 6.
HBITMAP CThemeManager::GetTileFace(int nRow) const
{
    return nRow >= 0 && nRow < kTileRows && kFaceOf[nRow] >= 0 ? m_ahbmFace[kFaceOf[nRow]] : nullptr;
}

// The reference points into the manager, so its numbers change when a Resize reloads the sheets. A
// bad row gives the all-zero metrics.
const TileMetrics& CThemeManager::GetTileMetrics(int nRow) const
{
    return nRow >= 0 && nRow < kTileRows ? m_aMetrics[nRow] : kNoMetrics;
}

int CThemeManager::GetFaceOffset(int nRow) const { return nRow == 3 ? (IsLarge() ? 22 : 16) : 0; }

// ---------------------------------------------------------------------------- drawing

HDC CThemeManager::SelectComposedTile(DWORD dwKey, int cx, int cy, BOOL* pbNew)
{
    // Far more than the kinds a table shows at once in all their rows and marks.
    constexpr size_t kMaxComposed = 1024;
    *pbNew = FALSE;
    // Finds or creates the bitmap for a key and returns the shared DC with it selected. When
    // *pbNew is TRUE the bitmap has no picture yet and the caller must paint it. The size is not
    // compared on a hit, so the key must imply cx and cy.
    if (!m_hdcScratch || cx <= 0 || cy <= 0)
        return nullptr;
    CAnimLock lock(m_pAnimTable);
    if (!m_hdcComposed && !(m_hdcComposed = CreateCompatibleDC(m_hdcScratch)))
        return nullptr;
    auto it = m_composed.find(dwKey);
    if (it == m_composed.end()) {
        // When the store is full all composed tiles are dropped, not just the oldest, and each is
        // composed again when next asked for.
        if (m_composed.size() >= kMaxComposed)
            FreeComposedTiles();
        // The scratch DC is a valid model because Init selected a bitmap in screen format into it;
        // with its first bitmap it would give monochrome tiles.
        HBITMAP hbm = CreateCompatibleBitmap(m_hdcScratch, cx, cy);
        if (!hbm)
            return nullptr;
        it = m_composed.emplace(dwKey, hbm).first;
        *pbNew = TRUE;
    }
    HGDIOBJ old = SelectObject(m_hdcComposed, it->second);
    // Only the first selection returns the DC's own bitmap; later ones return the tile shown
    // before, which must not be taken for it.
    if (!m_hbmComposedOld)
        m_hbmComposedOld = static_cast<HBITMAP>(old);
    // The lock taken here ends on return, and the next call selects another tile into the same DC,
    // so the result must be used before that.
    return m_hdcComposed;
}

void CThemeManager::DrawBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, DWORD dwRop)
{
    if (!hdc || !hbm || !m_hdcMem)
        return;
    CAnimLock lock(m_pAnimTable);
    // The shared memory DC holds the picture only for the copy. Putting the old bitmap back lets
    // the picture be selected elsewhere or deleted.
    HGDIOBJ old = SelectObject(m_hdcMem, hbm);
    BitBlt(hdc, x, y, cx, cy, m_hdcMem, xSrc, ySrc, dwRop);
    SelectObject(m_hdcMem, old);
}

void CThemeManager::DrawTransparent(
    HDC hdc, int x, int y, int cx, int cy, HBITMAP hbm, int xSrc, int ySrc, COLORREF crKey)
{
    // Pixels of the colour crKey are left out. Source and target have the same size, so nothing is
    // scaled.
    if (!hdc || !hbm || cx <= 0 || cy <= 0)
        return;
    CAnimLock lock(m_pAnimTable);
    // On Windows 95 and 98 the drawing goes through a CDib16 image made from the bitmap, and
    // TransparentBlt is not called.
    if (m_bWin9x) {
        CDib16 image;
        if (!image.CreateFromBitmap(hbm))
            return;
        image.SetColorKey(crKey);
        RECT src { xSrc, ySrc, xSrc + cx, ySrc + cy };
        image.DrawTransparent(hdc, &src, x, y);
        return;
    }
    // A DC of its own for this call, unlike DrawBitmap; the picture must be deselected before the
    // DC is deleted.
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem)
        return;
    HGDIOBJ old = SelectObject(mem, hbm);
    TransparentBlt(hdc, x, y, cx, cy, mem, xSrc, ySrc, cx, cy, crKey);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void CThemeManager::DrawAlpha(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, BYTE nAlpha, BOOL bMasked)
{
    // hdcSrc holds the picture at its left edge and, when bMasked is set, the mask directly to the
    // right of it. It must not be the scratch DC, which is overwritten first.
    if (!hdc || !hdcSrc || !m_hdcScratch || cx <= 0 || cy <= 0)
        return;
    CAnimLock lock(m_pAnimTable);
    // The mask half starts at the picture's own width; what is composed fits the scratch.
    const int maskX = cx;
    cx = std::min(cx, kScratchWidth);
    cy = std::min(cy, kScratchHeight);
    // The target's own pixels are copied first. Where a mask keeps them, the blend at the end
    // mixes the background with itself and so leaves it unchanged.
    BitBlt(m_hdcScratch, 0, 0, cx, cy, hdc, x, y, SRCCOPY);
    if (bMasked) {
        // White in the mask keeps the background and black clears it; the OR that follows puts the
        // picture into the cleared places. The picture must therefore be black wherever the mask
        // is white.
        BitBlt(m_hdcScratch, 0, 0, cx, cy, hdcSrc, maskX, 0, SRCAND);
        BitBlt(m_hdcScratch, 0, 0, cx, cy, hdcSrc, 0, 0, SRCPAINT);
    } else {
        BitBlt(m_hdcScratch, 0, 0, cx, cy, hdcSrc, 0, 0, SRCCOPY);
    }
    // One alpha for the whole area: 0 leaves the target as it is, 255 replaces it, and 128 mixes
    // about half and half. Alpha values within the pixels are not used.
    BLENDFUNCTION bf { AC_SRC_OVER, 0, nAlpha, 0 };
    AlphaBlend(hdc, x, y, cx, cy, m_hdcScratch, 0, 0, cx, cy, bf);
}

void CThemeManager::DrawSpriteFrame(HDC hdc, CGifAnimSet* pSet, CGifAnimSet* pMask, int nFrame, int x, int y)
{
    if (!hdc || !pSet || !pMask)
        return;
    CAnimLock lock(m_pAnimTable);
    const int count = pSet->GetFrameCount(0);
    if (count <= 0)
        return;
    // A frame out of range shows the last one: with 8 frames, both 8 and -1 become 7. An animation
    // that has run past its end thus stays on its final picture.
    if (nFrame < 0 || nFrame >= count)
        nFrame = count - 1;
    const int w = pSet->m_nWidth, h = pSet->m_nHeight;
    if (w <= 0 || h <= 0)
        return;
    // The mask set may hold fewer frames: its own last one then.
    const int maskCount = pMask->GetFrameCount(0);
    HBITMAP frame = pSet->CreateFrameBitmap(0, nFrame);
    // With 8 picture frames and 5 mask frames, frame 6 uses mask 4. An empty mask set gives null,
    // and nothing is drawn.
    HBITMAP mask = maskCount > 0 ? pMask->CreateFrameBitmap(0, std::min(nFrame, maskCount - 1)) : nullptr;
    HBITMAP under = CreateCompatibleBitmap(hdc, w, h);
    HDC mem = under ? CreateCompatibleDC(hdc) : nullptr;
    if (frame && mask && mem) {
        HGDIOBJ old = SelectObject(mem, under);
        BitBlt(mem, 0, 0, w, h, hdc, x, y, SRCCOPY);
        // The copy must be out of the DC before CreateFromBitmap reads it, as GDI wants a bitmap
        // deselected when its bits are fetched.
        SelectObject(mem, old);
        CDib16 back, picture, weights;
        // All three images must convert; otherwise the target is left untouched and control goes
        // straight to the clean-up.
        if (back.CreateFromBitmap(under) && picture.CreateFromBitmap(frame) && weights.CreateFromBitmap(mask)) {
            RECT all { 0, 0, w, h };
            // The blend is done in memory on the copied background, and the finished area then
            // goes to the target in one draw.
            back.MaskBlend(&weights, &picture, &all, 0, 0);
            back.Draw(hdc, nullptr, x, y);
        }
    }
    if (mem)
        DeleteDC(mem);
    // Runs for success and failure alike, since the bitmaps were created one by one and any of
    // them may be null.
    for (HBITMAP b : { frame, mask, under })
        if (b)
            DeleteObject(b);
}

BOOL CThemeManager::SetWindowRgnFromBitmap(HWND hWnd, HBITMAP hbm, int nCorner, COLORREF crKey)
{
    CDib16 image;
    if (!hWnd || !hbm || !image.CreateFromBitmap(hbm))
        return FALSE;
    const int w = image.m_nWidth, h = image.m_nHeight;
    // Starts from the whole picture and cuts key-coloured pixels out of the corners, so the
    // picture's size becomes the window's outline.
    HRGN rgn = CreateRectRgn(0, 0, w, h);
    if (!rgn)
        return FALSE;
    // The image layer compares keys in RGB565, and so does the cut.
    const WORD key = CDib16::ToRGB565(crKey);
    // TRUE within nCorner pixels of either end: with a size of 100 and a corner of 10 these are 0
    // to 9 and 90 to 99. Both x and y must pass, so the key colour elsewhere in the picture stays
    // visible.
    auto inCorner = [&](int v, int size) { return v < nCorner || v >= size - nCorner; };
    for (int y = 0; y < h; ++y) {
        if (!inCorner(y, h))
            continue;
        const WORD* row = image.Row(y);
        for (int x = 0; x < w;) {
            if (!inCorner(x, w) || row[x] != key) {
                ++x;
                continue;
            }
            // Gathers a run of key pixels into one rectangle, which needs far fewer region
            // operations than single pixels. The run also ends at the corner's edge.
            int end = x;
            while (end < w && inCorner(end, w) && row[end] == key)
                ++end;
            // Right and bottom are exclusive, so this covers the pixels x to end - 1 of one line.
            HRGN cut = CreateRectRgn(x, y, end, y + 1);
            CombineRgn(rgn, rgn, cut, RGN_DIFF);
            DeleteObject(cut);
            x = end;
        }
    }
    // After a successful call the system owns the region, so it must not be deleted or used here
    // any more.
    return SetWindowRgn(hWnd, rgn, TRUE) != 0;
}
