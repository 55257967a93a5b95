// The library's wait dialog and message dialog, skinned dialogs whose templates come from the
// skin's resource library: the first animates a progress bar on a timer, the second counts down
// in its caption and closes itself at zero.
#pragma once

#include "host/user/msgbox.h"
#include "odctrl/ODDialog.h"
#include "odctrl/ODProgress.h"

// The texts of both dialogs stand on the skinned client background.
HBRUSH ODTransparentStatic(CDC* dc, UINT type);

class CODWaitDlg : public CODDialog {
    DECLARE_MESSAGE_MAP()
public:
    struct ThemeValues {
        int nImageId, nTextId, nDialogId, nBtnId, nProgressId;
        char szImage[128];
        int nMode;
    };
    static ThemeValues& Theme();
    static void LoadTheme();
    static constexpr UINT kTimer = 1000;

    explicit CODWaitDlg(const CString& text = CString(), CWnd* parent = nullptr);

    // 0 runs up and starts again, 1 runs down and starts again, anything else back and forth.
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }
    void SetInterval(UINT ms) { m_nInterval = ms; }
    CODProgress& GetProgress() { return m_progress; }

    BOOL OnInitDialog() override;
    void DrawClient(CDC* dc) override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);

    CODProgress m_progress;
    int m_nMode;
    CString m_strText;
    UINT m_nInterval;
    CODImage m_imgWait;
    RECT m_rcImage;
};

class CODMsgDlg : public CODDialog {
    DECLARE_MESSAGE_MAP()
public:
    enum { kIconWarning, kIconInformation, kIconQuestion, kIconStop, kIcons };
    // The button sets' texts follow the icons' in the skin's order.
    enum { kAbortRetryIgnore = kIcons, kOkCancel, kRetryCancel, kYesNo, kYesNoCancel, kOk, kTexts };
    struct ThemeValues {
        int nImageId, nTextId, nDialogId;
        int anBtnId[4];
        // Picture specs of the four icons, then the button captions of the six button sets
        // ("是,否,取消"), in the order of their keys.
        char szText[kTexts][128];
    };
    static ThemeValues& Theme();
    static void LoadTheme();
    static constexpr UINT kTimer = 1001;

    // type: MB_ buttons and icon; countdown: seconds before the dialog ends with -1, 0 for none.
    CODMsgDlg(
        const CString& text, const CString& caption, UINT type = MB_OK, int countdown = 0, CWnd* parent = nullptr);

    int GetCountdown() const { return m_nCountdown; }
    BOOL OnInitDialog() override;
    void DrawClient(CDC* dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);

    CString m_strCaption;
    int m_nCountdown;
    CString m_strText;
    UINT m_nType;
    // The answer each of the four buttons gives, 0 for a hidden one.
    int m_anResult[4];
    CODImage m_imgIcon;
    RECT m_rcIcon;
};
