// The entry point that the game-message fuzzer drives, shared by the libFuzzer target and the
// smoke run in the unit tests. An input is a sequence of records: a byte picks the message id
// (every id of the catalogue, the ignored ones and some unknown ones), four bytes are the status
// word, two the payload's length, then the payload. Each frame goes to the table window's
// dispatcher in a block of exactly its size, on a table that a fixture set up once: four seats,
// a game object and a hand in play. Boxes are answered by the recorder after the next records
// came in, and links recorded instead of opened.
#pragma once

#include "host/base/types.h"
#include "platform/MessageBox.h"
#include "platform/MsgHeader.h"
#include "platform/OpenLink.h"
#include "rules/MahJongRecords.h"
#include "table/GameMsg.h"
#include "table/MahJongApp.h"
#include "table/MahjongClientObj.h"
#include "table/MainFrame.h"
#include "table/TableFrame.h"
#include "tests/table/game_param.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gamemsg_fuzz {

inline const std::vector<DWORD>& Ids()
{
    static const std::vector<DWORD> ids = {
        GAMEMSG_REQ_BASE_INFO,
        GAMEMSG_GAME_CONFIG,
        GAMEMSG_READY_REPLY,
        GAMEMSG_FAN_TREE,
        GAMEMSG_SEAT_ORDER,
        GAMEMSG_SET_WIND,
        GAMEMSG_WATCHABLE_REPLY,
        GAMEMSG_HAND_RESULT,
        GAMEMSG_GAME_STATE,
        GAMEMSG_MULTIPLIER,
        GAMEMSG_MULTIPLIER_REPLY,
        GAMEMSG_AWARD,
        GAMEMSG_SHUFFLE,
        GAMEMSG_BOUNCE,
        GAMEMSG_DEAL,
        GAMEMSG_WILD_TILE,
        GAMEMSG_ACTION_REQUEST,
        GAMEMSG_ACTION_REPLY,
        GAMEMSG_FLOWER,
        GAMEMSG_DISCARD,
        GAMEMSG_DRAW,
        GAMEMSG_CALL,
        GAMEMSG_CHOW,
        GAMEMSG_PUNG,
        GAMEMSG_KONG,
        GAMEMSG_WIN_REPLY,
        GAMEMSG_TABLE_SNAPSHOT,
        GAMEMSG_PHRASE,
        GAMEMSG_NOTICE,
        GAMEMSG_PLAYER_VOICE,
        GAMEMSG_SEAT_NOTICE,
        GAMEMSG_MORE_TIME_REPLY,
        GAMEMSG_ITEM_BAR,
        GAMEMSG_ITEM_STATES,
        GAMEMSG_REPLACE_TILES,
        GAMEMSG_ITEM_FIND_INFO_REPLY,
        GAMEMSG_SEAT_STATE,
        GAMEMSG_FAN_HELPER_ITEM,
        GAMEMSG_ITEM_COUNTS_REPLY,
        GAMEMSG_ITEM_NOTIFY,
        GAMEMSG_ITEM_USE_REPLY,
        GAMEMSG_ITEM_RESULT_REPLY,
        GAMEMSG_EXCHANGE_URL,
        GAMEMSG_SOUND_OBJECT,
        GAMEMSG_RESULT_DATA,
        PLATMSG_PLAYER_OFFLINE,
        PLATMSG_PLAYER_BACK,
        GAMEMSG_QUERY_SETTINGS,
        GAMEMSG_NO_BEANS,
        GAMEMSG_SERVER_TEXT,
        GAMEMSG_SCORE_CHANGE,
        GAMEMSG_CHARGE,
        PLATMSG_QUIT_REPLY,
        PLATMSG_AUTOPLAY,
        GAMEMSG_EXCHANGE_REPLY,
        GAMEMSG_BUY_REPLY,
        GAMEMSG_IGNORED_B030,
        GAMEMSG_IGNORED_B031,
        GAMEMSG_IGNORED_B088,
        GameMsgReply(GAMEMSG_RESYNC),
        PLATMSG_LEAVE_REPLY,
        PLATMSG_KICKED,
        0xB0FF,
    };
    return ids;
}

// One record of an input.
struct Record {
    DWORD id;
    DWORD status;
    std::string payload;
};

