// The system's own message box: a dialog laid out from the text in code, needing no template
// and no resource library, for what must be shown before (or without) the skinned boxes.
#pragma once

#include "host/user/dialog.h"

#include <string>

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONMASK 0x000000F0L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L

// The system's sound for a box of that kind (MB_ICON* or 0): silent here; tests count the calls.
BOOL MessageBeep(UINT uType);

// Modal over the owner (or over nothing); returns the pressed button's id, 0 when the box
// cannot be made. Escape and the close box answer Cancel, or OK for a box with only OK.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// The class library's box: captioned with the application's name, owned by its main window.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

namespace host {

// The same boxes with a countdown of nSeconds (0: none), shown beside the buttons; running out
// answers the default button.
int MessageBoxCountdown(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, int nSeconds);
int AfxMessageBoxCountdown(LPCSTR lpszText, UINT nType, int nSeconds);
// The caption AfxMessageBox gives its boxes: the application's name.
std::string MessageBoxCaption();

// Every box of the program, whichever layer opens it, follows one rule where nobody can see the
// screen (host::display::DisplaySeen): its caption and text go to standard error and the log,
// and it ends by itself, as its countdown ends when it has one and the main window is up, else
// at once with its default button's answer (a start-up that failed then ends at once). True,
// with the answer, when the box ended at once; false when it is to run.
bool AnsweredUnseen(LPCSTR lpCaption, LPCSTR lpText, UINT uType, int nSeconds, int* pAnswer);
// The box's caption and text on standard error (UTF-8) and in the log.
void WriteBoxOut(LPCSTR lpCaption, LPCSTR lpText);

// Tests see every box once it is up and its modal loop runs (the hook may press a button);
// null removes the hook.
typedef void (*MessageBoxShownFn)(HWND box);
void SetMessageBoxShownHook(MessageBoxShownFn fn);

// How often MessageBeep was called in this run.
int MessageBeepCount();

} // namespace host
