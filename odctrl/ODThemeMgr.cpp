/*
 * Keeps the skin's settings and turns its numbers and names into colours, points, bitmaps and
 * cursors. Init picks the source through m_nMode: a nonzero mode reads an INI file and the
 * resource library it names, mode 0 reads both settings and pictures from one package. The loaders
 * branch on that same mode, so Init has to run before them; in mode 0 they look up an entry name
 * in the INI and decode the entry's bytes. The theme window passes the theme message on to
 * ODReloadTheme.
 */
#include "odctrl/ODThemeMgr.h"

#include "host/base/strings.h"
#include "host/user/msgbox.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODImage.h"
#include "platform/LogFile.h"
#include "skin/ImageDecoder.h"
#include "skin/ZKBitmap.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The lead byte range of GBK text, where a trail byte can have the same value as a backslash.
bool IsLead(char c) { return static_cast<BYTE>(c) >= 0x81 && static_cast<BYTE>(c) <= 0xFE; }

// The last backslash that is not a trail byte, or null.
const char* LastBackslash(const char* p)
{
    const char* last = nullptr;
    for (; *p; ++p) {
        // Needs a following byte, so that a lone lead byte at the end does not carry the scan past
        // the terminator.
        if (IsLead(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\')
            last = p;
    }
    return last;
}

void SkipSpaces(const char*& p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
}

// A decimal number as sscanf's %d reads it, saturating at the int range; false without digits.
bool ReadInt(const char*& p, int* out)
{
    SkipSpaces(p);
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return false;
    long long v = 0;
    // Stops growing once past 2147483648, which keeps v far inside long long while the remaining
    // digits are still consumed. That limit still lets "-2147483648" through exactly, and
    // "99999999999" ends as INT_MAX.
    for (; *q >= '0' && *q <= '9'; ++q)
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (*q - '0');
    if (negative)
        v = -v;
    *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    // The caller's position moves past the number only on success; without digits just the leading
    // spaces are skipped and *out keeps its value.
    p = q;
    return true;
}

// atoi, saturating instead of overflowing.
int SatAtoi(const char* text)
{
    int v = 0;
    return ReadInt(text, &v) ? v : 0;
}

void StopBox(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONSTOP); }

} // namespace

CODThemeMgr::CODThemeMgr()
    : m_nMode(1)
    , m_hResLib(nullptr)
{
}

CODThemeMgr::~CODThemeMgr() { Free(); }

int CODThemeMgr::Init(const char* path, int mode)
{
    if (!path)
        return 0;
    // Must come before m_nMode changes, since Free uses the old mode to decide whether there is a
    // library to release.
    Free();
    m_nMode = mode;
    m_strPath = path;
    m_strLibrary.clear();
    m_strFailed.clear();
    if (mode != 0) {
        if (!m_skinIni.LoadFile(path, 0, nullptr, 0)) {
            // The library runs on its defaults; the caller may still refuse the skin.
            m_strFailed = path;
            StopBox("无法找到配置文件，初始化自绘控件类库失败！");
        }
        char name[256];
        m_skinIni.GetString("Resource", "ResFile", "ODCtrlRes.dll", name, sizeof name);
        m_strLibrary = name;
        // A bare library name is looked for beside the skin file: "skin\a.ini" with
        // "ODCtrlRes.dll" gives "skin\ODCtrlRes.dll". A name that has its own backslash is used as
        // it stands.
        if (!LastBackslash(name))
            if (const char* slash = LastBackslash(path))
                m_strLibrary = std::string(path, static_cast<size_t>(slash - path + 1)) + name;
        m_hResLib = LoadLibrary(m_strLibrary.c_str());
        if (!m_hResLib) {
            theLog.Printf("【CODThemeMgr::Init】the resource library %s could not be loaded", m_strLibrary.c_str());
            // Keeps the first failure, so a missing INI is still the one reported when the library
            // fails too.
            if (m_strFailed.empty())
                m_strFailed = m_strLibrary;
            StopBox("无法找到资源文件，初始化自绘控件类库失败！");
            return 0;
        }
        // Also reached when the INI did not load; GetFailedFile is what tells the two cases apart.
        return 1;
    }
    if (!m_packFile.Open(path, 0)) {
        m_strFailed = path;
        char text[MAX_PATH + 64];
        _snprintf(text, sizeof text, "无法找到资源包%s，初始化自绘控件类库失败", path);
        StopBox(text);
        return 0;
    }
    void* data = nullptr;
    void* extra = nullptr;
    int size = 0, extraSize = 0;
    if (!m_packFile.Find("ZKTheme.ini", &data, &size, &extra, &extraSize)) {
        m_strFailed = path;
        StopBox("无法在资源包中找到配置文件，初始化自绘控件类库失败！");
        return 0;
    }
    const int result = m_skinIni.LoadBuffer(data, size, 0, nullptr);
    // Both blocks from Find are owned here and are released whether or not the INI could be read.
    delete[] static_cast<BYTE*>(data);
    delete[] static_cast<BYTE*>(extra);
    if (!result)
        m_strFailed = path;
    return result;
}

