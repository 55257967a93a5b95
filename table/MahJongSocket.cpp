/*
 * Routes the platform socket's events to the main frame. Its handlers look for both a target and a
 * bound callback; without them they fall back on the base class, or drop the event where there is
 * no fallback. Bind the target and callbacks before frames arrive.
 */
#include "table/MahJongSocket.h"

#include "table/GameMsg.h"
#include "table/MainFrame.h"

void CMahJongSocket::OnClose(int nErrorCode)
{
    // Taken and cleared before the base and the callback run, so the reason counts for this close
    // alone and a later close starts from 0.
    const int reason = m_nCloseReason;
    m_nCloseReason = 0;
    CZKSocket::OnClose(nErrorCode);
    if (m_pTarget && m_onClose)
        (m_pTarget->*m_onClose)(reason);
}

BOOL CMahJongSocket::OnMessage(MsgHeader* frame)
{
    if (CZKSocket::OnMessage(frame))
        return TRUE;
    if (m_pTarget && m_onMessage) {
        (m_pTarget->*m_onMessage)(frame);
        return TRUE;
    }
    return FALSE;
}

BOOL CMahJongSocket::IsAnsweredAtOnce(const MsgHeader* frame) const
{
    if (frame->id == GAMEMSG_QUERY_SETTINGS)
        return m_pTarget && m_onMessage;
    return CZKSocket::IsAnsweredAtOnce(frame);
}

void CMahJongSocket::Disconnect(int nReserved)
{
    if (m_pTarget && m_onDisconnect)
        (m_pTarget->*m_onDisconnect)(nReserved);
    else
        CZKSocket::Disconnect(nReserved);
}

void CMahJongSocket::OnPlayerOffline(MsgHeader* frame)
{
    if (!(m_pTarget && m_onPlayerOffline)) {
        CZKSocket::OnPlayerOffline(frame);
        return;
    }
    // The base handling is optional here and comes first, so the callback sees the state it
    // leaves.
    if (m_bBaseOffline)
        CZKSocket::OnPlayerOffline(frame);
    (m_pTarget->*m_onPlayerOffline)(frame);
}

void CMahJongSocket::OnPlayerBack(MsgHeader* frame)
{
    if (!(m_pTarget && m_onPlayerBack)) {
        CZKSocket::OnPlayerBack(frame);
        return;
    }
    if (m_bBaseBack)
        CZKSocket::OnPlayerBack(frame);
    (m_pTarget->*m_onPlayerBack)(frame);
}

void CMahJongSocket::OnAutoPlayChanged(MsgHeader* frame)
{
    if (m_pTarget && m_onAutoPlay)
        (m_pTarget->*m_onAutoPlay)(frame);
}

void CMahJongSocket::OnPlayerQuit(MsgHeader* frame)
{
    if (m_pTarget && m_onPlayerQuit)
        (m_pTarget->*m_onPlayerQuit)(frame);
}