// The records of an input, one after the other: the id by a byte, the status word, the payload's
// length (16 bits) and the payload; the last one's payload is cut at the input's end.
inline std::vector<Record> Records(const uint8_t* data, size_t size)
{
    std::vector<Record> records;
    const std::vector<DWORD>& ids = Ids();
    for (size_t at = 0; at + 7 <= size;) {
        Record r;
        r.id = ids[data[at] % ids.size()];
        std::memcpy(&r.status, data + at + 1, 4);
        const size_t len = std::min<size_t>(static_cast<size_t>(data[at + 5]) | static_cast<size_t>(data[at + 6]) << 8,
            size - at - 7);
        r.payload.assign(reinterpret_cast<const char*>(data + at + 7), len);
        records.push_back(std::move(r));
        at += 7 + len;
    }
    return records;
}

// The record as the socket hands it over: a block of exactly the frame's size.
inline MsgHeader* NewFrame(const Record& r)
{
    const size_t head = MsgHeaderSize(r.id);
    MsgHeader* frame = static_cast<MsgHeader*>(std::malloc(head + r.payload.size()));
    if (!frame)
        return nullptr;
    frame->id = r.id;
    frame->len = static_cast<DWORD>(r.payload.size());
    if (head == 12)
        frame->status = r.status;
    if (!r.payload.empty())
        std::memcpy(reinterpret_cast<BYTE*>(frame) + head, r.payload.data(), r.payload.size());
    return frame;
}

// The input of one record.
inline std::string Input(DWORD id, DWORD status, const std::string& payload)
{
    const std::vector<DWORD>& ids = Ids();
    size_t index = 0;
    while (index < ids.size() && ids[index] != id)
        ++index;
    const size_t len = std::min<size_t>(payload.size(), 0xFFFF);
    return std::string(1, static_cast<char>(index)) + std::string(reinterpret_cast<const char*>(&status), 4)
        + static_cast<char>(len & 0xFF) + static_cast<char>(len >> 8) + payload.substr(0, len);
}

// A payload of 32-bit fields.
inline std::string Ints(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.append(reinterpret_cast<const char*>(&v), 4);
    return s;
}

inline void Dispatch(CMainFrame* pFrame, const Record& r)
{
    if (MsgHeader* f = NewFrame(r)) {
        pFrame->OnGameMessage(f);
        std::free(f);
    }
}

