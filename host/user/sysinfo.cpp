/*
 * Answers questions about metrics and settings from three sources tried in order: a value set by a
 * test, the display's current size, and a table of fixed numbers. GetSystemMetrics is the common
 * path, and the non-client record takes its sizes from it, so a replaced metric shows up there
 * too. The replaced values are shared by all threads under one mutex that is not recursive, so
 * nothing here may call GetSystemMetrics while holding it.
 */
#include "host/user/sysinfo.h"

#include "host/base/error.h"
#include "host/gdi/dc.h"
#include "host/gdi/font.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Guards the override table together with g_bWorkArea and g_rcWork.
std::mutex& Lock()
{
    // These live to the end: static objects of the program reach them at exit.
    static auto* s_lock = new std::mutex;
    return *s_lock;
}
std::map<int, int>& Overrides()
{
    static auto* s_values = new std::map<int, int>;
    return *s_values;
}
// g_rcWork counts only while this is true, so even an empty rectangle can be told from no
// override.
bool g_bWorkArea = false;
RECT g_rcWork {};

// The classic scheme's metrics.
int Fixed(int n)
{
    // Sizes that depend on the display are answered by GetSystemMetrics before it comes here. An
    // index without a case leaves the switch and yields 0.
    switch (n) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
        return 18;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CYMENU:
        return 19;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    }
    return 0;
}

// A negative height asks for the height of the characters without internal leading: 12 pixels,
// which at 96 dots per inch is 12 * 72 / 96 = 9 points.
LOGFONTA SystemFont(LONG weight)
{
    LOGFONTA lf {};
    lf.lfHeight = -12;
    lf.lfWeight = weight;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, "宋体");
    return lf;
}

// Clears the whole record first, which also wipes the caller's cbSize, so that is written again.
// The caller must not hold Lock(), because the metrics are read through GetSystemMetrics.
void FillNonClientMetrics(NONCLIENTMETRICS* m)
{
    *m = NONCLIENTMETRICS {};
    m->cbSize = sizeof(NONCLIENTMETRICS);
    m->iBorderWidth = 1;
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    m->lfCaptionFont = SystemFont(FW_BOLD);
    m->iSmCaptionWidth = GetSystemMetrics(SM_CYSMCAPTION);
    m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION);
    m->lfSmCaptionFont = SystemFont(FW_NORMAL);
    m->iMenuWidth = GetSystemMetrics(SM_CYMENU);
    m->iMenuHeight = GetSystemMetrics(SM_CYMENU);
    m->lfMenuFont = SystemFont(FW_NORMAL);
    m->lfStatusFont = SystemFont(FW_NORMAL);
    m->lfMessageFont = SystemFont(FW_NORMAL);
}

} // namespace

int GetSystemMetrics(int nIndex)
{
    {
        // The lock ends with this block, so the display is asked without it.
        std::lock_guard<std::mutex> g(Lock());
        auto it = Overrides().find(nIndex);
        if (it != Overrides().end())
            return it->second;
    }
    SIZE s = host::gdi::ScreenSize();
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return s.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED:
        return s.cy;
    // The height left below a caption: a 768-pixel screen gives 768 - 18 = 750. The caption height
    // is the fixed one, even when a test replaced SM_CYCAPTION.
    case SM_CYFULLSCREEN:
        return s.cy - Fixed(SM_CYCAPTION);
    }
    return Fixed(nIndex);
}

BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT)
{
    switch (uiAction) {
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICS*>(pvParam);
        // Both sizes are checked before anything is written, because the record is filled whole
        // and would overrun a smaller buffer.
        if (!m || uiParam != sizeof(NONCLIENTMETRICS) || m->cbSize != sizeof(NONCLIENTMETRICS))
            break;
        FillNonClientMetrics(m);
        return TRUE;
    }
    case SPI_GETWORKAREA: {
        if (!pvParam)
            return FALSE;
        std::lock_guard<std::mutex> g(Lock());
        if (g_bWorkArea) {
            *static_cast<RECT*>(pvParam) = g_rcWork;
        } else {
            // The table is read directly, since GetSystemMetrics would wait for the mutex already
            // held here. Width and height are replaced independently: with only SM_CXSCREEN set to
            // 800 on a 1024 by 768 display, the result is 800 by 768.
            SIZE s = host::gdi::ScreenSize();
            // The work area is the whole desktop; a screen size set in a test follows it.
            auto cx = Overrides().find(SM_CXSCREEN), cy = Overrides().find(SM_CYSCREEN);
            *static_cast<RECT*>(pvParam)
                = { 0, 0, cx != Overrides().end() ? cx->second : s.cx, cy != Overrides().end() ? cy->second : s.cy };
        }
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES:
        if (!pvParam)
            return FALSE;
        *static_cast<UINT*>(pvParam) = 3;
        return TRUE;
    case SPI_GETICONTITLELOGFONT: {
        if (!pvParam)
            return FALSE;
        LOGFONT lf {};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        std::strcpy(lf.lfFaceName, "宋体");
        *static_cast<LOGFONT*>(pvParam) = lf;
        return TRUE;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Setting the same index again replaces its value, and zero or a negative number is returned as
// given.
void host::SetSystemMetricOverride(int nIndex, int value)
{
    std::lock_guard<std::mutex> g(Lock());
    Overrides()[nIndex] = value;
}

// The rectangle is copied, so the caller's may go away after the call.
void host::SetWorkAreaOverride(const RECT* rc)
{
    std::lock_guard<std::mutex> g(Lock());
    g_bWorkArea = rc != nullptr;
    if (rc)
        g_rcWork = *rc;
}

// g_rcWork keeps its old contents, which are not read while the flag is false.
void host::ClearSystemOverrides()
{
    std::lock_guard<std::mutex> g(Lock());
    Overrides().clear();
    g_bWorkArea = false;
}
