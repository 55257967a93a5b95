// The choices an item use asks for: the steps the server's item-use reply describes (pick a
// seat, own hand tiles or a tile kind), walked through one by one, and the item-use request
// (0xB094) that carries the picks back.
#pragma once

#include "table/GameMsgRecords.h"

class CItemUseTask {
public:
    CItemUseTask() { Reset(); }
    virtual ~CItemUseTask() = default;

    // The reply's item, value and steps; the prompts only for a reply without a window.
    void Load(const ItemUseStepsRecord& reply);
    // Every pick of the steps empty, at the first step.
    void Begin();
    // The picks emptied and no selection running.
    void Cancel();
    // Cancelled, and the item, value, steps and prompts forgotten; the result value back to 1.
    void Reset();

    // FALSE when the current step's slots are full or no selection runs.
    BOOL AddPick(int nValue);
    // The pick taken out, those after it moving forward; FALSE when it is not a pick.
    BOOL RemovePick(int nValue);
    BOOL IsPicked(int nValue) const;
    // On to the next step; refused while the current step lacks picks, and for a use of one
    // step whose result value is 0 (it ends only through its window's OK button).
    BOOL Advance();
    // Past the last step: the current step is beyond the slots or has no kind.
    BOOL IsEnded() const;
    // A selection runs at a step of a kind that picks (1 to 5 or 7).
    BOOL IsSelecting() const;
    // The current step's kind and picks required; 0 when no step is current.
    int GetCurrentKind() const;
    int GetRequired() const;
    // The current step's prompt, empty when it has none.
    LPCSTR GetPrompt() const;
    // The request: the current step takes the picks made, then the task's steps are packed.
    CGameFrame PackRequest(int nSeatByte, const char* pszName, const char* pszSecondName);
    // Changes at every load, cancel and reset: a pick made while a modal run pumped messages
    // is void when it changed meanwhile.
    unsigned GetGeneration() const { return m_nGeneration; }

    int m_nItem = 0;
    long long m_llValue = 0;
    int m_nSteps = 0;
    ItemUseStep m_aSteps[ITEM_STEP_SLOTS] = {};
    int m_nCurrent = -1;
    int m_nPicks = -1;
    int m_nPromptFlag = 0;
    char m_aszPrompt[ITEM_STEP_SLOTS][ITEM_PROMPT_WIDTH] = {};
    int m_nResult = 1;

private:
    BOOL HasCurrent() const { return m_nCurrent >= 0 && m_nCurrent < ITEM_STEP_SLOTS; }
    unsigned m_nGeneration = 0;
};
