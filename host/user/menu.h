// Menus: a window's system menu with separators and string items, opened by a left click on the
// HTSYSMENU zone or by Alt+Space, and drawn in the classic scheme. Choosing an item sends the
// window WM_SYSCOMMAND with the item's id; the default handling of the system commands it knows
// (move, minimise, restore, close) follows from there. Menus of a module's menu resources, whose
// popups are tracked in a modal loop and drawn as the system menu is; their choice reaches the
// owner as WM_COMMAND.
#pragma once

#include "host/base/types.h"
#include "host/user/window.h"

// AppendMenu flags.
#define MF_STRING 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L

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
// The menu resource of the module (a bar of items and popups, each popup a menu of its own,
// destroyed with it); null, with a log line, when it is missing or malformed.
HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName);
// The popup at the position, or null.
HMENU GetSubMenu(HMENU hMenu, int nPos);
// MF_ENABLED, MF_GRAYED or MF_DISABLED for the item (MF_BYCOMMAND: the first of that id, popups
// searched too; MF_BYPOSITION): the item's previous MF_GRAYED | MF_DISABLED bits, or (UINT)-1
// when there is no such item.
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The item's MF_ flags, or (UINT)-1 when there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// Opens the popup with its top-left corner at the screen point (TPM_LEFTALIGN | TPM_LEFTBUTTON;
// kept on the desktop) and runs a modal loop until an item is chosen or the menu closes; a chosen
// item's id is posted to hWnd as WM_COMMAND. FALSE when the menu or the window is not there.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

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
