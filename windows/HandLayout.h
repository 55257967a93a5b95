// The winning hand as the result and score windows lay it out: a special shape in one row, or
// the groups side by side with the concealed ones sorted, a kong's fourth tile raised over its
// middle tile. Evaluations come from the server, so counts are cut to their rooms and codes
// that name no tile are left out.
#pragma once

#include "host/base/geometry.h"
#include "rules/MahJongRecords.h"

// Ascending by the first tile's type * 16 + rank: a selection sort of whole records, each pass
// taking the first of equal keys (its swap can still move an equal key behind its twin).
void SortMelds(MeldInfo* pMelds, int nCount);

struct HandTilePlace {
    int nCode;
    int x;
    int y;
    int nRow; // tile picture row
};

enum {
    HAND_LAYOUT_GAP = 4, // after each group
    HAND_LAYOUT_ROW = 19,
    HAND_LAYOUT_ROW_CONCEALED_KONG = 9,
    HAND_SHAPE_TILES = 14,
};

// groupCount within 0 to 6, meldCount within 0 to groupCount, flowerCount within 0 to 8; TRUE
// when something was cut.
BOOL ClampEvalCounts(EvalResult* pEval);
// A code of a real tile: a kind that exists and a copy.
BOOL IsPlaceableCode(int nCode);

// The hand's tiles from pt (at most nMax places), the step being a tile's width; the number
// placed. *pCut (when given) becomes TRUE when counts were cut or tiles did not fit.
int LayOutHand(const EvalResult& eval, POINT pt, int nStep, int nLift, HandTilePlace* pOut, int nMax, BOOL* pCut);
