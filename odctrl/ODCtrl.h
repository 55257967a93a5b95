// The owner-draw library's public interface: starting, stopping and reloading the skin, the skin
// value getters, the theme message, the window properties, and the slots through which each
// control class's skin loader runs at every reload.
#pragma once

#include "host/gdi/dc.h"
#include "host/gdi/font.h"
#include "host/user/input.h"

class CODImage;

// mode 1: path names the skin INI, whose [Resource] "ResFile" names the resource library;
// mode 0: path names a resource package holding "ZKTheme.ini" and the pictures.
BOOL ODInitialize(const char* path, int mode);
BOOL ODUninitialize();
BOOL ODReloadTheme();

// "#r#g#b" gives RGB(r, g, b), parts cut to their low byte; another value is a decimal number.
COLORREF ODGetColor(const char* section, const char* key, COLORREF def);
// Tests: called with every colour lookup's section and key before it runs; null stops it.
void ODSetColorLookupObserver(void (*observer)(const char* section, const char* key));
int ODGetString(const char* section, const char* key, const char* def, char* buffer, int size);
// "(x,y)"; FALSE and the point untouched when the key is missing or empty.
BOOL ODGetPoint(const char* section, const char* key, POINT* out);
// "kind,id,key,across,states,frames,delay": kind 0 a strip picture of the skin, 1 a GIF file.
void ODLoadImageSpec(const char* spec, CODImage* image);
HCURSOR ODLoadCursor(int number);
// The caller owns and deletes the bitmap.
HBITMAP ODLoadBitmap(int number, const char* type);

// Splits a copy of text at every separator into the maxFields buffers that follow (512 bytes each;
// a longer field is cut to 511); returns the number of fields found, which may exceed maxFields.
int SplitString(char separator, const char* text, int maxFields, ...);

// The registered "ChangeThemeMsg": every library window reloads its skin values when it arrives.
UINT ODGetThemeMessage();

// Registers a window class of the default window procedure with the arrow cursor and the
// button-face brush, once per process (nothing when a class of that name exists); a failed
// registration throws the class library's resource exception.
void ODRegisterWndClass(const char* name, UINT style);

// The loaders' forms: an integer read through the colour reader, and a text read with the
// buffer's own text as its default (the buffer is at most 512 bytes).
int ODGetInt(const char* section, const char* key, int current);
void ODReadText(const char* section, const char* key, char* buffer, int size);
// A copy cut to the buffer, always terminated.
void ODCopyText(char* buffer, size_t size, const char* text);

// The library's default font: "宋体" of that (negative, em) height, weight 400, GB2312.
LOGFONT ODDefaultLogFont(LONG height);

// Every library window carries "ODCtrl" and a property named after its skin section.
constexpr UINT ODPROP_CTRL = 0x1000;
constexpr UINT ODPROP_EDIT = 0x1001;
constexpr UINT ODPROP_BUTTON = 0x1005;
constexpr UINT ODPROP_LISTBOX = 0x1006;
constexpr UINT ODPROP_NCMGRWND = 0x1007;
constexpr UINT ODPROP_TOOLTIP = 0x1008;
constexpr UINT ODPROP_LISTCTRL = 0x1009;
constexpr UINT ODPROP_COMBOBOX = 0x100A;
constexpr UINT ODPROP_HEADERCTRL = 0x100C;
constexpr UINT ODPROP_SBCONTAINER = 0x100D;
constexpr UINT ODPROP_SCROLLBAREX = 0x100E;
constexpr UINT ODPROP_THEMEWND = 0x1000;
// Sets "ODCtrl" and the named property.
void ODSetWindowProps(HWND hWnd, const char* section, UINT value);
// The handler of steps that have nothing to do.
inline void EmptyHandler() { }

// The skin loaders, run by every reload in this order; each slot starts with its class's loader.
enum ODThemeSlot {
    ODSLOT_EDIT = 1, // "ODEdit", CODEdit
    ODSLOT_PROGRESS, // "ODProgress", CODProgress
    ODSLOT_STATIC, // "ODStatic", CODStatic
    ODSLOT_DIALOG, // "ODDialog", CODDialog
    ODSLOT_MSGDLG, // "ODMsgDlg", CODMsgDlg
    ODSLOT_WAITDLG, // "ODWaitDlg", CODWaitDlg
    ODSLOT_MENU, // "ODMenu", CODMenu
    ODSLOT_NCMGRWND, // "ODNcMgrWnd", CODNcMgrWnd
    ODSLOT_BUTTON, // "ODButton", CODButton
    ODSLOT_LISTBOX, // "ODListBox", CODListBox
    ODSLOT_TOOLTIP, // "ODToolTip", CODTooltip
    ODSLOT_LISTCTRL, // "ODListCtrl", CODListCtrl
    ODSLOT_COMBOBOX, // "ODComboBox", CODComboBox
    ODSLOT_SBCONTAINER, // "SBContainer", CSBContainerWnd
    ODSLOT_HEADERCTRL, // "ODHeaderCtrl", CODHeaderCtrl
    ODSLOT_TABCTRL, // "ODTabCtrl", CODTabCtrl
    ODSLOT_SCROLLBAREX, // "ScrollBarEx", CODScrollBarCtrl
    ODSLOT_COMBOLIST, // "ODComboBox" again, CODComboList's own copy
    ODSLOT_COUNT = ODSLOT_COMBOLIST
};
typedef void (*ODThemeLoader)();
// Fills a slot (1 to ODSLOT_COUNT) and returns what it held; null empties it.
ODThemeLoader ODSetThemeLoader(int slot, ODThemeLoader loader);
// The section a slot's loader reads.
const char* ODThemeSlotSection(int slot);

