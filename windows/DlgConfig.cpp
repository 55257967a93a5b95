/*
 * Edits a caller's user settings in a modal dialog. OnInitDialog fills the voice pack list from
 * the sound folder and copies the settings into members that DoDataExchange ties to the controls.
 * OnOK takes the same route back and writes into the caller's object, while Cancel leaves that
 * object as it was. Without a settings object the dialog still opens, but reads and stores
 * nothing.
 */
#include "windows/DlgConfig.h"

#include "host/sys/profile.h"
#include "platform/PlatformMsg.h"
#include "table/MahJongApp.h"
#include "windows/GameWindowSet.h"

#include <cstdio>

CString ReadVoicePackName(int nPack)
{
    // The number is padded to two digits, so pack 3 is read from Sound03.ini.
    char path[32];
    std::snprintf(path, sizeof path, ".\\Sound\\Sound%02d.ini", nPack);
    // Read whole, then cut on a character: the profile's own cut may split one.
    char name[256] = {};
    ::GetPrivateProfileString("config", "name", "", name, sizeof name, path);
    // The width includes the terminating zero, so 31 leaves 30 bytes of name.
    TerminateInWidth(name, kVoicePackNameMax + 1);
    return CString(name);
}

CDlgConfig::CDlgConfig(UserSettings* pSettings, CWnd* pParent)
    : CSkinDialog(IDD_CONFIG, pParent)
    , m_pSettings(pSettings)
{
    SetSkinName("Config");
}

void CDlgConfig::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    // The id names the first radio button of the group; the member receives the zero-based index
    // within it.
    DDX_Radio(pDX, IDC_CONFIG_LISTEN, m_nListenChoice);
    DDX_Check(pDX, IDC_CONFIG_ITEMTIP, m_nItemTip);
    DDX_Check(pDX, IDC_CONFIG_FLASH, m_nFlash);
}

BOOL CDlgConfig::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_btnOK.AttachSkin(this, IDOK, m_szSkinSection, "IDOK", 0, 0, TRUE);
    m_btnCancel.AttachSkin(this, IDCANCEL, m_szSkinSection, "IDCANCEL", 0, 0, TRUE);
    SendMessage(DM_SETDEFID, IDOK);
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDOK)), TRUE);
    m_SysButtons.ShowButton(SW_HIDE, 0);

    m_cmbVoicePack.ReplaceDlgItem(IDC_CONFIG_VOICEPACK, this);
    int selected = -1;
    for (int i = 0; i < kVoicePacks; ++i) {
        const CString name = ReadVoicePackName(i);
        if (name.IsEmpty() || !m_cmbVoicePack.m_hWnd)
            continue;
        const int index = m_cmbVoicePack.AddString(name);
        if (index < 0)
            continue;
        // Packs without a name are skipped, so list position and pack number can differ: with only
        // packs 0 and 3 present, the second entry carries 3. OnOK reads this number back.
        m_cmbVoicePack.SetItemData(index, static_cast<DWORD>(i));
        if (m_pSettings && i == m_pSettings->Language)
            selected = index;
    }
    if (selected >= 0)
        m_cmbVoicePack.SetCurSel(selected);

    if (m_pSettings) {
        // Any mode other than 1 selects the first button, so a stored 2 becomes 0 after OK.
        m_nListenChoice = m_pSettings->ListenMode == 1 ? 1 : 0;
        m_nItemTip = m_pSettings->ShowItemTip;
        m_nFlash = m_pSettings->ShowFlash;
    }
    UpdateData(FALSE);
    if (GetMahJongApp() && GetMahJongApp()->m_bWatcher && m_cmbVoicePack.m_hWnd)
        m_cmbVoicePack.EnableWindow(FALSE);
    // The focus is on OK already.
    return FALSE;
}

void CDlgConfig::OnOK()
{
    // A failed exchange keeps the dialog open and the settings untouched.
    if (!UpdateData(TRUE))
        return;
    if (m_pSettings) {
        const int sel = m_cmbVoicePack.m_hWnd ? m_cmbVoicePack.GetCurSel() : -1;
        // With nothing selected the stored pack number stays, for instance when its sound set is
        // no longer present.
        if (sel >= 0)
            m_pSettings->Language = static_cast<int>(m_cmbVoicePack.GetItemData(sel));
        m_pSettings->ListenMode = m_nListenChoice;
        m_pSettings->ShowItemTip = m_nItemTip;
        m_pSettings->ShowFlash = m_nFlash;
    }
    EndDialog(IDOK);
}

void CDlgConfig::OnCancel() { CSkinDialog::OnCancel(); }

int CGameWindowSet::RunSettingsDialog(CMainFrame*, UserSettings* pSettings)
{
    CDlgConfig dlg(pSettings, nullptr);
    return static_cast<int>(dlg.DoModal());
}
