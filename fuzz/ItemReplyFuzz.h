// The entry point that the item replies' fuzzer drives, shared by the libFuzzer target and the
// smoke run in the unit tests. The first byte picks the reply (the item use's steps, its result,
// the find information), the rest is the payload after a reply's status word. Every decoder must
// stay inside the payload and keep what it hands out inside its rooms.
#pragma once

#include "platform/MsgHeader.h"
#include "table/GameMsg.h"
#include "table/GameMsgRecords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace itemreply_fuzz {

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void Run(const uint8_t* data, size_t size)
{
    static const DWORD s_ids[3] = { GAMEMSG_ITEM_USE_REPLY, GAMEMSG_ITEM_RESULT_REPLY, GAMEMSG_ITEM_FIND_INFO_REPLY };
    if (size == 0)
        return;
    const DWORD id = s_ids[data[0] % 3];
    const size_t len = size - 1;
    // A block of exactly the frame's size, as the socket hands it on.
    std::vector<BYTE> block(12 + len);
    const MsgHeader head { id, static_cast<DWORD>(len), 1 };
    std::memcpy(block.data(), &head, 12);
    if (len)
        std::memcpy(block.data() + 12, data + 1, len);
    const CGameRecord rec(reinterpret_cast<const MsgHeader*>(block.data()));
    switch (data[0] % 3) {
    case 0: {
        ItemUseStepsRecord r;
        if (!DecodeItemUseSteps(rec, &r))
            return;
        Check(r.nSteps >= 0 && r.nSteps <= ITEM_MAX_STEPS);
        Check(std::memchr(r.szName, 0, sizeof r.szName) != nullptr);
        for (int i = 0; i < ITEM_STEP_SLOTS; ++i) {
            Check(r.aSteps[i].nCount >= 0 && r.aSteps[i].nCount <= ITEM_STEP_SLOTS);
            Check(i < r.nSteps || r.aSteps[i].nKind == 0);
            Check(std::memchr(r.aszPrompt[i], 0, ITEM_PROMPT_WIDTH) != nullptr);
            Check(r.nWindowKind == 0 || r.aszPrompt[i][0] == '\0');
        }
        break;
    }
    case 1: {
        ItemUseResultRecord r;
        if (DecodeItemUseResult(rec, &r)) {
            Check(len >= ITEM_RESULT_BYTES);
            Check(std::memchr(r.szName, 0, sizeof r.szName) != nullptr);
        }
        break;
    }
    default: {
        ItemFindInfoRecord r;
        if (DecodeItemFindInfo(rec, &r))
            Check(len >= 4 * (1 + ITEM_FIND_VALUES));
        break;
    }
    }
}

// Replies the seeds start from: steps of every kind with prompts, a result, a find record.
inline std::vector<std::string> Seeds()
{
    auto i32 = [](int v) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &v, 4);
        return s;
    };
    auto steps = [&](int window, std::vector<std::pair<int, int>> list, const std::string& tail) {
        std::string p = std::string(1, '\0') + i32(11004) + i32(5) + i32(0) + i32(window) + i32(0) + i32(30) + "Ann"
            + std::string(37, '\0') + i32(static_cast<int>(list.size()));
        for (auto [kind, count] : list) {
            p += i32(kind) + i32(count);
            for (int i = 0; i < ITEM_STEP_SLOTS; ++i)
                p += i32(-1);
        }
        return p + tail;
    };
    std::string result = std::string(1, '\1') + "Ann" + std::string(37, '\0');
    for (int v : { 1, 2, 11004, 0, 1, 0x43, 1, 5, 6 })
        result += i32(v);
    std::string find = std::string(1, '\2');
    for (int v : { 0x120, 1, 2, 3, 4, 5 })
        find += i32(v);
    return { steps(0, { { 1, 1 }, { 3, 2 }, { 7, 1 } }, std::string("a\0bb\0ccc", 8)), steps(1, { { 3, 5 } }, ""),
        steps(3, {}, ""), result, find };
}

} // namespace itemreply_fuzz
