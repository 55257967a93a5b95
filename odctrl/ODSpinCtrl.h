// The library's up-down control: the system's arrows covered by two owner-draw buttons, with a
// copy of position, range and end state of its own that vets every step.
#pragma once

#include "host/user/commctrl.h"
#include "odctrl/ODButton.h"

// The end state after a step.
enum ODSpinEnd {
    ODSPIN_BETWEEN = 0,
    ODSPIN_AT_MAX = 1,
    ODSPIN_AT_MIN = 2,
    ODSPIN_MIN_IS_MAX = 3,
};

class CODSpinCtrl : public CSpinButtonCtrl {
    DECLARE_MESSAGE_MAP()
public:
    // The buttons' ids: the first lies in the top (or left) half, the second in the other.
    static constexpr UINT kFirstButtonId = 100;
    static constexpr UINT kSecondButtonId = 101;

    CODSpinCtrl();
    ~CODSpinCtrl() override;

    // Takes the control's range and position, starts vetting steps and makes the two buttons
    // when they are missing. FALSE without a window or when a button cannot be made.
    BOOL Initialize();

    BOOL IsActive() const { return m_bActive != 0; }
    BOOL IsChanging() const { return m_bChanging != 0; }
    int GetPosition() const { return m_nPos; }
    int GetMinimum() const { return m_nMin; }
    int GetMaximum() const { return m_nMax; }
    int GetEndState() const { return m_nEndState; }
    CODButton* GetButton(int index) { return index ? &m_btnSecond : &m_btnFirst; }

protected:
    afx_msg BOOL OnDeltaPos(NMHDR* hdr, LRESULT* result);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnButtonClicked();

    // The halves of the client area, the buttons moved into them.
    void LayoutButtons();

    CODButton m_btnFirst;
    CODButton m_btnSecond;
    BYTE m_bActive;
    BYTE m_bChanging;
    RECT m_rcPressed;
    int m_nPos;
    int m_nMin;
    int m_nMax;
    int m_nEndState;
};
