// The chat control stand-in: a window that shows the lines it is given and, below them, an input
// line whose text becomes the own user's line on Return; and a user-list child window answering
// the list-view messages that the table sends. There is no chat server: connecting connects
// nowhere and nothing is sent.
#pragma once

#include "host/base/colour.h"
#include "host/base/geometry.h"
#include "host/base/types.h"
#include "host/user/commctrl.h"

#include <string>

#define HOST_CHAT_CLSID "{BD09250B-AE60-4414-9421-9222D9D5DB9A}"

namespace host {

// Registers the stand-in under the chat control's class id (the registry holds it from the
// start; this puts it back after a test replaced it).
void RegisterChatControl();

// A line as the stand-in shows it: the leading mark-up read, the rest plain text.
struct ChatLine {
    int nSize = 12;
    COLORREF crText = 0;
    bool bBold = false;
    std::string strText;
};
// "\r\n<s=%d,c=#RR#GG#BB,b>" at the start of text gives size, colour and weight; anything else
// is text. The size is kept between 8 and 32.
ChatLine ParseChatLine(const char* text);

// The colour of the own user's typed lines.
constexpr COLORREF kOwnLineColour = 0x00A00000; // dark blue

// The box: the lines above, the input line along the bottom edge (client coordinates).
constexpr int kChatInputHeight = 20;
constexpr int kChatInputLimit = 255; // bytes of typed text, whole characters only
constexpr COLORREF kChatInputGround = 0x00E8F4F8; // a light cream under the typed text
RECT ChatLinesRect(const RECT& client);
RECT ChatInputRect(const RECT& client);

} // namespace host
