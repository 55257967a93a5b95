// The message-box helpers every message, question and notice of the platform layer and the
// table goes through. The boxes themselves belong to the skinned window kit, which installs
// them here at start-up; until it does (and in tests without a recorder) the text goes to the
// log and standard error, and a question is answered No.
#pragma once

#include "host/base/types.h"
#include "host/user/msgbox.h"

#include <functional>
#include <string>
#include <vector>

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
