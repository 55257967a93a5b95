// The purchase notice: the server's offer (game message 577) shown in four texts and a link;
// OK confirms the purchase to the server (578), Cancel and Escape leave it.
#pragma once

#include "platform/MsgHeader.h"
#include "skin/CoolButton.h"
#include "skin/LinkStatic.h"
#include "skin/SkinDialog.h"

#define IDD_CHARGE 124
#define IDC_CHARGE_FEE 1015
#define IDC_CHARGE_NEEDED 1016
#define IDC_CHARGE_PRICE 1017
#define IDC_CHARGE_OFFER 1019
#define IDC_CHARGE_LINK 1020
#define IDS_CHARGE_FEE 13197
#define IDS_CHARGE_NEEDED 13198
#define IDS_CHARGE_PRICE 13199
#define IDS_CHARGE_OFFER 13200
#define IDS_CHARGE_LINK 13201

// The offer as the dialog reads it, from payload offset 0: two ints and four words.
struct ChargeOffer {
    int nA = 0;
    int nB = 0;
    WORD wC = 0;
    WORD wD = 0;
    WORD wE = 0;
    WORD wShortForm = 0;
};
// The whole frame must hold the 8-byte header and the 16 bytes of the offer.
constexpr size_t kChargeFrameSize = 24;
BOOL DecodeChargeOffer(const MsgHeader* pRecord, ChargeOffer* pOut);

// The height of the short form, in pixels.
constexpr int kChargeShortHeight = 110;

class CDlgCharge : public CSkinDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgCharge(CWnd* pParent);

    // The notice of the record, modally: IDOK once the purchase was confirmed. IDCANCEL, with a
    // log line and no dialog, for a record too short to hold the offer and where no person sees
    // the display.
    INT_PTR DoModalWithInfo(const MsgHeader* pRecord);

    BOOL OnInitDialog() override;
    void OnOK() override;

    CLinkStatic m_link;
    CCoolButton m_btnOK;
    const MsgHeader* m_pRecord = nullptr;

protected:
    afx_msg void OnDestroy();
};
