/*
 * Routes message and question boxes to one of three places: a registered recorder, the installed
 * hooks, or a fallback that writes the text out and answers by itself. Box and DoQuestionBox try
 * them in that order, and even with hooks installed AnsweredUnseen may settle the answer before a
 * box opens. The Show functions and DoQuestionBox cancel the main window's open modes first, while
 * the DoMessageBox functions go straight to Box. A string id is turned into text before the choice
 * is made.
 */
#include "platform/MessageBox.h"

#include "host/sys/module.h"
#include "host/user/afxwin.h"
#include "host/user/msgbox.h"
#include "host/user/window.h"
#include "platform/LogFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only the pointer is kept, so the installed struct must stay alive as long as it is set here.
std::atomic<const MessageBoxHooks*> s_pHooks { nullptr };
CMessageBoxRecorder* s_pRecorder = nullptr;

// The text of a resource string; empty (with a log line) when the library has none.
std::string LoadText(UINT id)
{
    // A longer string is cut to 1023 characters, leaving room for the terminator, which n does not
    // count.
    char buf[1024];
    int n = LoadString(AfxGetResourceHandle(), id, buf, sizeof buf);
    if (n <= 0) {
        theLog.Printf("【DoMessageBoxId】string %u is missing", id);
        return std::string();
    }
    return std::string(buf, static_cast<size_t>(n));
}

int Fallback(LPCSTR text, UINT type)
{
    host::WriteBoxOut(host::MessageBoxCaption().c_str(), text);
    return DefaultBoxAnswer(type);
}

bool AnsweredUnseen(LPCSTR text, UINT type, int timeout, int* answer)
{
    return host::AnsweredUnseen(host::MessageBoxCaption().c_str(), text, type, timeout, answer);
}

int Box(LPCSTR text, UINT id, UINT type, int timeout)
{
    if (s_pRecorder) {
        // The answer function gets this local copy, not the stored element: it may open another
        // box, whose push_back can move the vector's contents.
        CMessageBoxRecorder::Box b { text ? text : "", id, type, timeout, false };
        s_pRecorder->boxes.push_back(b);
        return s_pRecorder->answer ? s_pRecorder->answer(b) : DefaultBoxAnswer(type);
    }
    const MessageBoxHooks* hooks = s_pHooks.load();
    if (!hooks || !hooks->pfnMessageBox)
        return Fallback(text, type);
    int answer = 0;
    if (AnsweredUnseen(text, type, timeout, &answer))
        return answer;
    return hooks->pfnMessageBox(text, id, type, timeout);
}

BOOL CALLBACK CancelChild(HWND hWnd, LPARAM)
{
    // Posted, not sent: a child acts on it when the message is taken from the queue, not before
    // this returns. TRUE keeps the enumeration going.
    PostMessage(hWnd, WM_CANCELMODE, 0, 0);
    return TRUE;
}

} // namespace

int DefaultBoxAnswer(UINT type)
{
    // The mask drops the icon and default-button bits: MB_YESNO | MB_ICONQUESTION is 0x24, masked
    // 0x04, so the answer is IDNO.
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

void SetMessageBoxHooks(const MessageBoxHooks* hooks) { s_pHooks.store(hooks); }

void CancelMainWindowModes()
{
    if (s_pRecorder)
        ++s_pRecorder->nCancelModes;
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && IsWindow(main->m_hWnd))
        EnumChildWindows(main->m_hWnd, CancelChild, 0);
}

BOOL IsMainWindowVisible()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && (GetWindowLong(main->m_hWnd, GWL_STYLE) & WS_VISIBLE) ? TRUE : FALSE;
}

int ShowMessageBox(LPCSTR text, UINT type, int timeout)
{
    CancelMainWindowModes();
    return DoMessageBox(text, type, timeout);
}

int ShowMessageBoxId(UINT stringId, UINT type, int timeout)
{
    CancelMainWindowModes();
    return DoMessageBoxId(stringId, type, timeout);
}

int DoMessageBox(LPCSTR text, UINT type, int timeout) { return Box(text, 0, type, timeout); }

int DoMessageBoxId(UINT stringId, UINT type, int timeout)
{
    std::string text = LoadText(stringId);
    return Box(text.c_str(), stringId, type, timeout);
}

int DoQuestionBox(LPCSTR text, int type, int countdown, char** answerText)
{
    CancelMainWindowModes();
    if (answerText)
        *answerText = nullptr;
    if (s_pRecorder) {
        CMessageBoxRecorder::Box b { text ? text : "", 0, static_cast<UINT>(type), countdown, true };
        s_pRecorder->boxes.push_back(b);
        return s_pRecorder->answer ? s_pRecorder->answer(b) : IDNO;
    }
    const MessageBoxHooks* hooks = s_pHooks.load();
    if (!hooks || !hooks->pfnQuestionBox) {
        Fallback(text, MB_YESNO);
        return IDNO;
    }
    int answer = 0;
    // The top bit of type is masked off for this check alone; the hook below gets type unchanged.
    if (AnsweredUnseen(text, static_cast<UINT>(type) & 0x7FFFFFFF, countdown, &answer))
        return answer;
    return hooks->pfnQuestionBox(text, type, countdown, answerText);
}

CMessageBoxRecorder::CMessageBoxRecorder() { s_pRecorder = this; }

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    // A recorder that a later one has replaced must not unregister its successor.
    if (s_pRecorder == this)
        s_pRecorder = nullptr;
}
