// The handlers of the messages that move a hand forward: shuffle, bounces, deal, wild tile,
// action request, and every seat's flower, discard, draw, ready declaration, chow, pung and kong.
#include "table/MainFrame.h"

// Until each handler is built it only logs.
#define STAND_IN(fn)                                                                                                   \
    void CMainFrame::fn(MsgHeader* pRecord) { LogStandIn(#fn, pRecord); }
STAND_IN(OnShuffle)
STAND_IN(OnDeal)
STAND_IN(OnWildTile)
STAND_IN(OnActionRequest)
STAND_IN(OnFlower)
STAND_IN(OnDiscard)
STAND_IN(OnDrawTile)
STAND_IN(OnCall)
STAND_IN(OnChow)
STAND_IN(OnPung)
STAND_IN(OnKong)
#undef STAND_IN