void CODThemeMgr::Free()
{
    // Clearing the handle makes a repeated call, such as the destructor's after an explicit Free,
    // skip the library.
    if (m_nMode != 0 && m_hResLib) {
        FreeLibrary(m_hResLib);
        m_hResLib = nullptr;
    }
    m_skinIni.Clear();
}

int CODThemeMgr::GetString(const char* section, const char* key, const char* def, char* buffer, int size)
{
    return m_skinIni.GetString(section, key, def, buffer, size);
}

// Takes either a plain decimal COLORREF or three parts, each led by '#': "#255#243#220" gives
// RGB(255, 243, 220). Parts left out stay 0, so "#10" gives RGB(10, 0, 0), and each part keeps
// only its low byte, so 256 becomes 0. An empty value returns the default, but text without digits
// gives 0.
COLORREF CODThemeMgr::GetColor(const char* section, const char* key, COLORREF def)
{
    char value[256] = {};
    m_skinIni.GetString(section, key, "", value, sizeof value);
    if (!value[0])
        return def;
    if (value[0] != '#')
        return static_cast<COLORREF>(SatAtoi(value));
    int part[3] = { 0, 0, 0 };
    const char* p = value;
    for (int i = 0; i < 3 && *p == '#'; ++i) {
        ++p;
        if (!ReadInt(p, &part[i]))
            break;
    }
    return RGB(part[0] & 0xFF, part[1] & 0xFF, part[2] & 0xFF);
}

// Reads "(12,34)" as x 12, y 34. FALSE comes back only for an empty value or a null out; other
// malformed text still returns TRUE with the unread parts as 0, so "(12" gives 12, 0 and "12,34"
// gives 0, 0.
BOOL CODThemeMgr::GetPoint(const char* section, const char* key, POINT* out)
{
    char value[256] = {};
    m_skinIni.GetString(section, key, "", value, sizeof value);
    if (!value[0] || !out)
        return FALSE;
    int x = 0, y = 0;
    const char* p = value;
    SkipSpaces(p);
    if (*p == '(') {
        ++p;
        if (ReadInt(p, &x) && *p == ',') {
            ++p;
            ReadInt(p, &y);
        }
    }
    out->x = x;
    out->y = y;
    return TRUE;
}

