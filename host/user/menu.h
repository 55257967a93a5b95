// Menus: a window's system menu with separators and string items, opened by a left click on the
// HTSYSMENU zone or by Alt+Space, and drawn in the classic scheme. Choosing an item sends the
// window WM_SYSCOMMAND with the item's id; the default handling of the system commands it knows
// (move, minimise, restore, close) follows from there.
#pragma once

#include "host/base/types.h"
#include "host/user/window.h"

// AppendMenu flags.
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L

// System commands that open the system menu.
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100

// The window's system menu, made with the default items on first use. bRevert drops what was
// added and returns null.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);
// MF_STRING (optionally MF_GRAYED) and MF_SEPARATOR items; other kinds fail.
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
int GetMenuItemCount(HMENU hMenu);
// The id at a position; -1 for a separator or a position past the end.
UINT GetMenuItemID(HMENU hMenu, int nPos);
int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);

namespace host::user {

// Opens hWnd's system menu with its top-left corner at the screen point; the open menu closes
// first. FALSE when the window is gone or lacks WS_SYSMENU.
BOOL OpenSystemMenu(HWND hWnd, POINT ptScreen);
// The open menu's window, or null.
HWND GetOpenMenuWindow();
// Closes the open menu without choosing.
void CloseOpenMenu();
// Chooses the open menu's enabled item with this id as a click on it would; FALSE when no menu
// is open or it has no such item.
BOOL ChooseOpenMenuItem(UINT id);

} // namespace host::user
