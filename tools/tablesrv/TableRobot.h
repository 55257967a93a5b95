// The robots' reasoning over the table's game object: the judge decides wins and ready hands,
// and a distance of the concealed tiles from a complete hand, with what the judge's acceptance
// asks of every win (an exposed meld, the three numbered suits, a pung or a dragon, a terminal or
// an honour), weighs the discards and the claims.
#pragma once

#include "rules/MahJongObj.h"
#include "rules/MahJongRecords.h"

#include <vector>

namespace tavktest {

class TableRobot {
public:
    explicit TableRobot(CMahJongObj& obj)
        : m_obj(obj)
    {
    }

    // The judge on the seat's hand, with the tile of code added when it is another seat's (a
    // discard, or a kong's tile being robbed): 0 when it wins with the minimum fans, flowers not
    // counted; the evaluation and the win flags when asked for.
    int Judge(int seat, int source, int code, EvalResult* pEval = nullptr, int* pFlags = nullptr);
    // The winning kinds of the seat's 3n + 1 concealed tiles, with the minimum fans.
    std::vector<int> Waits(int seat, int discard);

    // The discard of a 3n + 2 hand; ready tells whether the judge finds the rest ready.
    int ChooseDiscard(int seat, bool* ready);
    // A claim on the last discard worth making: CLAIM_CHOW, CLAIM_PUNG or CLAIM_KONG with the
    // meld's codes (three, or four for a kong), else 0.
    int ChooseClaim(int seat, int claimed, bool mayChow, int codes[4]);
    // A kong of the own turn worth making: KONG_CONCEALED or KONG_ADDED's flag bits (1, 2) with
    // the kong's code and four codes, else -1.
    int ChooseOwnKong(int seat, int* code, int codes[4]);

    // The simple robot's claims: a pung of any pair (CLAIM_PUNG), any four of a kind or a pung's
    // fourth tile (KONG_FLAG_CONCEALED, KONG_FLAG_ADDED, else -1).
    int AnyPung(int seat, int claimed, int codes[4]);
    int AnyOwnKong(int seat, int* code, int codes[4]);

private:
    struct Shape;
    Shape Look(int seat) const;
    double Value(const Shape& s) const;
    double BestAfterDiscard(const Shape& s, int seat, int* discard, bool* ready);
    bool IsWild(int code) const;
    int LiveCount(int seat, int kindCode) const;

    CMahJongObj& m_obj;
};

} // namespace tavktest
