// The web browser control stand-in. A "file://" address of a page inside the program's folder
// (given in Windows form, with an optional "#anchor") shows that page in the help's small HTML
// subset (host/com/htmlpage.h) with its pictures, scrolled to the anchor; the wheel, the keys and
// a scroll bar scroll it; its links go to anchors, to other pages of the folder, or, for web
// addresses, to the user's browser. Any other address loads nothing: the stand-in shows its title
// and the address, the address as a link when it is a plain http or https address, and a click
// on that link opens it in the user's browser through ShellExecute (whose checks apply).
// "about:blank" shows nothing. All of it runs on the thread of the control's window.
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"

#include <string>

#define HOST_BROWSER_CLSID "{8856F961-340A-11D0-A96B-00C04FD705A2}"

namespace host {

// Registers the stand-in under the browser's class id (the registry holds it from the start;
// this puts it back after a test replaced it).
void RegisterBrowserControl();

// What the stand-in shows for an address.
struct BrowserPage {
    std::string strTitle; // the host name of a web address, else the address; empty for about:blank
    std::string strAddress; // shown under the title; empty for about:blank
    bool bLink = false; // the address opens in the user's browser when clicked
};
BrowserPage DescribeBrowserPage(const char* address);

// Where the stand-in in that window draws its link, in its client coordinates; empty without one.
RECT BrowserLinkRect(HWND hwndBrowser);

// The Linux path of a "file://" address of a file inside the program's folder, and the address's
// anchor (without '#'); false for any other address, for a file that is not there and for a
// path that leaves the folder.
bool LocalPageFile(const char* address, std::string* pPath, std::string* pAnchor);

// Tests: where the shown local page's anchor lies in the stand-in's client coordinates (the top
// of its line, scrolled: BROWSER_ANCHOR_GAP once it was scrolled to), and the scroll position;
// false and 0 without a local page or anchor.
enum { BROWSER_ANCHOR_GAP = 4 };
bool BrowserAnchorTop(HWND hwndBrowser, const char* anchor, int* pTop);
int BrowserScrollPos(HWND hwndBrowser);
// The link of the local page at a client point, as written; empty where there is none.
std::string BrowserLinkAt(HWND hwndBrowser, POINT pt);

// Tests: the page in the stand-in of that window asks to close its window (the WindowClosing
// event, sent to the host's sink). Returns the Cancel answer the host gave; false without a
// stand-in there.
bool RaiseBrowserWindowClosing(HWND hwndBrowser, bool isChildWindow, bool* cancelled);

} // namespace host
