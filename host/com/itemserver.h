// The platform's item server: an outside component with a main interface (automation-dual, so
// positions 3 to 6 are IDispatch's), a second interface for its toolbar's drawing and tips, and
// an event interface it fires through a connection point. The class is not registered by
// default, so its creation fails and the item service stays silent; InstallItemServer registers
// the stand-in of this file (the program does at start, as the platform installs the component),
// and tests register a double under the class id.
//
// The stand-in runs a small item bar in the window it is placed in: the items a game server
// gives it, drawn from a strip of pictures, each used by a click (event 1, with a cross cursor
// for an item that picks on the table), its points shown and changed through event 5. It speaks
// to the game server only through the client: its hello goes out by event 2, and the answers
// come back through the records the client hands it (position 9):
//   0xB0C0 hello, the bar's version (1)
//   0xB0C1 {points 1, points 2, n, n x {item, count, price, picture cell, picks on the table,
//          char name[16]}}: the bar's items
//   0xB0C2 {item, count left, delta of points 1, delta of points 2}: an item was used
// It plays an effect (position 15) as the item's picture and text over the point for a moment.
#pragma once

#include "host/com/unknown.h"
#include "host/gdi/object.h"

#include <string>

extern const CLSID CLSID_ItemServer; // {7D1425D4-E2FC-4A52-BDA9-B9DCAC5EF574}
extern const IID IID_IItemServer; // {86922E03-9D70-4574-8A00-9C0F80CA469E}
extern const IID IID_IItemServer2; // {A0CF19C0-6087-4E28-B328-99FCD4295ACA}
extern const IID DIID_IItemServerEvents; // {EC9C5907-ADF1-4446-8C7B-AD74C5412808}

// Positions 7 to 22; the reserved ones are never called by the client.
class IItemServer : public IDispatch {
public:
    virtual HRESULT Attach(HWND hFrame, LONG a, LONG b, LONG c, LONG d, HWND hOwner) = 0; // 7
    virtual HRESULT Place(LONG x, LONG y, LONG cx, LONG cy) = 0; // 8
    virtual HRESULT OnGameRecord(const BYTE* pRecord) = 0; // 9: header included
    virtual HRESULT SetGame(LONG nGameId, LPCSTR pszProduct, LONG nVersion) = 0; // 10
    virtual HRESULT Call11() = 0; // 11
    virtual HRESULT EnableItem(LONG nItem, LONG bEnabled) = 0; // 12
    virtual HRESULT Call13() = 0; // 13
    virtual HRESULT Reserved14() = 0; // 14
    virtual HRESULT PlayEffect(LONG nItem, HWND hWnd, LONG x, LONG y, LONG a, LONG b, LPCSTR pszText) = 0; // 15
    virtual HRESULT SetAccount(LONG a, LONG nValue1, LONG nValue2, LONG b) = 0; // 16
    virtual HRESULT Reserved17() = 0; // 17
    virtual HRESULT SetItemActive(LONG nItem, LONG bActive) = 0; // 18
    virtual HRESULT Call19(LONG n) = 0; // 19
    virtual HRESULT GetItemText(LONG nProperty, LONG nItem, char* pszBuf, LONG nSize) = 0; // 20
    virtual HRESULT Reserved21() = 0; // 21
    virtual HRESULT SetSeatKind(LONG nKind) = 0; // 22: 2 seated player, 3 onlooker

protected:
    ~IItemServer() = default;
};

class IItemServer2 : public IUnknown {
public:
    virtual HRESULT Draw(HDC hdc) = 0; // 3: the frame's paint context
    virtual HRESULT ShowTip(LONG n) = 0; // 4

protected:
    ~IItemServer2() = default;
};

// The events' dispatch ids.
enum ItemServerEvent : DISPID {
    ITEMEVT_USE = 1,
    ITEMEVT_SEND = 2,
    ITEMEVT_BLINK = 3,
    ITEMEVT_TEXT = 4,
    ITEMEVT_ACCOUNT = 5,
    ITEMEVT_IGNORED = 6,
};

namespace host {

// The bar's picture strips, file paths as the client names them: one cell a picture, the usable
// look in the upper row and the greyed one under it, keyed magenta; the bar takes the larger
// strip whose cells fit its height.
struct ItemBarPictures {
    std::string strLarge;
    std::string strSmall;
};
// Registers the stand-in under the item server's class; it replaces a factory registered before.
void InstallItemServer(const ItemBarPictures& pictures);

} // namespace host
