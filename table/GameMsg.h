// The game messages of the table protocol, both ways. A reply reuses its request's id with bit 31
// set; the server also sends some replies unasked and the client sends some itself. The platform
// ids that the table's dispatcher handles keep their names of platform/PlatformMsg.h.
#pragma once

#include "host/base/types.h"
#include "platform/MsgHeader.h"
#include "platform/PlatformMsg.h"

enum GameMsgId : DWORD {
    GAMEMSG_REQ_BASE_INFO = 0xB001,
    GAMEMSG_GAME_CONFIG = 0xB002,
    GAMEMSG_READY = 0xB003,
    GAMEMSG_FAN_TREE = 0xB004,
    GAMEMSG_SEAT_ORDER = 0xB005,
    GAMEMSG_SET_WIND = 0xB006,
    GAMEMSG_WATCHABLE = 0xB007,
    GAMEMSG_HAND_RESULT = 0xB008,
    GAMEMSG_GAME_STATE = 0xB009,
    GAMEMSG_MULTIPLIER = 0xB00A,
    GAMEMSG_AWARD = 0xB00B,
    GAMEMSG_SHUFFLE = 0xB010,
    GAMEMSG_BOUNCE = 0xB011,
    GAMEMSG_DEAL = 0xB012,
    GAMEMSG_WILD_TILE = 0xB013,
    GAMEMSG_ACTION_REQUEST = 0xB014,
    GAMEMSG_FLOWER = 0xB015,
    GAMEMSG_DISCARD = 0xB016,
    GAMEMSG_DRAW = 0xB017,
    GAMEMSG_CALL = 0xB018,
    GAMEMSG_CHOW = 0xB019,
    GAMEMSG_PUNG = 0xB01A,
    GAMEMSG_KONG = 0xB01B,
    GAMEMSG_WIN = 0xB01C,
    GAMEMSG_TABLE_SNAPSHOT = 0xB01D,
    GAMEMSG_PHRASE = 0xB020,
    GAMEMSG_NOTICE = 0xB021,
    GAMEMSG_PLAYER_VOICE = 0xB022,
    GAMEMSG_SEAT_NOTICE = 0xB023,
    GAMEMSG_MORE_TIME = 0xB032,
    GAMEMSG_ITEM_BAR = 0xB05B,
    GAMEMSG_ITEM_STATES = 0xB05C,
    GAMEMSG_REPLACE_TILES = 0xB060,
    GAMEMSG_ITEM_FIND_INFO = 0xB061, // the server sends the reply form only
    GAMEMSG_SEAT_STATE = 0xB062,
    GAMEMSG_FAN_HELPER_ITEM = 0xB063,
    GAMEMSG_ITEM_COUNTS = 0xB065, // reply form only
    GAMEMSG_RESYNC = 0xB090,
    GAMEMSG_ITEM_NOTIFY = 0xB093,
    GAMEMSG_ITEM_USE = 0xB094,
    GAMEMSG_ITEM_RESULT = 0xB095, // reply form only
    GAMEMSG_EXCHANGE_URL = 0xB120,
    GAMEMSG_SOUND_OBJECT = 0x66100,
    GAMEMSG_ITEM_DIRECT_USE = 0x2110, // the item service's own use of an item

    // Replies, with bit 31 of their request's id.
    GAMEMSG_READY_REPLY = 0x8000B003,
    GAMEMSG_WATCHABLE_REPLY = 0x8000B007, // the watched seat's hand
    GAMEMSG_HAND_RESULT_REPLY = 0x8000B008,
    GAMEMSG_MULTIPLIER_REPLY = 0x8000B00A,
    GAMEMSG_DEAL_REPLY = 0x8000B012,
    GAMEMSG_ACTION_REPLY = 0x8000B014, // the pass, and the server's withdrawal
    GAMEMSG_WIN_REPLY = 0x8000B01C,
    GAMEMSG_MORE_TIME_REPLY = 0x8000B032,
    GAMEMSG_ITEM_FIND_INFO_REPLY = 0x8000B061,
    GAMEMSG_ITEM_COUNTS_REPLY = 0x8000B065,
    GAMEMSG_ITEM_USE_REPLY = 0x8000B094,
    GAMEMSG_ITEM_RESULT_REPLY = 0x8000B095,
    GAMEMSG_SETTINGS_REPLY = 0x8000023A,

    // Accepted and dropped.
    GAMEMSG_IGNORED_B030 = 0xB030,
    GAMEMSG_IGNORED_B031 = 0x8000B031,
    GAMEMSG_IGNORED_B088 = 0x8000B088,

    // Platform messages of the table.
    GAMEMSG_RESULT_DATA = 517,
    GAMEMSG_QUERY_SETTINGS = 570,
    GAMEMSG_NO_BEANS = 571,
    GAMEMSG_SERVER_TEXT = 573,
    GAMEMSG_SCORE_CHANGE = 574,
    GAMEMSG_CHARGE = 577,
    GAMEMSG_CHARGE_CONFIRM = 578,
    GAMEMSG_EXCHANGE_REPLY = 0x8000023C,
    GAMEMSG_BUY_REPLY = 0x80000242,
};

// The reply form of an id.
constexpr DWORD GameMsgReply(DWORD id) { return id | MSG_REPLY_FLAG; }

// The five ids the dispatcher accepts and drops without any effect.
inline BOOL IsIgnoredGameMsg(DWORD id)
{
    return id == GAMEMSG_IGNORED_B030 || id == GAMEMSG_IGNORED_B031 || id == GAMEMSG_IGNORED_B088
        || id == GameMsgReply(GAMEMSG_RESYNC) || id == PLATMSG_LEAVE_REPLY;
}