// The first field chooses the form: 0 takes a bitmap number and up to five strip settings, 1 hands
// the second field to LoadGif. Settings left off the end get defaults: "0,120,-1,1,4" means bitmap
// 120 with 4 states, 1 frame and delay 0. A spec with fewer than two fields, or a bitmap that does
// not load, leaves the image as it was.
void CODThemeMgr::LoadImageSpec(const char* spec, CODImage* image)
{
    if (!spec || !spec[0] || !image)
        return;
    char f[7][512] = {};
    const int n = SplitString(',', spec, 7, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    if (n < 2)
        return;
    const int kind = SatAtoi(f[0]);
    if (kind == 0) {
        const int id = SatAtoi(f[1]);
        const int key = n > 2 ? SatAtoi(f[2]) : -1;
        const int across = n > 3 ? SatAtoi(f[3]) : 1;
        const int states = n > 4 ? SatAtoi(f[4]) : 1;
        const int frames = n > 5 ? SatAtoi(f[5]) : 1;
        const int delay = n > 6 ? SatAtoi(f[6]) : 0;
        if (HBITMAP bmp = LoadBitmap(id, "ZKImage")) {
            image->LoadStrip(bmp, key, across, states, frames, delay, 0);
            DeleteObject(bmp);
        }
    } else if (kind == 1) {
        image->LoadGif(f[1]);
    }
}

HBITMAP CODThemeMgr::LoadBitmap(int number, const char* type)
{
    if (!type)
        return nullptr;
    if (m_nMode != 0) {
        if (!m_hResLib)
            return nullptr;
        // Resource ids are 16 bits wide, so a larger number wraps: 65537 asks for 1.
        const UINT id = static_cast<UINT>(number) & 0xFFFF;
        if (HBITMAP bmp = LoadImageBitmap(m_hResLib, MAKEINTRESOURCE(id), type, 0))
            return bmp;
        // Second try by id alone, for a picture not found under the given type.
        return LoadResourceImageById(m_hResLib, id, 0);
    }
    char key[32], name[MAX_PATH] = {};
    _snprintf(key, sizeof key, "ZKImage%d", number);
    m_skinIni.GetString("Resource", key, "", name, sizeof name);
    return LoadPackedImage(name);
}

BYTE* CODThemeMgr::ReadEntry(const char* name, int* size)
{
    if (m_nMode != 0 || !name)
        return nullptr;
    void* data = nullptr;
    void* extra = nullptr;
    int extraSize = 0;
    if (!m_packFile.Find(name, &data, size, &extra, &extraSize))
        return nullptr;
    // The extra block is dropped here, so the caller has just the returned data to delete.
    delete[] static_cast<BYTE*>(extra);
    return static_cast<BYTE*>(data);
}

HBITMAP CODThemeMgr::LoadPackedImage(const char* name)
{
    int size = 0;
    BYTE* data = ReadEntry(name, &size);
    if (!data)
        return nullptr;
    HBITMAP bmp = DecodeImage(data, size);
    delete[] data;
    return bmp;
}

// Ownership depends on the mode: a cursor from the library is shared and must not be destroyed,
// while one from the package is built anew from the entry's bytes.
HCURSOR CODThemeMgr::LoadCursor(int number)
{
    if (m_nMode != 0)
        return ::LoadCursor(m_hResLib, MAKEINTRESOURCE(static_cast<UINT>(number) & 0xFFFF));
    char key[32], name[MAX_PATH] = {};
    _snprintf(key, sizeof key, "Cursor%d", number);
    m_skinIni.GetString("Resource", key, "", name, sizeof name);
    return LoadPackedCursor(name);
}

// Made from the entry's bytes in memory: no temporary cursor file is written.
HCURSOR CODThemeMgr::LoadPackedCursor(const char* name)
{
    int size = 0;
    BYTE* data = ReadEntry(name, &size);
    if (!data)
        return nullptr;
    HCURSOR cursor = host::CursorFromFileBytes(data, static_cast<size_t>(size));
    delete[] data;
    return cursor;
}

BEGIN_MESSAGE_MAP(CODThemeWnd, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CODThemeWnd::OnCreate(LPCREATESTRUCT cs)
{
    // The base class goes first, and its -1 is passed on so that window creation fails before any
    // property is set.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetProp(m_hWnd, "ODCtrl", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(ODPROP_CTRL)));
    SetProp(m_hWnd, "ODThemeWnd", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(ODPROP_THEMEWND)));
    return 0;
}

LRESULT CODThemeWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Caught ahead of the message map, because the message number comes from a call and not from a
    // constant.
    if (message == ODGetThemeMessage()) {
        ODReloadTheme();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CODThemeMgr& ODThemeMgr()
{
    // Built on the first call and destroyed at program exit, when its destructor releases the
    // resource library.
    static CODThemeMgr s_mgr;
    return s_mgr;
}

CODThemeWnd& ODThemeWnd()
{
    // Only the object is made here; its window handle exists once a caller has created the window.
    static CODThemeWnd s_wnd;
    return s_wnd;
}
