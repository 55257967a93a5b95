/*
 * Holds the state of one item use as a list of steps, an index to the current step and a count of
 * its picks. Load stores the server's steps and Begin puts the task on the first one. AddPick and
 * RemovePick then edit the current step, Advance closes it, and PackRequest encodes the result. An
 * index of -1 means that no selection runs.
 */
#include "windows/ItemUseTask.h"

#include <cstring>

void CItemUseTask::Load(const ItemUseStepsRecord& reply)
{
    // Marks picks made under the previous load as void. Begin does not change the generation.
    ++m_nGeneration;
    m_nItem = reply.nItemId;
    m_llValue = reply.llValue;
    m_nSteps = reply.nSteps;
    std::memcpy(m_aSteps, reply.aSteps, sizeof m_aSteps);
    // Steps past the reply's count have no kind, so the task ends there.
    for (int i = m_nSteps; i < ITEM_STEP_SLOTS; ++i)
        m_aSteps[i] = ItemUseStep { 0, 0, { -1, -1, -1, -1, -1 } };
    m_nPromptFlag = reply.nWindowKind;
    std::memset(m_aszPrompt, 0, sizeof m_aszPrompt);
    if (reply.nWindowKind == 0)
        std::memcpy(m_aszPrompt, reply.aszPrompt, sizeof m_aszPrompt);
}

void CItemUseTask::Begin()
{
    for (int i = 0; i < m_nSteps && i < ITEM_STEP_SLOTS; ++i)
        for (int& pick : m_aSteps[i].anPick)
            pick = -1;
    m_nCurrent = 0;
    m_nPicks = 0;
    m_nPromptFlag = 0;
}

// The item, value, step list and prompts survive a cancel; Reset clears those too.
void CItemUseTask::Cancel()
{
    ++m_nGeneration;
    for (ItemUseStep& step : m_aSteps)
        for (int& pick : step.anPick)
            pick = -1;
    m_nCurrent = -1;
    m_nPicks = -1;
}

void CItemUseTask::Reset()
{
    Cancel();
    m_nItem = 0;
    m_llValue = 0;
    m_nSteps = 0;
    std::memset(m_aszPrompt, 0, sizeof m_aszPrompt);
    m_nResult = 1;
    m_nPromptFlag = 0;
}

BOOL CItemUseTask::AddPick(int nValue)
{
    // The limit is the number of slots, not the step's required count, so more picks than required
    // are accepted.
    if (!HasCurrent() || m_nPicks < 0 || m_nPicks >= ITEM_STEP_SLOTS)
        return FALSE;
    m_aSteps[m_nCurrent].anPick[m_nPicks++] = nValue;
    return TRUE;
}

BOOL CItemUseTask::RemovePick(int nValue)
{
    if (!HasCurrent() || m_nPicks <= 0)
        return FALSE;
    int* picks = m_aSteps[m_nCurrent].anPick;
    for (int i = 0; i < m_nPicks && i < ITEM_STEP_SLOTS; ++i) {
        if (picks[i] != nValue)
            continue;
        // Closes the gap, so the picks always fill the first m_nPicks slots: removing 7 from 4, 7,
        // 9 leaves 4, 9, -1 and a count of 2. Of equal values only the first goes.
        for (int j = i; j + 1 < ITEM_STEP_SLOTS; ++j)
            picks[j] = picks[j + 1];
        picks[ITEM_STEP_SLOTS - 1] = -1;
        --m_nPicks;
        return TRUE;
    }
    return FALSE;
}

BOOL CItemUseTask::IsPicked(int nValue) const
{
    if (!HasCurrent())
        return FALSE;
    for (int i = 0; i < m_nPicks && i < ITEM_STEP_SLOTS; ++i)
        if (m_aSteps[m_nCurrent].anPick[i] == nValue)
            return TRUE;
    return FALSE;
}

BOOL CItemUseTask::Advance()
{
    if (!HasCurrent() || m_nPicks < m_aSteps[m_nCurrent].nCount)
        return FALSE;
    if (m_nSteps == 1 && m_nResult == 0)
        return FALSE;
    // The count becomes the picks actually made, so a step that asked for 2 and got 3 is sent with
    // 3.
    m_aSteps[m_nCurrent].nCount = m_nPicks;
    ++m_nCurrent;
    m_nPicks = 0;
    return TRUE;
}

// Also TRUE for a cancelled task, since without a current step the kind is 0.
BOOL CItemUseTask::IsEnded() const { return m_nCurrent >= ITEM_STEP_SLOTS || GetCurrentKind() <= 0; }

BOOL CItemUseTask::IsSelecting() const
{
    if (!HasCurrent() || m_nPicks < 0)
        return FALSE;
    const int kind = GetCurrentKind();
    // A step of kind 6 is therefore neither selecting nor ended.
    return (kind >= 1 && kind <= 5) || kind == 7;
}

int CItemUseTask::GetCurrentKind() const { return HasCurrent() ? m_aSteps[m_nCurrent].nKind : 0; }

int CItemUseTask::GetRequired() const { return HasCurrent() ? m_aSteps[m_nCurrent].nCount : 0; }

LPCSTR CItemUseTask::GetPrompt() const { return HasCurrent() ? m_aszPrompt[m_nCurrent] : ""; }

// Overwrites the current step's required count with the picks made, so GetRequired returns that
// number afterwards.
CGameFrame CItemUseTask::PackRequest(int nSeatByte, const char* pszName, const char* pszSecondName)
{
    if (HasCurrent() && m_nPicks >= 0)
        m_aSteps[m_nCurrent].nCount = m_nPicks;
    return EncodeItemUseRequest(m_nItem, m_llValue, nSeatByte, pszName, pszSecondName, m_nCurrent, m_aSteps, m_nSteps);
}
