// The entry point that the platform-message fuzzer drives, shared by the libFuzzer target and
// the smoke run in the unit tests. The first byte picks the message id, the second the socket's
// flags and the boxes' answer, the next four are the status word, the rest is the payload. The
// frame goes to the socket's handlers in a block of exactly its size, with the boxes answered at
// once by the recorder and links recorded instead of opened: no browser is ever started.
#pragma once

#include "host/base/types.h"
#include "platform/MessageBox.h"
#include "platform/OpenLink.h"
#include "platform/PlatformMsg.h"
#include "platform/ZKSocket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platmsg_fuzz {

inline const std::vector<DWORD>& Ids()
{
    static const std::vector<DWORD> ids
        = { PLATMSG_SET_FILTERS, PLATMSG_ENTER_CONFIRM, PLATMSG_NOTICE, PLATMSG_PLAYER_OFFLINE, PLATMSG_PLAYER_BACK,
              PLATMSG_QUIT_ALLOWED, PLATMSG_QUESTION, PLATMSG_QUERY_ADDR, PLATMSG_SHOW_MESSAGE, PLATMSG_USER_INFO,
              PLATMSG_POPUP_PAGE, PLATMSG_LEAVE_REPLY, PLATMSG_TABLE_CLOSED, PLATMSG_QUIT_REPLY, PLATMSG_AUTOPLAY,
              PLATMSG_OPTION_FLAGS, PLATMSG_SCORE_LIST, PLATMSG_KICKED, PLATMSG_LOGIN_REPLY };
    return ids;
}

inline void Run(const uint8_t* data, size_t size)
{
    if (size < 6)
        return;
    const std::vector<DWORD>& ids = Ids();
    const DWORD id = ids[data[0] % ids.size()];
    const uint8_t flags = data[1];
    DWORD status;
    std::memcpy(&status, data + 2, 4);
    const size_t len = size - 6;
    const size_t head = MsgHeaderSize(id);
    MsgHeader* frame = static_cast<MsgHeader*>(std::malloc(head + len));
    if (!frame)
        return;
    frame->id = id;
    frame->len = static_cast<DWORD>(len);
    if (head == 12)
        frame->status = status;
    if (len)
        std::memcpy(reinterpret_cast<BYTE*>(frame) + head, data + 6, len);

    static LaunchParams s_launch = [] {
        LaunchParams lp;
        std::strcpy(lp.szUserName, "Ann");
        return lp;
    }();
    CMessageBoxRecorder boxes;
    static const int kAnswers[] = { IDOK, IDCANCEL, IDYES, IDNO };
    const int answer = kAnswers[(flags >> 2) & 3];
    boxes.answer = [answer](const CMessageBoxRecorder::Box&) { return answer; };
    CLinkOpenRecorder links;
    {
        CZKSocket sock;
        sock.m_pLaunch = &s_launch;
        sock.m_bPopupAllowed = (flags & 1) ? TRUE : FALSE;
        sock.m_bMsgBoxAllowed = (flags & 2) ? TRUE : FALSE;
        if (id == PLATMSG_LOGIN_REPLY) {
            LoginReplyView view;
            if (DecodeLoginReply(frame, &view)) {
                // Walk what a caller reads.
                unsigned sum = 0;
                for (int i = 0; i < view.nCount; ++i)
                    sum += static_cast<unsigned>(std::strlen(view.pEntries[i].szUserName))
                        + static_cast<unsigned>(std::strlen(view.pEntries[i].szNickName));
                for (DWORD i = 0; i < view.nLen1; ++i)
                    sum += view.pData1[i];
                for (DWORD i = 0; i < view.nLen2; ++i)
                    sum += view.pData2[i];
                (void)sum;
            }
        } else {
            sock.OnMessage(frame);
        }
    }
    std::free(frame);
}

// One well-formed frame of each kind, in the input layout above.
inline std::vector<std::string> Seeds()
{
    auto u32 = [](DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto name = [](const char* s) {
        std::string n(s);
        n.resize(20, '\0');
        return n;
    };
    auto input = [&](DWORD id, DWORD status, const std::string& payload) {
        const std::vector<DWORD>& ids = Ids();
        size_t index = 0;
        while (ids[index] != id)
            ++index;
        return std::string(1, static_cast<char>(index)) + std::string(1, '\x03') + u32(status) + payload;
    };
    std::string notice = u32(0) + u32(MB_OKCANCEL) + u32(IDOK) + u32(0) + u32(0) + u32(0) + u32(32);
    notice += std::string("text") + '\0' + "http://x.test/" + '\0' + u32(950);
    std::string popup(128 + 512, '\0');
    popup.replace(0, 5, "title");
    popup.replace(128, 14, "http://x.test/");
    popup += u32(400) + u32(300);
    std::string entry = u32(0x03B60001) + name("Bob") + name("\xA4\xA4") + u32(0);
    return {
        input(PLATMSG_SET_FILTERS, 0, u32(0) + u32(0) + u32(1) + u32(1) + "\xC3\xC3"),
        input(PLATMSG_ENTER_CONFIRM, 0, ""),
        input(PLATMSG_NOTICE, 0, notice),
        input(PLATMSG_PLAYER_OFFLINE, 0, name("Bob")),
        input(PLATMSG_PLAYER_BACK, 0, name("Bob")),
        input(PLATMSG_QUIT_ALLOWED, 0, u32(0)),
        input(PLATMSG_QUESTION, 0, u32(1) + u32(MB_YESNO) + u32(5) + u32(1) + "why?" + '\0'),
        input(PLATMSG_QUERY_ADDR, 0, ""),
        input(PLATMSG_SHOW_MESSAGE, 0, u32(0) + u32(MB_OK) + u32(3) + "hello" + '\0'),
        input(PLATMSG_USER_INFO, 0, name("Ann") + std::string(24, '\x07')),
        input(PLATMSG_POPUP_PAGE, 0, popup),
        input(PLATMSG_LEAVE_REPLY, 0, "bye"),
        input(PLATMSG_TABLE_CLOSED, 0, ""),
        input(PLATMSG_QUIT_REPLY, 1, name("Ann")),
        input(PLATMSG_AUTOPLAY, 1, std::string("\x01\0\x03\x02", 4) + name("Ann")),
        input(PLATMSG_OPTION_FLAGS, 1, ""),
        input(PLATMSG_SCORE_LIST, 1, name("Ann") + u32(1) + u32(2) + name("Bob") + u32(3) + u32(4)),
        input(PLATMSG_KICKED, 4, "Ann"),
        input(PLATMSG_LOGIN_REPLY, 1, std::string("\x01\0\x02\0", 4) + entry + u32(2) + "ab" + u32(1) + "c"),
    };
}

} // namespace platmsg_fuzz
