// The game the table tests play: every tile set, two stacks a grab, three passes, the banker
// skipping three.
#pragma once

#include "rules/MahJongObj.h"

inline MahJongInitParam TestGameParam(int players = 4, IMsgSender* sender = nullptr)
{
    MahJongInitParam param {};
    param.nPlayerCount = players;
    param.nTileSets = 0x1F;
    param.nStacksPerGrab = 2;
    param.nGrabPasses = 3;
    param.nBankerSkip = 3;
    param.pMsgSender = sender;
    return param;
}
