/*
 * Shows a purchase notice as a modal dialog and reports the user's consent. RunCharge passes the
 * record to DoModalWithInfo, which checks it and opens the dialog; OnInitDialog then fills in the
 * texts and OnOK sends the confirmation. A notice that is malformed or that nobody can see ends as
 * IDCANCEL, and nothing is sent.
 */
#include "windows/DlgCharge.h"

#include "host/display/desktop.h"
#include "platform/LogFile.h"
#include "platform/SafeFormat.h"
#include "table/GameMsg.h"
#include "table/GameRecord.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "windows/GameWindowSet.h"

namespace {

// The game configuration's value the first text shows (frame offset 168).
constexpr int kFeeOffset = 160;

} // namespace

// Reads two ints at 0 and 4 and four words at 8 to 14, 16 bytes in all. Everything goes into a
// local first, so *pOut is untouched on failure.
BOOL DecodeChargeOffer(const MsgHeader* pRecord, ChargeOffer* pOut)
{
    const CGameRecord rec(pRecord);
    ChargeOffer offer;
    if (!pOut || !pRecord || rec.GetFrameSize() < kChargeFrameSize || !rec.ReadInt(0, &offer.nA)
        || !rec.ReadInt(4, &offer.nB) || !rec.ReadWord(8, &offer.wC) || !rec.ReadWord(10, &offer.wD)
        || !rec.ReadWord(12, &offer.wE) || !rec.ReadWord(14, &offer.wShortForm))
        return FALSE;
    *pOut = offer;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgCharge, CSkinDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgCharge::CDlgCharge(CWnd* pParent)
    : CSkinDialog(IDD_CHARGE, pParent)
{
    SetSkinName("Charge");
}

INT_PTR CDlgCharge::DoModalWithInfo(const MsgHeader* pRecord)
{
    ChargeOffer offer;
    if (!DecodeChargeOffer(pRecord, &offer)) {
        theLog.Printf("【CDlgCharge::DoModalWithInfo】a purchase notice of %u bytes: dropped",
            static_cast<unsigned>(CGameRecord(pRecord).GetFrameSize()));
        return IDCANCEL;
    }
    // Nobody can confirm a purchase on a display no person sees.
    if (!host::display::DisplaySeen()) {
        theLog.Printf("【CDlgCharge::DoModalWithInfo】no one sees the purchase notice: it is not confirmed");
        return IDCANCEL;
    }
    // Only the pointer is kept, so the record must stay valid until DoModal returns.
    m_pRecord = pRecord;
    return DoModal();
}

BOOL CDlgCharge::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_btnOK.AttachSkin(this, IDOK, m_szSkinSection, "IDOK", 0, 0, TRUE);
    SendMessage(DM_SETDEFID, IDOK);
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDOK)), TRUE);

    ChargeOffer offer;
    // The result needs no test: DoModalWithInfo has already decoded this same record successfully.
    DecodeChargeOffer(m_pRecord, &offer);
    CMainFrame* frame = GetMahJongApp()->GetMainFrame();
    CMahjongClientObj* game = frame ? frame->GetMahJongObj() : nullptr;
    const int fee = game ? game->ConfigInt(kFeeOffset) : 0;
    const BOOL shortForm = offer.wShortForm != 0;
    SetDlgItemText(IDC_CHARGE_FEE, FormatStringId(IDS_CHARGE_FEE, "d", fee));
    // With wC 500, wD 800 and wE 200 the short form shows 300 and the long one 600. The words
    // widen to int before the subtraction, so a larger wE gives a negative number, not a wrapped
    // one.
    SetDlgItemText(
        IDC_CHARGE_NEEDED, FormatStringId(IDS_CHARGE_NEEDED, "d", (shortForm ? offer.wC : offer.wD) - offer.wE));
    SetDlgItemText(IDC_CHARGE_PRICE, FormatStringId(IDS_CHARGE_PRICE, "d", shortForm ? offer.nA : offer.nB));
    SetDlgItemText(IDC_CHARGE_OFFER, FormatStringId(IDS_CHARGE_OFFER, "dd", static_cast<int>(offer.wC), offer.nA));

    // The link in the skin's text colour: the light dialog body would swallow a white one.
    m_link.m_crText = m_crCtlText;
    m_link.m_crLink = m_crCtlText;
    if (m_link.SubclassDlgItem(IDC_CHARGE_LINK, this))
        m_link.SetWindowText(LoadResourceText(IDS_CHARGE_LINK));
    m_SysButtons.ShowButton(SW_HIDE, 0);

    // The short form cuts the dialog's height and leaves its position and stacking order alone.
    if (shortForm) {
        RECT inner;
        GetClientArea(&inner);
        SetWindowPos(nullptr, 0, 0, inner.right, kChargeShortHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    // The focus is on OK already.
    return FALSE;
}

// The only place that sends the confirmation, a bare header without a body. The dialog closes
// without waiting for an answer, and also when there is no frame to send through.
void CDlgCharge::OnOK()
{
    if (CMainFrame* frame = GetMahJongApp()->GetMainFrame()) {
        MsgHeader confirm { GAMEMSG_CHARGE_CONFIRM, 0, 0 };
        static_cast<IMsgSender*>(frame)->SendMsg(&confirm, 0);
    }
    EndDialog(IDOK);
}

void CDlgCharge::OnDestroy() { CSkinDialog::OnDestroy(); }

int CGameWindowSet::RunCharge(CMainFrame*, const MsgHeader* pRecord)
{
    CDlgCharge dlg(nullptr);
    return static_cast<int>(dlg.DoModalWithInfo(pRecord));
}
