// What the standard controls share: the parent's colours, the look-through background, the
// notifications to the parent and the per-window record in the window's extra bytes.
#pragma once

#include "host/user/controls.h"

#include <string>
#include <vector>

namespace host::user::controls {

// The parent's brush for the control (WM_CTLCOLOR* with the DC prepared), or the default one.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg);
// Fills the client area with the brush; a null or hollow brush shows the parent's pixels under
// the control, as a control drawn on its parent's surface would.
void FillBackground(HWND hwnd, HDC dc, HBRUSH brush, const RECT& rc);
void Notify(HWND hwnd, UINT code);
HFONT FontOf(HWND hwnd); // the font given with WM_SETFONT, else the GUI font

// Record of a control, held in its first extra bytes.
template <class T> T* Record(HWND hwnd) { return reinterpret_cast<T*>(::GetWindowLong(hwnd, 0)); }

// A control's class: its record pointer in the extra bytes, the given cursor.
void RegisterControlClass(LPCSTR pszName, WNDPROC pfnProc, UINT style, LPCSTR pszCursor = IDC_ARROW);

// The strings of the list box and the combo box, each with its item data, and the item
// messages both answer alike; a bad index gives -1 (LB_ERR, CB_ERR).
struct StringItem {
    std::string text;
    DWORD_PTR data = 0;
};
LRESULT GetItemText(const std::vector<StringItem>& items, WPARAM index, LPARAM buffer);
LRESULT GetItemTextLength(const std::vector<StringItem>& items, WPARAM index);
LRESULT GetItemData(const std::vector<StringItem>& items, WPARAM index);
LRESULT SetItemData(std::vector<StringItem>& items, WPARAM index, LPARAM data);
// Inserts at the index (-1: at the end), or in case-blind order when sorted; the selection
// index follows its string. The index the string took.
LRESULT InsertItem(std::vector<StringItem>& items, int* sel, int at, const char* text, bool sorted);

void RegisterStatic();
void RegisterEdit();
void RegisterCombo();
void RegisterListBox();
void RegisterHeader();
void RegisterTab();
void RegisterUpDown();

} // namespace host::user::controls

namespace host::user::controls {

// Check boxes, radio buttons and group boxes: the button control hands them over here.
bool IsCheckKind(DWORD style);
void PaintCheckKind(HWND hwnd, HDC dc, LONG_PTR state, HFONT font);
// The automatic kinds change their check at a click: a box toggles, a radio button takes the
// check from the others of its group.
void AutoCheck(HWND hwnd);

} // namespace host::user::controls