inline void Dispatch(CMainFrame* pFrame, const std::string& input)
{
    for (const Record& r : Records(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        Dispatch(pFrame, r);
}

// The table the inputs play on, made once: the application, a table window without its window
// (nothing it draws or sends reaches a screen or a socket), a game object of four seats, and a
// hand dealt to it through the records the server sends first. The fan-order file must be in
// the current folder.
inline CMainFrame* Table()
{
    static CMainFrame* s_pFrame = [] {
        new CMahJongApp; // the process's application, for the table's life
        auto* pFrame = new CMainFrame;
        SetTableFrame(pFrame);
        auto* pGame = new CMahjongClientObj;
        MahJongInitParam param = TestGameParam(4, pFrame);
        if (pGame->InitInstance(&param))
            pFrame->SetGameObject(pGame);
        else
            delete pGame;
        std::string config(164, '\0');
        for (const std::string& input : {
                 Input(GAMEMSG_GAME_CONFIG, 0, config),
                 Input(GAMEMSG_SEAT_ORDER, 0, Ints({ 3, 2, 1, 0, 0, 0x0F0E0C08 })),
                 Input(GAMEMSG_READY_REPLY, 1, Ints({ 0, 0, 1, 0, 0, 1, 0, 0, 0, 0 })),
                 Input(GAMEMSG_SET_WIND, 0, Ints({ 0 })),
                 Input(GAMEMSG_SHUFFLE, 0, Ints({ 0, 0, 17, 17, 17, 17 })),
                 Input(GAMEMSG_DEAL, 0,
                     Ints({ 0, 5, 14, 0x001, 0x011, 0x021, 0x101, 0x111, 0x121, 0x201, 0x211, 0x221, 0x301, 0x302,
                         0x303, 0x401, 0x402 })),
             })
            Dispatch(pFrame, input);
        return pFrame;
    }();
    return s_pFrame;
}

// The records in order; a box is answered only after the next one to three records came in
// while it was up (as the socket goes on dispatching in a box's modal loop), so boxes meet boxes.
inline void Run(const uint8_t* data, size_t size)
{
    CMainFrame* pFrame = Table();
    const std::vector<Record> records = Records(data, size);
    size_t next = 0;
    CMessageBoxRecorder boxes;
    boxes.answer = [&](const CMessageBoxRecorder::Box& box) {
        for (size_t n = 1 + box.text.size() % 3; n > 0 && next < records.size(); --n)
            Dispatch(pFrame, records[next++]);
        return IDOK;
    };
    CLinkOpenRecorder links;
    while (next < records.size())
        Dispatch(pFrame, records[next++]);
}

// One well-formed record of each id, in the input layout above.
inline std::vector<std::string> Seeds()
{
    auto name = [](const char* s) {
        std::string n(s);
        n.resize(20, '\0');
        return n;
    };
    std::string base = Ints({ 0, 0, 4, 0x1F, 0, 2, 3, 3, 56 });
    for (int s = 0; s < 4; ++s)
        base += name("player") + name("nick") + Ints({ 0, 1000, 0, 12 });
    std::string result(1612, '\0');
    std::string snapshot(2300, '\0');
    std::vector<std::string> seeds = {
        Input(GAMEMSG_REQ_BASE_INFO, 0, base),
        Input(GAMEMSG_GAME_CONFIG, 0, std::string(164, '\0')),
        Input(GAMEMSG_READY_REPLY, 1, Ints({ 1, 0, 1, 0, 0, 2, 0, 0, 0, 0 })),
        Input(GAMEMSG_FAN_TREE, 0, Ints({ 2, 0 }) + "[Info]\nVersion=1\n"),
        Input(GAMEMSG_SEAT_ORDER, 0, Ints({ 3, 2, 1, 0, 0, 0x0F0E0C08 })),
        Input(GAMEMSG_SET_WIND, 0, Ints({ 1 })),
        Input(GAMEMSG_WATCHABLE_REPLY, 1, Ints({ 1, 1, 2, 0x111, 0x112 })),
        Input(GAMEMSG_HAND_RESULT, 0, result),
        Input(GAMEMSG_GAME_STATE, 0, Ints({ 1, 0 })),
        Input(GAMEMSG_MULTIPLIER, 0, Ints({ 0, 0x10402, 10 })),
        Input(GAMEMSG_MULTIPLIER_REPLY, 1, Ints({ 0, 1, 2, 3, 1 })),
        Input(GAMEMSG_AWARD, 0, Ints({ 2, 0, 1, 0 })),
        Input(GAMEMSG_SHUFFLE, 0, Ints({ 0, 0, 17, 17, 17, 17 })),
        Input(GAMEMSG_BOUNCE, 0, Ints({ 1, 0, 2, 3, 4 })),
        Input(GAMEMSG_DEAL, 0, Ints({ 0, 5, 2, 0x001, 0x011 })),
        Input(GAMEMSG_WILD_TILE, 0, Ints({ 0, 2, 0x131, 0, 0x140 })),
        Input(GAMEMSG_ACTION_REQUEST, 0, Ints({ 0, 3, 0x30, 15 })),
        Input(GAMEMSG_ACTION_REPLY, 1, Ints({ 0, 3, 0x13 })),
        Input(GAMEMSG_FLOWER, 0, Ints({ 1, 3, 0x511 })),
        Input(GAMEMSG_DISCARD, 0, Ints({ 0, 3, 0x402, 0 })),
        Input(GAMEMSG_DRAW, 0, Ints({ 3, 0, 1, 0, 0 })),
        Input(GAMEMSG_CALL, 0, Ints({ 2, 4, 0x221, 0, 0, 1, 1 })),
        Input(GAMEMSG_CHOW, 0, Ints({ 3, 5, 0x402, 0x402, 0x411, 0x421 })),
        Input(GAMEMSG_PUNG, 0, Ints({ 1, 5, 0x402, 0x401, 0x402, 0x403 })),
        Input(GAMEMSG_KONG, 0, Ints({ 0, 6, 0x301, 1, 0x301, 0x302, 0x303, 0x304 })),
        Input(GAMEMSG_WIN_REPLY, 1, Ints({ 0, 1, 0x402, 0x10, 2, 2000, 0x401, 0x402 })),
        Input(GAMEMSG_TABLE_SNAPSHOT, 0, snapshot),
        Input(GAMEMSG_PHRASE, 0, Ints({ 1 }) + name("nick") + Ints({ 0, 0, 10001 })),
        Input(GAMEMSG_NOTICE, 0, Ints({ 8 }) + "hello"),
        Input(GAMEMSG_NOTICE, 0, Ints({ 14 }) + "http://x.test/"),
        Input(GAMEMSG_PLAYER_VOICE, 0, Ints({ 1, 3, 2 })),
        Input(GAMEMSG_SEAT_NOTICE, 0, Ints({ 1, 7 })),
        Input(GAMEMSG_MORE_TIME_REPLY, 1, Ints({ 0, 15, 1 })),
        Input(GAMEMSG_ITEM_BAR, 0, Ints({ 1 })),
        Input(GAMEMSG_ITEM_STATES, 0, Ints({ 1, 2, 11000, 11001 })),
        Input(GAMEMSG_REPLACE_TILES, 0, Ints({ 1, 0x001, 0x002 })),
        Input(GAMEMSG_ITEM_FIND_INFO_REPLY, 1, std::string(64, '\0')),
        Input(GAMEMSG_SEAT_STATE, 0, Ints({ 1, 0, 1 })),
        Input(GAMEMSG_FAN_HELPER_ITEM, 0, Ints({ 1 })),
        Input(GAMEMSG_ITEM_COUNTS_REPLY, 1, std::string(112, '\0')),
        Input(GAMEMSG_ITEM_NOTIFY, 0, Ints({ 1, 2, 0, 0, 2 }) + "tip"),
        Input(GAMEMSG_ITEM_USE_REPLY, 1,
            Ints({ 0, 0, 0, 1, 0, 10 }) + name("player") + std::string(20, '\0') + Ints({ 1, 0, 1 })),
        Input(GAMEMSG_ITEM_RESULT_REPLY, 1, std::string(80, '\0')),
        Input(GAMEMSG_EXCHANGE_URL, 0, "http://x.test/exchange"),
        Input(GAMEMSG_SOUND_OBJECT, 0, Ints({ 1 })),
        Input(GAMEMSG_RESULT_DATA, 0, Ints({ 2000110 }) + "ad"),
        Input(PLATMSG_PLAYER_OFFLINE, 0, name("player")),
        Input(PLATMSG_PLAYER_BACK, 0, name("player")),
        Input(GAMEMSG_QUERY_SETTINGS, 0, ""),
        Input(GAMEMSG_NO_BEANS, 0, ""),
        Input(GAMEMSG_SERVER_TEXT, 0, Ints({ 3 }) + "text"),
        Input(GAMEMSG_SCORE_CHANGE, 0, name("player") + Ints({ 900 })),
        Input(GAMEMSG_CHARGE, 0, std::string(64, '\0')),
        Input(PLATMSG_QUIT_REPLY, 1, name("player")),
        Input(PLATMSG_AUTOPLAY, 1, Ints({ 1 }) + name("player")),
        Input(GAMEMSG_EXCHANGE_REPLY, 1, name("player") + Ints({ 1, 2 })),
        Input(GAMEMSG_BUY_REPLY, 0, name("player") + std::string(24, '\0')),
        Input(GAMEMSG_IGNORED_B030, 0, ""),
        Input(PLATMSG_KICKED, 0, "bye"),
        Input(0xB0FF, 0, Ints({ 1 })),
        // Boxes while boxes are up: the snapshot's question, "no beans" twice, failed exchanges.
        Input(GAMEMSG_TABLE_SNAPSHOT, 0, snapshot) + Input(GAMEMSG_NO_BEANS, 0, "")
            + Input(GAMEMSG_NO_BEANS, 0, "") + Input(GAMEMSG_NOTICE, 0, Ints({ 15 }) + "notice"),
        Input(GAMEMSG_EXCHANGE_REPLY, 0, name("player") + Ints({ 1, 2 }))
            + Input(GAMEMSG_EXCHANGE_REPLY, 5, name("player") + Ints({ 1, 2 }))
            + Input(GAMEMSG_BUY_REPLY, 2, name("player") + std::string(24, '\0')),
    };
    return seeds;
}

} // namespace gamemsg_fuzz
