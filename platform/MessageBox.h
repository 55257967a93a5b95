// The message-box helpers every message, question and notice of the platform layer and the
// table goes through. The boxes themselves belong to the skinned window kit, which installs
// them here at start-up; until it does (and in tests without a recorder) the text goes to the
// log and standard error, and a question is answered No.
#pragma once

#include "host/base/types.h"

#include <functional>
#include <string>
#include <vector>

// Box results (the same definitions as the dialog manager's).
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

#ifndef MB_OK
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
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#endif

#ifndef WM_CANCELMODE
#define WM_CANCELMODE 0x001F
#endif

// What the skinned window kit installs. The box by text gets stringId 0; the box by string id
// gets the loaded text as well. Both run modally and return the pressed button's id.
struct MessageBoxHooks {
    int (*pfnMessageBox)(LPCSTR text, UINT stringId, UINT type, int timeout);
    int (*pfnQuestionBox)(LPCSTR text, int type, int countdown, char** answerText);
};
// Null goes back to the fallback.
void SetMessageBoxHooks(const MessageBoxHooks* hooks);

// Close open menus of the main window first, then the box.
int ShowMessageBox(LPCSTR text, UINT type, int timeout);
int ShowMessageBoxId(UINT stringId, UINT type, int timeout);
// The box alone; timeout is a countdown in seconds (0: none).
int DoMessageBox(LPCSTR text, UINT type, int timeout);
int DoMessageBoxId(UINT stringId, UINT type, int timeout);
// Closes open menus, then the question; *answerText (when given) receives a runtime-heap block
// with the box's answer texts, or null.
int DoQuestionBox(LPCSTR text, int type, int countdown, char** answerText);

// WM_CANCELMODE to every child window of the main window.
void CancelMainWindowModes();
BOOL IsMainWindowVisible();

// The test seam: while one exists it is the box, records every box and answers through
// answer (default: No to a question, Cancel where there is no No, else OK). Answer functions
// run where the box would run its modal loop, so they may pump messages. One at a time.
class CMessageBoxRecorder {
public:
    struct Box {
        std::string text;
        UINT nStringId;
        UINT nType;
        int nTimeout;
        bool bQuestionBox; // DoQuestionBox
    };
    CMessageBoxRecorder();
    ~CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    std::function<int(const Box&)> answer;
    std::vector<Box> boxes;
    // Also how many menus were closed first (ShowMessageBox and DoQuestionBox).
    int nCancelModes = 0;
};

// The fallback's answer for a box type.
int DefaultBoxAnswer(UINT type);
