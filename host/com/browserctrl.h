// The web browser control stand-in. It loads nothing: it shows the title and the address of the
// page it is sent to, the address as a link when it is a plain http or https address, and a
// click on that link opens it in the user's browser through ShellExecute (whose checks apply).
// Other addresses are shown as text; "about:blank" shows nothing. All of it runs on the thread
// of the control's window.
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

// Tests: the page in the stand-in of that window asks to close its window (the WindowClosing
// event, sent to the host's sink). Returns the Cancel answer the host gave; false without a
// stand-in there.
bool RaiseBrowserWindowClosing(HWND hwndBrowser, bool isChildWindow, bool* cancelled);

} // namespace host
