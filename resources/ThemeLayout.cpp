// The two layouts of the default theme and the theme files that carry them. The table area
// lies left of the chat column; inside the four walls each seat's discards lie in front of it,
// the four blocks a cross around the table's middle (ThemeGen.md).
#include "ThemeGen.h"

#include <algorithm>
#include <cstdio>

namespace themegen {

const WindowSizes kWin {};

// The award window draws from a back buffer of 150 x 125; each class's panel fits it.
Rect AwardSize(bool large) { return large ? R(0, 0, 150, 64) : R(0, 0, 146, 64); }

namespace {

TileRow Row(TileLook look, int bw, int bh, int fw = 0, int fh = 0, int thick = 0, int rot = 0, int fy = 2)
{
    TileRow r;
    r.look = look;
    r.bw = bw;
    r.bh = bh;
    r.fw = fw;
    r.fh = fh;
    r.thick = thick;
    r.rot = rot;
    r.fy = fy;
    return r;
}

// The tiles' sizes. The hands and the own melds are as large as the window allows; the tiles
// that lie in front of a seat (its discards, and the side and top seats' melds, which share
// their faces) are as large as a line of nine from the seat's wall to the middle allows.
void Tiles(Layout& L)
{
    static const int kSmall[20] = { 19, 6, 19, 19, 9, 9, 9, 16, 7, 7, 7, 16, 7, 7, 7, 7, 9, 9, 9, 9 };
    static const int kLarge[20] = { 26, 6, 26, 23, 12, 13, 12, 20, 9, 9, 9, 20, 9, 9, 9, 9, 12, 12, 12, 12 };
    for (int i = 0; i < 20; ++i)
        L.spacing[i] = L.large ? kLarge[i] : kSmall[i];
    using T = TileLook;
    TileRow* r = L.rows;
    // A tile lying face up: the face with a border, a thin near edge, and below it the rows that
    // the next tile of its line covers (the layout steps by the height less the spacing), left
    // outside the tile so that no face is hidden under its neighbour.
    auto lying = [&](int row, int fw, int fh, int edge, int rot) {
        const int s = L.spacing[row];
        TileRow t = Row(T::LieUp, fw + 4, fh + 4 + s, fw, fh, edge, rot);
        t.tail = s - edge;
        return t;
    };
    if (L.large) {
        r[0] = Row(T::StandLeft, 24, 48);
        r[1] = Row(T::StandTop, 30, 44);
        r[2] = Row(T::StandRight, 24, 48);
        r[3] = Row(T::StandOwn, 44, 82, 40, 54, 0, 0, 24);
        r[16] = lying(16, 27, 15, 5, 1);
        r[17] = lying(17, 23, 19, 5, 2);
        r[7] = Row(T::LieUp, 40, 66, 36, 46, 16, 0);
        r[12] = Row(T::LieDown, 26, 25, 0, 0, 9);
        r[13] = Row(T::LieDown, 24, 32, 0, 0, 9);
    } else {
        r[0] = Row(T::StandLeft, 18, 36);
        r[1] = Row(T::StandTop, 23, 34);
        r[2] = Row(T::StandRight, 18, 36);
        r[3] = Row(T::StandOwn, 34, 64, 30, 42, 0, 0, 18);
        r[16] = lying(16, 20, 12, 4, 1);
        r[17] = lying(17, 17, 14, 4, 2);
        r[7] = Row(T::LieUp, 32, 52, 28, 36, 12, 0);
        r[12] = Row(T::LieDown, 20, 20, 0, 0, 7);
        r[13] = Row(T::LieDown, 19, 25, 0, 0, 7);
    }
    // The side and top seats' melds are their discards' tiles; the right seat's faces turn the
    // other way.
    r[4] = r[16];
    r[5] = r[17];
    r[6] = r[16];
    r[6].rot = 3;
    r[18] = r[6];
    r[19] = r[17];
    r[19].rot = 0;
    for (int i = 8; i <= 11; ++i) {
        r[i] = r[i - 4];
        r[i].look = T::LieDown;
        r[i].fw = r[i].fh = 0;
    }
    r[14] = r[12];
    r[15] = r[13];
}

// The extent of each seat's tiles as the client lays them out (see ThemeGen.md): a hand of
// fourteen, a line of nine discards, three lines, a wall of seventeen stacks.
int HandLength(const Layout& L, int pos)
{
    const TileRow& t = L.rows[pos];
    return pos == 0 || pos == 2 ? 13 * L.spacing[pos] + 5 + t.bh : 13 * t.bw + 5 + t.bw;
}
int DiscardLine(const Layout& L, int pos)
{
    const TileRow& t = L.rows[16 + pos];
    return pos == 0 || pos == 2 ? 9 * t.bw : 8 * (t.bh - L.spacing[16 + pos]) + t.bh;
}
int DiscardDepth(const Layout& L, int pos)
{
    const TileRow& t = L.rows[16 + pos];
    return pos == 0 || pos == 2 ? 2 * (t.bh - L.spacing[16 + pos]) + t.bh : 3 * t.bw;
}

// Everything on the table, placed from the tile sizes: hands along the felt's edges, the
// seats' melds on their hands' lines, the four walls inside them, and inside the walls each
// seat's discards in front of it, lines of nine running to the middle of the table. The free
// corners between the discards hold the last discard of each seat, the dial, the round, the
// wild tile and the claim badges.
void PlaceTable(Layout& L)
{
    const bool big = L.large;
    const TileRow* r = L.rows;
    const int* s = L.spacing;
    const int m = big ? 6 : 4; // the felt inside the window's rim
    const int g = big ? 4 : 3; // between areas
    const int edge = big ? 6 : 4; // the hands from the felt's edge
    const int bw = big ? 72 : 56, bh = big ? 38 : 30, bgap = big ? 8 : 6; // claim buttons
    const int av = big ? 76 : 56; // avatars
    const int line = 14; // a text line of the table's font
    L.felt = { m, L.caption.b + 2, L.chat.l - m, L.H - m };
    const Rect& f = L.felt;
    const int cx0 = (f.l + f.r) / 2;

    // The own hand at the bottom, its melds on its line from the left; the claim buttons above
    // its right end.
    const int handLen3 = HandLength(L, 3);
    const Pt own { cx0 - handLen3 / 2, f.b - g - r[3].bh };
    L.handFirst[3] = own;
    L.showFirst[3] = { own.x, own.y + r[3].bh - r[7].bh };
    const int handRight3 = own.x + handLen3;
    const int buttonsTop = own.y - g - bh;
    const int order[3] = { 10, 2, 1 }; // call, win, pass
    for (int i = 0; i < 3; ++i)
        L.buttons[order[i]] = R(handRight3 - 3 * bw - 2 * bgap + i * (bw + bgap), buttonsTop, bw, bh);

    // The opposite hand at the top; its first tile is the rightmost, its melds take the places
    // its hand gives up from the right, their visible bottom on the hand's.
    const int handLen1 = HandLength(L, 1);
    const int top1 = f.t + edge;
    const Pt opp { cx0 - handLen1 / 2 + handLen1 - r[1].bw, top1 };
    L.handFirst[1] = opp;
    L.showFirst[1] = { opp.x + r[1].bw - 3 * r[5].bw, top1 + r[1].bh - (r[5].bh - r[5].tail) };

    // The walls of the opposite and own seats, centred; the upper layer of a wall lies a
    // spacing higher. A game with flowers has eighteen stacks a wall, one without seventeen.
    const int stacks = 18;
    const int wall13 = stacks * r[13].bw;
    const int topWallT = top1 + r[1].bh + g + s[13];
    L.wall[1] = R(cx0 - wall13 / 2, topWallT, wall13, r[13].bh);
    const int ownWallT = buttonsTop - g - r[13].bh;
    L.wall[3] = R(cx0 - wall13 / 2, ownWallT, wall13, r[13].bh);
    const int T = L.wall[1].b + g, B = ownWallT - s[13] - g;
    const int cy = (T + B) / 2;

    // The side seats: hand and melds in one column along the felt's edge, centred on the
    // table's middle; the left seat's melds start at its hand's top, the right seat's end at
    // its hand's bottom.
    const int col = std::max(r[0].bw, r[4].bw);
    const int handLen0 = HandLength(L, 0);
    const int left0 = f.l + edge, right2 = f.r - edge;
    L.handFirst[0] = { left0, cy - handLen0 / 2 };
    L.showFirst[0] = L.handFirst[0];
    const int hand2Bottom = cy - handLen0 / 2 + handLen0;
    L.handFirst[2] = { right2 - r[2].bw, hand2Bottom - r[2].bh };
    L.showFirst[2] = { right2 - r[6].bw, hand2Bottom - 2 * (r[6].bh - s[6]) - (r[6].bh - r[6].tail) };
    const int wall12 = (stacks - 1) * (r[12].bh - s[12]) + r[12].bh;
    const int sideWallT = cy - (wall12 + s[12]) / 2 + s[12];
    L.wall[0] = R(left0 + col + g, sideWallT, r[12].bw, wall12);
    L.wall[2] = R(right2 - col - g - r[12].bw, sideWallT, r[12].bw, wall12);
    const int Lx = L.wall[0].r + g, Rx = L.wall[2].l - g;
    const int cx = (Lx + Rx) / 2;
    L.inner = { Lx, T, Rx, B };

    // The discards: the own and opposite seats' lines run up and down the middle, the side
    // seats' across it; the client starts a seat's lines at the rectangle's edge given below.
    const int vw = DiscardDepth(L, 3), vl = cx - vw / 2;
    L.discard[3] = { vl, B - s[19] - 9 * (r[19].bh - s[19]), vl + vw, B - s[19] };
    L.discard[1] = { vl, T, vl + vw, T + DiscardLine(L, 1) };
    const int hd = DiscardDepth(L, 0);
    const int hb = cy - hd / 2 + hd - s[16]; // the first line's step above the block's bottom
    L.discard[0] = { Lx, hb - 3 * (r[16].bh - s[16]), Lx + DiscardLine(L, 0), hb };
    L.discard[2] = { Rx - DiscardLine(L, 2), cy - hd / 2, Rx, cy - hd / 2 + hd };
    L.diceDomain = L.inner;
    L.buttons[0] = R(cx - 42, cy - 17, 84, 34);

    // The corners between the discards.
    const Rect TL { Lx, T, vl - g, cy - hd / 2 - g }, BL { Lx, cy - hd / 2 + hd + g, vl - g, B };
    const Rect TR { vl + vw + g, T, Rx, cy - hd / 2 - g }, BR { vl + vw + g, cy - hd / 2 + hd + g, Rx, B };
    // Each seat's last discard in the corner at its right hand, beside its discards.
    const int gw = r[3].bw + 12, gh = r[3].bh + 12;
    L.discardShadow[3] = R(BR.l + g, BR.t + g, gw, gh);
    L.discardShadow[2] = R(TR.r - g - gw, TR.b - g - gh, gw, gh);
    L.discardShadow[1] = R(TL.r - g - gw, TL.t + g, gw, gh);
    L.discardShadow[0] = R(BL.l + g, BL.t + g, gw, gh);
    // The dial beside the left seat's last discard, the round and the wild tile under it.
    const int orb = big ? 110 : 80;
    L.orb = R(BL.r - g - orb, BL.t + g, orb, orb);
    // Inside the dial: the seconds, the sand-glass and an arrow towards each seat at its edge.
    struct DialParts {
        Rect number, sandglass;
        int arrow, inset;
    };
    static const DialParts kDial[2]
        = { { R(22, 27, 18, 26), R(29, 23, 22, 34), 16, 5 }, { R(31, 38, 24, 34), R(41, 33, 28, 44), 22, 6 } };
    const DialParts& dp = kDial[big ? 1 : 0];
    const Pt o { L.orb.l, L.orb.t };
    L.number = R(o.x + dp.number.l, o.y + dp.number.t, dp.number.W(), dp.number.H());
    L.sandglass = R(o.x + dp.sandglass.l, o.y + dp.sandglass.t, dp.sandglass.W(), dp.sandglass.H());
    const int mid = (orb - dp.arrow) / 2, far = orb - dp.inset - dp.arrow;
    L.arrow[0] = R(o.x + dp.inset, o.y + mid, dp.arrow, dp.arrow);
    L.arrow[1] = R(o.x + mid, o.y + dp.inset, dp.arrow, dp.arrow);
    L.arrow[2] = R(o.x + far, o.y + mid, dp.arrow, dp.arrow);
    L.arrow[3] = R(o.x + mid, o.y + far, dp.arrow, dp.arrow);
    const int rw = big ? 60 : 46, rh = big ? 24 : 18;
    const int roundT = L.orb.b + g + (big ? 6 : 3);
    L.roundWind[0] = R(L.orb.l + orb / 2 - rw - 2, roundT, rw, rh);
    L.roundWind[1] = R(L.orb.l + orb / 2 + 2, roundT, rw, rh);
    L.decideHun = { L.orb.l - g - r[19].bw - (big ? 8 : 4), L.orb.t + (orb - r[19].bh) / 2 };
    // The claim badges in the corner before each seat's last discard.
    const int kw = 72, kh = 40;
    L.showCartoon[3] = R(BR.l + g, BR.b - g - kh, kw, kh);
    L.showCartoon[2] = R(TR.l + g, TR.b - g - kh, kw, kh);
    L.showCartoon[1] = R(TL.r - g - gw - g - kw, TL.t + g, kw, kh);
    L.showCartoon[0] = R(BL.l + g, BL.b - g - kh, kw, kh);
    // The call and win cartoons over the seat's discards.
    for (int pos = 0; pos < 4; ++pos) {
        const Rect& d = L.discard[pos];
        const int x = std::clamp((d.l + d.r) / 2 - kWin.cartoonW / 2, f.l, f.r - kWin.cartoonW);
        const int y = std::clamp((d.t + d.b) / 2 - kWin.cartoonH / 2, f.t, f.b - kWin.cartoonH);
        L.callCartoon[pos] = L.winCartoon[pos] = L.paoCartoon[pos] = { x, y };
    }

    // The players' panels, each in the corner at its seat's left hand, outside the walls:
    // the left seat's above its hand with its two name lines under it, the opposite seat's right
    // of its hand with its name line above, the right seat's under its hand, the own seat's
    // above its hand's left end with its name line under it.
    const int hand0Top = L.handFirst[0].y;
    L.avatar[0] = R(left0, std::min(f.t + edge, hand0Top - g - 2 * line - 2 - av), av, av);
    L.avatar[1] = R(opp.x + r[1].bw + (big ? 12 : 10), std::max(f.t + line + 4, T - g - av), av, av);
    L.avatar[2] = R(right2 - av, hand2Bottom + g + (big ? 6 : 4), av, av);
    L.avatar[3] = R(left0 + (big ? 8 : 14), hand2Bottom + g + (big ? 6 : 4), av, av);
    const int wind = big ? 22 : 18, mw = big ? 20 : 16, d = big ? 12 : 16;
    for (int pos = 0; pos < 4; ++pos) {
        const Rect& a = L.avatar[pos];
        L.doorWind[pos] = R(a.l, a.t, wind, wind);
        L.itemFlash[pos] = { (a.l + a.r) / 2, (a.t + a.b) / 2 };
        L.state[pos] = R(a.r + 2, a.b - 20, 44, 20);
    }
    // The felt ends right of the right seat's panel: its badge goes left, beyond the multiplier.
    L.state[2] = R(L.avatar[2].l - 70, L.avatar[2].t, 44, 20);
    // The multiplier beside the panel, its text turned like the seat's: the client draws a
    // turned text back over its point (left of it running down for the left seat, left of and
    // above it upside down for the opposite seat, above it running up for the right seat), so
    // the box's corner is put that far out; the box is as long as the three units the client
    // moves a flower line by for it. The banker's count and its number beyond the multiplier.
    const int ml = 3 * d;
    const int th = 22, tl = big ? 48 : 40; // the multiplier's text: height, room for its length
    const int bh2 = 24; // the banker's two lines of 12
    const Rect& a0 = L.avatar[0];
    const Rect& a1 = L.avatar[1];
    const Rect& a2 = L.avatar[2];
    const Rect& a3 = L.avatar[3];
    L.multiple[0] = R(a0.r + 2 + th, a0.t, mw, ml);
    L.multiple[1] = R(a1.r + 2 + tl, a1.t + 2 + th + d, ml, mw);
    L.multiple[2] = R(a2.l - 2 - th, a2.b, mw, ml);
    L.multiple[3] = R(a3.r + 2, a3.t, ml, mw);
    L.eastWin[0] = { a0.r + 2 + th + 2 + bh2, a0.t + 4 };
    L.eastWin[1] = { a1.r + 2 + tl, a1.t + 2 + th + d + bh2 };
    L.eastWin[2] = { a2.l - 2 - th - 2 - bh2, a2.b - 4 };
    L.eastWin[3] = { a3.r + 2, a3.t + th + 4 }; // a banker's multiplier is not moved down
    // Phrase bubbles and chat tips beside the panels.
    L.show[0] = { L.avatar[0].r + 4, L.avatar[0].t + av / 2 };
    L.tail[0] = { L.avatar[0].r, L.avatar[0].t + av / 2 };
    L.show[1] = { L.avatar[1].l - 4, L.avatar[1].t + av / 2 };
    L.tail[1] = { L.avatar[1].l, L.avatar[1].t + av / 2 };
    L.show[2] = { L.avatar[2].l - 4, L.avatar[2].t + av / 2 };
    L.tail[2] = { L.avatar[2].l, L.avatar[2].t + av / 2 };
    L.show[3] = { L.avatar[3].r + 4, L.avatar[3].t + av / 2 };
    L.tail[3] = { L.avatar[3].r, L.avatar[3].t + av / 2 };
    const int tipW = 164; // the phrase bubble picture's width
    // A bubble stands beyond what its seat shows beside the panel, which it would hide: the
    // multiplier where a banker count leaves it and a unit nearer the middle, the badge and the
    // banker count's two lines (the own seat's upright, the left seat's running down left of
    // its point, the right seat's running up right of it).
    L.soundTip[0] = { std::max({ L.multiple[0].r + d, L.state[0].r, L.eastWin[0].x }) + 4, a0.t };
    L.soundTip[1] = { L.avatar[1].l - 4 - tipW, L.avatar[1].t };
    L.soundTip[2] = { std::min({ L.multiple[2].l - d, L.state[2].l, L.eastWin[2].x }) - 4 - tipW, a2.t };
    L.soundTip[3] = { std::max({ L.multiple[3].r, L.state[3].r, L.eastWin[3].x + bh2 }) + 4, a3.t };

    // Flowers and the item badges after them, each seat's line in a corner of its own: the
    // client starts a line up to four units before the point given (three for the multiplier,
    // one more without a banker count), so each line's room begins that far back.
    const int fw = big ? 14 : 12, fh = big ? 16 : 14;
    const int back = 4 * d;
    const Rect fTL { TL.l + g, TL.t + g, 0, 0 };
    L.flower[0] = R(fTL.l, fTL.t + back, fw, fh); // down the top left corner's left edge
    L.flower[1] = R(TR.r - g - fw - back, TR.t + g + 6, fw, fh); // left along the top right corner's top
    L.flower[2] = R(BR.r - g - fw - (big ? 12 : 8), BR.b - g - fh - back, fw, fh); // up the bottom right corner
    L.flower[3] = R(own.x + g + back, buttonsTop + (bh - fh) / 2, fw, fh); // along the claim buttons' line
    // Meld choices above the own hand's left part, a second row over the first.
    const int plateW = L.showGroupFirstTile[0].x + 3 * r[19].bw + (big ? 6 : 5);
    const int plateH = L.showGroupFirstTile[0].y + r[19].bh + (big ? 6 : 5);
    const int lower = own.y - 2 - plateH, upper = lower - plateH - 4;
    const int px[3] = { own.x, own.x + plateW + 4, own.x + 2 * (plateW + 4) };
    const Pt plates[15] = { { px[2], lower }, { px[1], lower }, { px[2], lower }, { px[0], lower }, { px[1], lower },
        { px[2], lower }, { px[1], upper }, { px[2], upper }, { px[1], lower }, { px[2], lower }, { px[1], upper },
        { px[2], upper }, { px[0], lower }, { px[1], lower }, { px[2], lower } };
    for (int i = 0; i < 15; ++i)
        L.showGroup[i] = plates[i];
}

Layout Large()
{
    Layout L;
    L.large = true;
    L.W = 1024;
    L.H = 768;
    Tiles(L);
    L.caption = { 0, 0, 1024, 24 };
    L.miniHelp = { 814, 30, 1016, 152 };
    L.firstText = { 824, 40 };
    L.lineWidth = 182;
    L.lineHeight = 21;
    L.magicBar = { 814, 294, 1016, 318 };
    L.chat = { 814, 390, 1016, 756 };
    L.awardWnd = R(840, 322, AwardSize(true).W(), AwardSize(true).H());
    Rect* b = L.buttons;
    b[5] = R(966, 3, 22, 18);
    b[6] = R(992, 3, 22, 18);
    // The tool buttons in the right column, four to a row.
    const int tools[13] = { 12, 13, 14, 17, 15, 11, 16, 4, 7, 9, 8, 3, 18 };
    for (int i = 0; i < 13; ++i)
        b[tools[i]] = R(815 + (i % 4) * 51, 158 + (i / 4) * 34, 48, 30);
    L.showGroupFirstTile[0] = L.showGroupFirstTile[1] = { 34, 14 };
    L.showGroupIcon = R(4, 18, 26, 30);
    L.fanIcon88 = R(96, 1, 32, 14);
    PlaceTable(L);
    L.firstTip = { 8, 8, 64, 90 };
    L.fansInfo = { 2, 52 };
    L.leftTileInfo = { 2, 68 };
    L.resultWnd = { 123, 160 };
    L.soundWnd = { 506, 300 };
    L.scoreWnd = R(163, 190, kWin.scoreW, kWin.scoreH);
    L.helpWnd = { 88, 144 }; // over the middle of the table, clear of the side column
    L.callSetupWnd = { 300, 250 };
    L.multipleWnd = R(253, 300, kWin.multipleW, kWin.multipleH);
    L.winFailWnd = R(233, 214, kWin.winFailW, kWin.winFailH);
    L.fanHelperWnd = R(123, 164, kWin.fanHelperW, kWin.fanHelperH);
    L.itemTipPos = { 400, 640 };
    L.itemSelStone = R(313, 440, 179, 103);
    L.yesNoWnd = L.moPaiWnd = L.findWnd = R(253, 280, kWin.yesNoW, kWin.yesNoH);
    L.exchangeWnd = R(253, 284, kWin.exchangeW, kWin.exchangeH);
    L.newAdWnd = R(203, 234, 400, 300);
    return L;
}

Layout Small()
{
    Layout L;
    L.large = false;
    L.W = 800;
    L.H = 600;
    Tiles(L);
    L.caption = { 0, 0, 800, 20 };
    L.miniHelp = { 636, 24, 794, 130 };
    L.firstText = { 644, 32 };
    L.lineWidth = 146;
    L.lineHeight = 19;
    L.magicBar = { 636, 250, 794, 270 };
    L.chat = { 636, 340, 794, 592 };
    L.awardWnd = R(642, 272, AwardSize(false).W(), AwardSize(false).H());
    Rect* b = L.buttons;
    b[5] = R(748, 2, 20, 16);
    b[6] = R(772, 2, 20, 16);
    const int tools[13] = { 12, 13, 14, 17, 15, 11, 16, 4, 7, 9, 8, 3, 18 };
    for (int i = 0; i < 13; ++i)
        b[tools[i]] = R(637 + (i % 4) * 39, 134 + (i / 4) * 29, 38, 26);
    L.showGroupFirstTile[0] = L.showGroupFirstTile[1] = { 28, 11 };
    L.showGroupIcon = R(3, 13, 22, 24);
    L.fanIcon88 = R(74, 1, 26, 11);
    PlaceTable(L);
    L.firstTip = { 6, 6, 50, 72 };
    L.fansInfo = { 1, 42 };
    L.leftTileInfo = { 1, 56 };
    L.resultWnd = { 35, 80 };
    L.soundWnd = { 330, 220 };
    L.scoreWnd = R(75, 130, kWin.scoreW, kWin.scoreH);
    L.helpWnd = { 0, 60 }; // the large picture: as far left as it goes
    L.callSetupWnd = { 200, 180 };
    L.multipleWnd = R(165, 225, kWin.multipleW, kWin.multipleH);
    L.winFailWnd = R(145, 170, kWin.winFailW, kWin.winFailH);
    L.fanHelperWnd = R(35, 80, kWin.fanHelperW, kWin.fanHelperH);
    L.itemTipPos = { 315, 500 };
    L.itemSelStone = R(226, 350, 179, 103);
    L.yesNoWnd = L.moPaiWnd = L.findWnd = R(165, 215, kWin.yesNoW, kWin.yesNoH);
    L.exchangeWnd = R(165, 220, kWin.exchangeW, kWin.exchangeH);
    L.newAdWnd = R(115, 150, 400, 300);
    return L;
}

// The INI text, one section after the other.
class Ini {
public:
    std::string text;
    void Section(const std::string& name) { text += (text.empty() ? "[" : "\r\n[") + name + "]\r\n"; }
    void Key(const std::string& key, const std::string& value) { text += key + "=" + value + "\r\n"; }
    void Rc(const std::string& key, Rect r)
    {
        Key(key, std::to_string(r.l) + "," + std::to_string(r.t) + "," + std::to_string(r.r) + "," + std::to_string(r.b));
    }
    void P(const std::string& key, Pt p) { Key(key, std::to_string(p.x) + "," + std::to_string(p.y)); }
    void N(const std::string& key, int n) { Key(key, std::to_string(n)); }
};

std::string K(const char* base, int i) { return std::string(base) + std::to_string(i); }

void MainSections(Ini& f, const Layout& L, char c)
{
    const std::string p(1, c);
    f.Section(p + "MainWnd");
    f.Rc("rcChatDlg", L.chat);
    f.Rc("rcCaption", L.caption);
    f.Rc("rcMagicBar", L.magicBar);
    for (int i = 0; i < 19; ++i)
        f.Rc(K("rcMainButton", i), L.buttons[i]);
    for (int i = 0; i < 4; ++i)
        f.Rc(K("rcAvatar", i), L.avatar[i]);
    for (int i = 0; i < 4; ++i) {
        f.P(K("ptShow", i), L.show[i]);
        f.P(K("ptTail", i), L.tail[i]);
    }
    for (int i = 0; i < 4; ++i) {
        f.Rc(K("rcShowCartoon", i), L.showCartoon[i]);
        f.P(K("ptCallCartoon", i), L.callCartoon[i]);
        f.P(K("ptWinCartoon", i), L.winCartoon[i]);
        f.P(K("ptPaoCartoon", i), L.paoCartoon[i]);
    }
    f.Rc("rcMiniHelp", L.miniHelp);
    f.P("ptFirstText", L.firstText);
    f.N("nLineWidth", L.lineWidth);
    f.N("nLineHeight", L.lineHeight);
    for (int i = 0; i < 2; ++i)
        f.Rc(K("rcRoundWind", i), L.roundWind[i]);
    for (int i = 0; i < 4; ++i) {
        f.Rc(K("rcDoorWind", i), L.doorWind[i]);
        f.Rc(K("rcMultiple", i), L.multiple[i]);
        f.P(K("ptEastWin", i), L.eastWin[i]);
        f.Rc(K("rcFlower", i), L.flower[i]);
    }
    f.P("ptDecideHunTile", L.decideHun);
    for (int i = 0; i < 4; ++i)
        f.Rc(K("rcTileWall", i), L.wall[i]);
    for (int i = 0; i < 4; ++i) {
        f.P(K("ptHandFirstTile", i), L.handFirst[i]);
        f.P(K("ptShowFirstTile", i), L.showFirst[i]);
    }
    for (int i = 0; i < 4; ++i)
        f.Rc(K("rcDiscardTile", i), L.discard[i]);
    for (int i = 0; i < 4; ++i) {
        f.Rc(K("rcDiscardTileShadow", i), L.discardShadow[i]);
        f.Rc(K("rcState", i), L.state[i]);
    }
    for (int i = 0; i < 15; ++i)
        f.P(K("ptShowGroup", i), L.showGroup[i]);
    for (int i = 0; i < 2; ++i)
        f.P(K("ptShowGroupFirstTile", i), L.showGroupFirstTile[i]);
    f.Rc("rcShowGroupIcon", L.showGroupIcon);
    f.Rc("rc88FanIcon", L.fanIcon88);
    f.Rc("rcDiceDomain", L.diceDomain);

    f.Section(p + "Timer");
    f.Rc("rcOrb", L.orb);
    f.Rc("rcNumber", L.number);
    f.Rc("rcSandglass", L.sandglass);
    for (int i = 0; i < 4; ++i)
        f.Rc(K("rcArrow", i), L.arrow[i]);

    f.Section(p + "Calltip");
    f.Rc("rcFirstTip", L.firstTip);
    f.P("ptFansInfo", L.fansInfo);
    f.P("ptLeftTileInfo", L.leftTileInfo);
}

// The game windows' own coordinates are the same in both classes (their pictures always take
// the large letter); only where each window stands differs.
void WindowSections(Ini& f, const Layout& L, char c)
{
    const std::string p(1, c);
    f.Section(p + "ResultWnd");
    f.P("ptResultWnd", L.resultWnd);
    f.Rc("rcAdvert", { 364, 172, 544, 304 });
    f.P("ptHandTile", { 20, 58 });
    f.P("ptWinTile", { 496, 58 });
    f.P("ptFlowerTile", { 20, 114 });
    f.Rc("rcFans", { 24, 172, 330, 194 });
    f.Rc("rcMark", { 476, 126, 546, 162 });
    f.P("ptFan", { 24, 312 });
    f.P("ptBtn0", { 440, 394 });
    f.P("ptBtn1", { 440, 352 });
    f.Rc("rcTimer", { 474, 352, 490, 376 });
    f.Rc("rcScrollBar", { 334, 172, 350, 304 });
    f.Rc("rcWinMode", { 476, 106, 546, 124 });
    f.P("ptDrawn", { 120, 56 });
    f.P("ptDrawnText", { 244, 176 });
    for (int i = 0; i < 4; ++i) {
        const int y = 346 + ((i + 1) % 4) * 22;
        f.P(K("ptSign", i), { 300, y + 2 });
        f.Rc(K("rcScore", i), { 318, y, 332, y + 20 });
        f.P(K("ptDigit", i), { 392, y + 2 });
        f.Rc(K("rcNickName", i), { 24, y, 154, y + 20 });
        f.Rc(K("rcState", i), { 156, y, 296, y + 20 });
    }
    f.N("nNumber", 18);
    f.Rc("rcRoundEndTip", { 364, 310, 544, 336 });

    f.Section(p + "ThemeSoundWnd");
    f.P("ptWnd", L.soundWnd);
    for (int i = 0; i < 4; ++i)
        f.P(K("ptTip", i), L.soundTip[i]);
    f.Rc("rcInnerWnd", { 14, 66, 266, 246 });
    f.Rc("rcTipWnd", { 14, 10, 150, 46 });
    f.Rc("rcSelect", { 2, 3, 14, 17 });
    f.Rc("rcScrollBar", { 270, 66, 286, 246 });
    for (int i = 0; i < 7; ++i)
        f.P(K("ptBtn", i), { 12 + i * 40, 36 });
    f.Rc("rcChatSwitch", { 222, 6, 262, 28 });

    // Only the window rectangle of the score window follows the layout class.
    f.Section(p + "ScoreWnd");
    f.Rc("rcWnd", L.scoreWnd);
    if (c == 'l') {
        f.P("ptList", { 16, 46 });
        f.P("ptTile", { 20, 236 });
        f.N("nRowHeigt", 18);
        f.N("cnFirstColWidth", 73);
        f.N("nColWidth", 80);
        f.N("cnMaxRow", 9);
        f.N("cnMaxCol", 5);
        f.Rc("rcScrollBar", { 409, 46, 425, 208 }); // right of the last column
        f.Rc("rcOkBtn", { 384, 298, 464, 328 });
        f.P("ptDefault", { 0, 226 });
    }

    f.Section(p + "HelpWnd");
    f.P("ptWnd", L.helpWnd);
    if (c == 'l') {
        f.Rc("rcHelp", { 12, 40, 628, 442 });
        f.P("ptBtnClose", { 606, 6 });
        f.P("ptBtnView", { 20, 452 });
    }

    f.Section(p + "CallSetupWnd");
    f.P("ptWnd", L.callSetupWnd);

    f.Section(p + "MultipleScore");
    f.Rc("rcWnd", L.multipleWnd);
    f.Rc("rcTimer", { 246, 4, 262, 28 });
    for (int i = 0; i < 5; ++i)
        f.Rc(K("rcButton", i), R(15 + i * 55, 58, 50, 32));
    f.P("ptTip", { 20, 112 });
    f.Rc("rcFlagDistance", { -4, -4, 4, 4 });

    f.Section(p + "Award");
    const Rect a = AwardSize(L.large);
    f.Rc("rcWnd", L.awardWnd);
    f.P("ptRequest1", { 10, 10 });
    f.P("ptRequest2", { 10, 40 });
    f.P("ptAward1", { a.W() - 42, 17 });
    f.P("ptAward2", { a.W() - 42, 47 });

    f.Section(p + "WinFail");
    f.Rc("rcWnd", L.winFailWnd);
    f.Rc("rcFans", { 24, 92, 296, 116 });
    f.P("ptFan", { 24, 176 });
    f.P("ptTimer", { 290, 8 });
    f.Rc("rcScrollBar", { 302, 92, 318, 164 });

    f.Section(p + "FanHelper");
    f.Rc("rcWnd", L.fanHelperWnd);
    for (int i = 0; i < 5; ++i)
        f.P(K("ptWinStyle", i), { 24 + i * 104, 252 });
    for (int i = 0; i < 3; ++i)
        f.P(K("ptBtn", i), { 150 + i * 92, 392 });
    f.P("ptFirstTile", { 24, 188 });
    f.Rc("rcResult", { 24, 284, 512, 304 }); // one row of the fan list; the hint takes five
    f.Rc("rcScrollBar", { 516, 284, 532, 380 });
    f.P("ptSun", { 500, 44 });
    f.Rc("rcBtn3", { 460, 392, 540, 422 });

    f.Section(p + "Item");
    f.P("ptTipPos", L.itemTipPos);
    f.Rc("rcItemSelStone", L.itemSelStone);
    for (int i = 0; i < 4; ++i)
        f.P(K("ptItemFlash", i), L.itemFlash[i]);

    f.Section(p + "ItemDlgYesNo");
    f.Rc("rcWnd", L.yesNoWnd);
    f.Rc("rcBtnOK", { 60, 124, 140, 154 });
    f.Rc("rcBtnCancel", { 160, 124, 240, 154 });
    f.P("ptTime", { 262, 8 });
    for (int i = 0; i < 4; ++i)
        f.P(K("ptTile", i), { 90 + i * 34, 62 });
    f.P("ptBuffer", { 24, 44 });

    f.Section(p + "ItemDlgMoPai");
    f.Rc("rcWnd", L.moPaiWnd);
    f.Rc("rcBtnAgain", { 60, 124, 140, 154 });
    f.Rc("rcBtnOK", { 160, 124, 240, 154 });
    f.P("ptTime", { 262, 8 });
    for (int i = 0; i < 2; ++i)
        f.P(K("ptTile", i), { 112 + i * 44, 62 });
    f.P("ptBuffer", { 24, 44 });

    f.Section(p + "ItemFindInfo");
    f.Rc("rcWnd", L.findWnd);
    f.P("ptTime", { 262, 8 });
    for (int i = 0; i < 4; ++i)
        f.P(K("ptCount", i), { 40 + i * 64, 104 });
    f.Rc("rcBtnOK", { 110, 128, 190, 158 });
    f.P("ptTile", { 134, 46 });

    f.Section(p + "Exchange");
    f.Rc("rcWnd", L.exchangeWnd);
    for (int i = 0; i < 3; ++i)
        f.P(K("ptBtn", i), { 22 + i * 90, 96 });

    f.Section(p + "NewAD");
    f.Rc("rcWnd", L.newAdWnd);
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

const Layout& LayoutFor(bool large)
{
    static const Layout s_large = Large();
    static const Layout s_small = Small();
    return large ? s_large : s_small;
}

bool WriteThemeFiles(const std::string& folder)
{
    Ini theme;
    theme.Section("theme");
    theme.Key("theme", "default");
    Ini f;
    for (char c : { 'l', 'm' }) {
        MainSections(f, LayoutFor(c == 'l'), c);
        WindowSections(f, LayoutFor(c == 'l'), c);
    }
    // The timings stay at the client's defaults, which follow the machine's speed; the keys are
    // listed for whoever tunes them.
    f.Section("CartoonConfig");
    const char* names[14] = { "Up", "Move", "Discard", "Sort", "DrawTile", "HunTile", "ShowTile", "Dice", "Shuffle",
        "PushTile", "Call", "Win", "Award", "LightBall" };
    for (const char* name : names)
        f.text += std::string(";") + name + "IntervalTime=\r\n;" + name + "LoopCount=\r\n";
    // The table texts' face, written in the theme file's code page (GBK).
    f.Section("Font");
    f.Key("FontName", "\xCB\xCE\xCC\xE5");
    f.N("FontHeight", 12);
    f.N("FontHeight2", 14);
    return WriteText(Join(folder, "TAVK.ini"), theme.text) && WriteText(Join(folder, "default.thm"), f.text);
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

} // namespace themegen
