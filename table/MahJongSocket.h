// The table's game connection: the platform socket with its unhandled frames and five of its
// events handed to the main frame through bound member callbacks.
#pragma once

#include "platform/ZKSocket.h"

class CMainFrame;

class CMahJongSocket : public CZKSocket {
public:
    typedef void (CMainFrame::*IntCallback)(int);
    typedef void (CMainFrame::*RecordCallback)(MsgHeader*);

    CMahJongSocket() = default;
    ~CMahJongSocket() override = default;

    void OnClose(int nErrorCode) override;
    BOOL OnMessage(MsgHeader* frame) override;
    void Disconnect(int nReserved) override;
    void OnPlayerOffline(MsgHeader* frame) override;
    void OnPlayerBack(MsgHeader* frame) override;
    void OnAutoPlayChanged(MsgHeader* frame) override;
    void OnPlayerQuit(MsgHeader* frame) override;
    // Besides the address query, the settings query once the frame takes the records.
    BOOL IsAnsweredAtOnce(const MsgHeader* frame) const override;

    CMainFrame* m_pTarget = nullptr;
    IntCallback m_onClose = nullptr;
    IntCallback m_onDisconnect = nullptr;
    RecordCallback m_onPlayerOffline = nullptr;
    RecordCallback m_onPlayerBack = nullptr;
    RecordCallback m_onAutoPlay = nullptr;
    RecordCallback m_onPlayerQuit = nullptr;
    int m_bBaseOffline = 0;
    int m_bBaseBack = 0;
    RecordCallback m_onMessage = nullptr;
};
