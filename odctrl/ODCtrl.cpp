/*
 * Starts, reloads and stops the control library's theme, and holds the helpers its controls share.
 * ODInitialize stores the skin path and mode, makes the theme window and hands over to
 * ODReloadTheme, which opens the skin in the theme manager and then runs the loader in each filled
 * slot. Loaders can read colours, numbers, texts and images through the thin ODGet and ODLoad
 * functions, which pass on to that manager, so it has to be initialised before them. The rest
 * covers string splitting and copying, window properties, class registration and the default font.
 */
#include "odctrl/ODCtrl.h"

#include "host/gdi/brush.h"
#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "host/user/message.h"
#include "odctrl/ODButton.h"
#include "odctrl/ODComboBox.h"
#include "odctrl/ODComboList.h"
#include "odctrl/ODDialog.h"
#include "odctrl/ODEdit.h"
#include "odctrl/ODHeaderCtrl.h"
#include "odctrl/ODListBox.h"
#include "odctrl/ODListCtrl.h"
#include "odctrl/ODMenu.h"
#include "odctrl/ODNcMgrWnd.h"
#include "odctrl/ODProgress.h"
#include "odctrl/ODScrollBarCtrl.h"
#include "odctrl/ODStatic.h"
#include "odctrl/ODTabCtrl.h"
#include "odctrl/ODThemeMgr.h"
#include "odctrl/ODTooltip.h"
#include "odctrl/ODWaitDlg.h"
#include "odctrl/SBContainerWnd.h"
#include "platform/LogFile.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

struct LibraryState {
    int bStarted = 0;
    std::string strPath;
    int nMode = 1;
};

// A function-local static is built on first use, so it is ready even for a call made during
// program start.
LibraryState& State()
{
    static LibraryState s_state;
    return s_state;
}

// Filled here rather than by each class's own file: a program takes from the static library only
// the files it uses, and a reload must run the loaders of classes the program never makes too.
ODThemeLoader* Slots()
{
    // Index 0 stays null because slots count from 1. The order must match s_apszSlotSections: slot
    // 1 is CODEdit here and "ODEdit" there. Slots 13 and 18 share the section "ODComboBox", since
    // the two combo classes keep separate copies of its values.
    static ODThemeLoader s_slots[ODSLOT_COUNT + 1] = { nullptr, &CODEdit::LoadTheme, &CODProgress::LoadTheme,
        &CODStatic::LoadTheme, &CODDialog::LoadTheme, &CODMsgDlg::LoadTheme, &CODWaitDlg::LoadTheme,
        &CODMenu::LoadTheme, &CODNcMgrWnd::LoadTheme, &CODButton::LoadTheme, &CODListBox::LoadTheme,
        &CODTooltip::LoadTheme, &CODListCtrl::LoadTheme, &CODComboBox::LoadTheme, &CSBContainerWnd::LoadTheme,
        &CODHeaderCtrl::LoadTheme, &CODTabCtrl::LoadTheme, &CODScrollBarCtrl::LoadTheme, &CODComboList::LoadTheme };
    return s_slots;
}

const char* const s_apszSlotSections[ODSLOT_COUNT + 1] = { nullptr, "ODEdit", "ODProgress", "ODStatic", "ODDialog",
    "ODMsgDlg", "ODWaitDlg", "ODMenu", "ODNcMgrWnd", "ODButton", "ODListBox", "ODToolTip", "ODListCtrl", "ODComboBox",
    "SBContainer", "ODHeaderCtrl", "ODTabCtrl", "ScrollBarEx", "ODComboBox" };

// Registered at program start, as the library's windows compare against it from their first message.
const UINT s_nThemeMsgAtStart = ODGetThemeMessage();

} // namespace

UINT ODGetThemeMessage()
{
    // The system returns the same number for the same string to every program in the session, so
    // one registration is enough and the value can be kept.
    static const UINT s_nMsg = RegisterWindowMessage("ChangeThemeMsg");
    return s_nMsg;
}

// Swaps the loader and returns the old one so that a caller can restore it. Nothing is loaded
// until the next ODReloadTheme, which passes over a slot set to null. A slot outside 1 to
// ODSLOT_COUNT changes nothing and gives null.
ODThemeLoader ODSetThemeLoader(int slot, ODThemeLoader loader)
{
    if (slot < 1 || slot > ODSLOT_COUNT)
        return nullptr;
    ODThemeLoader old = Slots()[slot];
    Slots()[slot] = loader;
    return old;
}

const char* ODThemeSlotSection(int slot)
{
    return slot >= 1 && slot <= ODSLOT_COUNT ? s_apszSlotSections[slot] : nullptr;
}

BOOL ODInitialize(const char* path, int mode)
{
    (void)s_nThemeMsgAtStart;
    LibraryState& s = State();
    // Once started, a further call succeeds without taking the new path or mode; ODUninitialize
    // has to come first.
    if (s.bStarted)
        return 1;
    s.strPath = path ? path : "";
    s.nMode = mode;
    CODThemeWnd& wnd = ODThemeWnd();
    // A missing theme window is logged but does not stop the start. The handle test lets a retry
    // after a failed load reuse the window.
    if (!wnd.m_hWnd && !wnd.CreateEx(0, AfxRegisterWndClass(0), nullptr, 0, 0, 0, 0, 0, nullptr, nullptr))
        theLog.Printf("【ODInitialize】the theme window could not be created");
    return ODReloadTheme();
}

