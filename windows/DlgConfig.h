// The settings dialog: the voice pack (from the sound sets present), whose voices to listen to,
// and the item tips and effects, over a copy of the user settings that the table window applies
// and stores after OK.
#pragma once

#include "odctrl/ODComboBox.h"
#include "skin/CoolButton.h"
#include "skin/SkinDialog.h"
#include "table/UserSettings.h"

#define IDD_CONFIG 132
#define IDC_CONFIG_VOICEPACK 1021
#define IDC_CONFIG_LISTEN 1022
#define IDC_CONFIG_ITEMTIP 1027
#define IDC_CONFIG_FLASH 1028

// The sound sets a settings dialog looks for: ".\Sound\Sound00.ini" to "Sound31.ini".
constexpr int kVoicePacks = 32;
// The longest pack name kept, in bytes; a longer one is cut before a character it would split.
constexpr int kVoicePackNameMax = 30;

class CDlgConfig : public CSkinDialog {
public:
    CDlgConfig(UserSettings* pSettings, CWnd* pParent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    int m_nListenChoice = 0;
    int m_nItemTip = 0;
    int m_nFlash = 1;
    CODComboBox m_cmbVoicePack;
    CCoolButton m_btnOK;
    CCoolButton m_btnCancel;
    UserSettings* m_pSettings;
};

// The name in a pack's "[config]" "name", cut to kVoicePackNameMax; empty when there is none.
CString ReadVoicePackName(int nPack);