BOOL ODUninitialize()
{
    LibraryState& s = State();
    if (!s.bStarted)
        return 0;
    s.bStarted = 0;
    ODThemeWnd().DestroyWindow();
    ODThemeMgr().Free();
    return 1;
}

BOOL ODReloadTheme()
{
    LibraryState& s = State();
    // On failure no loader runs and bStarted keeps its value: a failed first start can be tried
    // again, and a failed later reload leaves the library started.
    if (!ODThemeMgr().Init(s.strPath.empty() ? nullptr : s.strPath.c_str(), s.nMode))
        return 0;
    for (int slot = 1; slot <= ODSLOT_COUNT; ++slot)
        if (ODThemeLoader loader = Slots()[slot])
            loader();
    s.bStarted = 1;
    return 1;
}

namespace {
void (*g_pfnColorLookup)(const char*, const char*) = nullptr;
} // namespace

void ODSetColorLookupObserver(void (*observer)(const char* section, const char* key)) { g_pfnColorLookup = observer; }

COLORREF ODGetColor(const char* section, const char* key, COLORREF def)
{
    // The observer is told before the lookup, whether or not the key exists. ODGetInt comes
    // through here too, so it also sees the keys of plain numbers.
    if (g_pfnColorLookup)
        g_pfnColorLookup(section, key);
    return ODThemeMgr().GetColor(section, key, def);
}

int ODGetString(const char* section, const char* key, const char* def, char* buffer, int size)
{
    return ODThemeMgr().GetString(section, key, def, buffer, size);
}

BOOL ODGetPoint(const char* section, const char* key, POINT* out) { return ODThemeMgr().GetPoint(section, key, out); }

void ODLoadImageSpec(const char* spec, CODImage* image) { ODThemeMgr().LoadImageSpec(spec, image); }

HCURSOR ODLoadCursor(int number) { return ODThemeMgr().LoadCursor(number); }

HBITMAP ODLoadBitmap(int number, const char* type) { return ODThemeMgr().LoadBitmap(number, type); }

// Copies the fields into the char buffers passed after maxFields and returns how many the text
// has, which may be more than were copied: "a,b,c" with a limit of 2 fills "a" and "b" and returns
// 3. An empty text counts as one empty field; a null text returns 0 and leaves the buffers alone.
int SplitString(char separator, const char* text, int maxFields, ...)
{
    if (maxFields <= 0 || !text)
        return 0;
    va_list args;
    va_start(args, maxFields);
    int count = 0;
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, separator);
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (count < maxFields) {
            char* out = va_arg(args, char*);
            // A null pointer skips its field but still uses up an argument, keeping later fields
            // in step.
            if (out) {
                // Longer fields are cut to 511 characters plus the terminator, so each buffer
                // needs room for 512 bytes when its field may be that long.
                const size_t n = length < 511 ? length : 511;
                std::memcpy(out, p, n);
                out[n] = '\0';
            }
        }
        ++count;
        if (!end)
            break;
        p = end + 1;
    }
    va_end(args);
    return count;
}

void ODSetWindowProps(HWND hWnd, const char* section, UINT value)
{
    SetProp(hWnd, "ODCtrl", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(ODPROP_CTRL)));
    // The value is stored as the handle itself, so a stored 0 reads back like a property that is
    // not there.
    if (section)
        SetProp(hWnd, section, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)));
}

void ODRegisterWndClass(const char* name, UINT style)
{
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc {};
    // A class already registered under this name is left as it is, even if its style differs.
    if (GetClassInfo(instance, name, &wc))
        return;
    wc.style = style;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // A window class takes a system colour as its index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    if (!RegisterClass(&wc)) {
        theLog.Printf("【ODRegisterWndClass】the window class %s could not be registered", name);
        AfxThrowResourceException();
    }
}

LOGFONT ODDefaultLogFont(LONG height)
{
    LOGFONT lf {};
    // A negative height asks for the character height, without the internal leading.
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 2;
    std::strcpy(lf.lfFaceName, "宋体");
    return lf;
}

int ODGetInt(const char* section, const char* key, int current)
{
    return static_cast<int>(ODGetColor(section, key, static_cast<COLORREF>(current)));
}

void ODReadText(const char* section, const char* key, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    char current[512];
    // The buffer is both the default and the destination, so its text is copied aside before the
    // read can overwrite it. A default longer than 511 characters is cut.
    ODCopyText(current, sizeof current, buffer);
    ODGetString(section, key, current, buffer, size);
}

void ODCopyText(char* buffer, size_t size, const char* text)
{
    if (!buffer || size == 0)
        return;
    // Leaves room for the terminator: a size of 4 turns "abcdef" into "abc". A null text gives an
    // empty string, and source and buffer must not overlap because of memcpy.
    const size_t n = text ? strnlen(text, size - 1) : 0;
    std::memcpy(buffer, text ? text : "", n);
    buffer[n] = 0;
}
