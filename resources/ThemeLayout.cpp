// The two layouts of the default theme and the theme files that carry them. The table area
// lies left of the chat column; each seat's discards grow from its own side in a pinwheel
// around the countdown dial, inside the four walls.
#include "ThemeGen.h"

#include <cstdio>

namespace themegen {

const WindowSizes kWin {};

Rect AwardSize(bool large) { return large ? R(0, 0, 202, 64) : R(0, 0, 158, 64); }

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

void Tiles(Layout& L)
{
    static const int kSmall[20] = { 19, 6, 19, 19, 9, 9, 9, 16, 7, 7, 7, 16, 7, 7, 7, 7, 9, 9, 9, 9 };
    static const int kLarge[20] = { 26, 6, 26, 23, 12, 13, 12, 20, 9, 9, 9, 20, 9, 9, 9, 9, 12, 12, 12, 12 };
    for (int i = 0; i < 20; ++i)
        L.spacing[i] = L.large ? kLarge[i] : kSmall[i];
    using T = TileLook;
    TileRow* r = L.rows;
    if (L.large) {
        r[0] = Row(T::StandLeft, 24, 48);
        r[1] = Row(T::StandTop, 30, 44);
        r[2] = Row(T::StandRight, 24, 48);
        r[3] = Row(T::StandOwn, 44, 82, 40, 54, 0, 0, 24);
        r[4] = Row(T::LieUp, 42, 42, 38, 28, 10, 1);
        r[5] = Row(T::LieUp, 30, 46, 26, 34, 8, 2);
        r[6] = Row(T::LieUp, 42, 42, 38, 28, 10, 3);
        r[7] = Row(T::LieUp, 40, 66, 36, 46, 16, 0);
        r[12] = Row(T::LieDown, 34, 32, 0, 0, 8);
        r[13] = Row(T::LieDown, 24, 38, 0, 0, 8);
    } else {
        r[0] = Row(T::StandLeft, 18, 36);
        r[1] = Row(T::StandTop, 23, 34);
        r[2] = Row(T::StandRight, 18, 36);
        r[3] = Row(T::StandOwn, 34, 64, 30, 42, 0, 0, 18);
        r[4] = Row(T::LieUp, 32, 32, 28, 21, 7, 1);
        r[5] = Row(T::LieUp, 23, 37, 19, 26, 7, 2);
        r[6] = Row(T::LieUp, 32, 32, 28, 21, 7, 3);
        r[7] = Row(T::LieUp, 32, 52, 28, 36, 12, 0);
        r[12] = Row(T::LieDown, 26, 26, 0, 0, 6);
        r[13] = Row(T::LieDown, 19, 30, 0, 0, 6);
    }
    for (int i = 8; i <= 11; ++i) {
        r[i] = r[i - 4];
        r[i].look = T::LieDown;
        r[i].fw = r[i].fh = 0;
    }
    r[14] = r[12];
    r[15] = r[13];
    r[16] = r[4];
    r[17] = r[5];
    r[18] = r[6];
    r[19] = r[5];
    r[19].rot = 0;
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
    L.awardWnd = { 814, 322, 1016, 386 };
    Rect* b = L.buttons;
    b[0] = R(361, 327, 84, 34); // "mainbutton0.bmp" has one size for both classes
    b[10] = R(464, 624, 72, 38);
    b[2] = R(544, 624, 72, 38);
    b[1] = R(624, 624, 72, 38);
    b[5] = R(966, 3, 22, 18);
    b[6] = R(992, 3, 22, 18);
    // The tool buttons in the right column, four to a row.
    const int tools[13] = { 12, 13, 14, 17, 15, 11, 16, 4, 7, 9, 8, 3, 18 };
    for (int i = 0; i < 13; ++i)
        b[tools[i]] = R(815 + (i % 4) * 51, 158 + (i / 4) * 34, 48, 30);

    L.avatar[0] = R(10, 36, 76, 76);
    L.avatar[1] = R(626, 42, 76, 76);
    L.avatar[2] = R(726, 604, 76, 76);
    L.avatar[3] = R(10, 604, 76, 76);
    L.show[0] = { 90, 74 };
    L.tail[0] = { 86, 74 };
    L.show[1] = { 620, 80 };
    L.tail[1] = { 626, 80 };
    L.show[2] = { 720, 640 };
    L.tail[2] = { 726, 640 };
    L.show[3] = { 90, 640 };
    L.tail[3] = { 86, 640 };
    const Pt cartoon[4] = { { 110, 290 }, { 320, 100 }, { 530, 290 }, { 320, 460 } };
    const Pt badge[4] = { { 150, 330 }, { 368, 150 }, { 590, 330 }, { 368, 560 } };
    for (int i = 0; i < 4; ++i) {
        L.showCartoon[i] = R(badge[i].x, badge[i].y, 72, 40);
        L.callCartoon[i] = L.winCartoon[i] = L.paoCartoon[i] = cartoon[i];
    }
    L.roundWind[0] = R(341, 246, 60, 24);
    L.roundWind[1] = R(405, 246, 60, 24);
    L.doorWind[0] = R(10, 36, 22, 22);
    L.doorWind[1] = R(626, 42, 22, 22);
    L.doorWind[2] = R(726, 604, 22, 22);
    L.doorWind[3] = R(10, 604, 22, 22);
    L.multiple[0] = R(88, 36, 20, 76);
    L.multiple[1] = R(704, 60, 76, 20);
    L.multiple[2] = R(704, 604, 20, 76);
    L.multiple[3] = R(10, 704, 76, 20);
    L.eastWin[0] = { 12, 168 };
    L.eastWin[1] = { 780, 118 };
    L.eastWin[2] = { 712, 740 };
    L.eastWin[3] = { 24, 728 };
    L.flower[0] = R(55, 240, 14, 16);
    L.flower[1] = R(700, 124, 14, 16);
    L.flower[2] = R(780, 480, 14, 16);
    L.flower[3] = R(184, 648, 14, 16);
    L.decideHun = { 120, 40 };
    L.wall[0] = { 129, 144, 163, 544 };
    L.wall[1] = { 199, 100, 607, 138 };
    L.wall[2] = { 643, 144, 677, 544 };
    L.wall[3] = { 199, 566, 607, 604 };
    L.handFirst[0] = { 30, 190 };
    L.handFirst[1] = { 560, 38 };
    L.handFirst[2] = { 752, 540 };
    L.handFirst[3] = { 96, 676 };
    L.showFirst[0] = { 70, 158 };
    L.showFirst[1] = { 520, 38 };
    L.showFirst[2] = { 704, 480 };
    L.showFirst[3] = { 96, 692 };
    L.discard[0] = { 169, 452, 547, 542 };
    L.discard[1] = { 169, 146, 259, 452 };
    L.discard[2] = { 259, 146, 637, 236 };
    L.discard[3] = { 547, 236, 637, 542 };
    L.discardShadow[0] = R(262, 354, 56, 94);
    L.discardShadow[1] = R(262, 240, 56, 94);
    L.discardShadow[2] = R(488, 240, 56, 94);
    L.discardShadow[3] = R(488, 354, 56, 94);
    L.state[0] = R(26, 144, 44, 20);
    L.state[1] = R(716, 84, 44, 20);
    L.state[2] = R(742, 712, 44, 20);
    L.state[3] = R(26, 698, 44, 20);
    // Meld-choice plates above the own hand: one row of up to three, a second row above.
    const int px[3] = { 100, 236, 372 }, lower = 604, upper = 534;
    const Pt plates[15] = { { px[2], lower }, { px[1], lower }, { px[2], lower }, { px[0], lower }, { px[1], lower },
        { px[2], lower }, { px[1], upper }, { px[2], upper }, { px[1], lower }, { px[2], lower }, { px[1], upper },
        { px[2], upper }, { px[0], lower }, { px[1], lower }, { px[2], lower } };
    for (int i = 0; i < 15; ++i)
        L.showGroup[i] = plates[i];
    L.showGroupFirstTile[0] = L.showGroupFirstTile[1] = { 34, 14 };
    L.showGroupIcon = R(4, 18, 26, 30);
    L.fanIcon88 = R(96, 1, 32, 14);
    L.diceDomain = { 259, 236, 547, 452 };
    L.orb = R(348, 289, 110, 110);
    L.number = R(379, 327, 24, 34);
    L.sandglass = R(389, 322, 28, 44);
    L.arrow[0] = R(354, 333, 22, 22);
    L.arrow[1] = R(392, 295, 22, 22);
    L.arrow[2] = R(430, 333, 22, 22);
    L.arrow[3] = R(392, 371, 22, 22);
    L.firstTip = { 8, 8, 64, 90 };
    L.fansInfo = { 2, 52 };
    L.leftTileInfo = { 2, 68 };
    L.resultWnd = { 123, 160 };
    L.soundWnd = { 506, 300 };
    L.soundTip[0] = { 90, 120 };
    L.soundTip[1] = { 430, 92 };
    L.soundTip[2] = { 560, 600 };
    L.soundTip[3] = { 90, 536 };
    L.scoreWnd = R(163, 190, kWin.scoreW, kWin.scoreH);
    L.helpWnd = { 192, 144 };
    L.callSetupWnd = { 300, 250 };
    L.multipleWnd = R(253, 300, kWin.multipleW, kWin.multipleH);
    L.winFailWnd = R(233, 214, kWin.winFailW, kWin.winFailH);
    L.fanHelperWnd = R(123, 164, kWin.fanHelperW, kWin.fanHelperH);
    L.itemTipPos = { 400, 640 };
    L.itemSelStone = R(313, 440, 179, 103);
    L.itemFlash[0] = { 48, 74 };
    L.itemFlash[1] = { 664, 80 };
    L.itemFlash[2] = { 764, 642 };
    L.itemFlash[3] = { 48, 642 };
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
    L.awardWnd = { 636, 272, 794, 336 };
    Rect* b = L.buttons;
    b[0] = R(273, 255, 84, 34);
    b[10] = R(352, 486, 56, 30);
    b[2] = R(414, 486, 56, 30);
    b[1] = R(476, 486, 56, 30);
    b[5] = R(748, 2, 20, 16);
    b[6] = R(772, 2, 20, 16);
    const int tools[13] = { 12, 13, 14, 17, 15, 11, 16, 4, 7, 9, 8, 3, 18 };
    for (int i = 0; i < 13; ++i)
        b[tools[i]] = R(637 + (i % 4) * 39, 134 + (i / 4) * 29, 38, 26);

    L.avatar[0] = R(6, 28, 60, 60);
    L.avatar[1] = R(480, 32, 60, 60);
    L.avatar[2] = R(568, 476, 60, 60);
    L.avatar[3] = R(6, 462, 60, 60);
    L.show[0] = { 70, 58 };
    L.tail[0] = { 66, 58 };
    L.show[1] = { 476, 62 };
    L.tail[1] = { 480, 62 };
    L.show[2] = { 564, 506 };
    L.tail[2] = { 568, 506 };
    L.show[3] = { 70, 492 };
    L.tail[3] = { 66, 492 };
    const Pt cartoon[4] = { { 80, 200 }, { 230, 80 }, { 380, 200 }, { 230, 350 } };
    const Pt badge[4] = { { 96, 240 }, { 280, 120 }, { 460, 240 }, { 280, 400 } };
    for (int i = 0; i < 4; ++i) {
        L.showCartoon[i] = R(badge[i].x, badge[i].y, 72, 40);
        L.callCartoon[i] = L.winCartoon[i] = L.paoCartoon[i] = cartoon[i];
    }
    L.roundWind[0] = R(267, 194, 46, 18);
    L.roundWind[1] = R(317, 194, 46, 18);
    L.doorWind[0] = R(6, 28, 18, 18);
    L.doorWind[1] = R(480, 32, 18, 18);
    L.doorWind[2] = R(568, 476, 18, 18);
    L.doorWind[3] = R(6, 462, 18, 18);
    L.multiple[0] = R(68, 28, 16, 60);
    L.multiple[1] = R(544, 40, 60, 16);
    L.multiple[2] = R(548, 476, 16, 60);
    L.multiple[3] = R(6, 546, 60, 16);
    L.eastWin[0] = { 8, 122 };
    L.eastWin[1] = { 604, 92 };
    L.eastWin[2] = { 556, 590 };
    L.eastWin[3] = { 12, 564 };
    L.flower[0] = R(43, 200, 12, 14);
    L.flower[1] = R(520, 96, 12, 14);
    L.flower[2] = R(614, 380, 12, 14);
    L.flower[3] = R(150, 498, 12, 14);
    L.decideHun = { 92, 30 };
    L.wall[0] = { 105, 107, 131, 437 };
    L.wall[1] = { 154, 76, 477, 106 };
    L.wall[2] = { 500, 107, 526, 437 };
    L.wall[3] = { 154, 446, 477, 476 };
    L.handFirst[0] = { 22, 150 };
    L.handFirst[1] = { 430, 30 };
    L.handFirst[2] = { 592, 420 };
    L.handFirst[3] = { 74, 530 };
    L.showFirst[0] = { 60, 126 };
    L.showFirst[1] = { 400, 30 };
    L.showFirst[2] = { 544, 380 };
    L.showFirst[3] = { 74, 542 };
    L.discard[0] = { 137, 364, 425, 433 };
    L.discard[1] = { 137, 112, 206, 364 };
    L.discard[2] = { 206, 112, 494, 181 };
    L.discard[3] = { 425, 181, 494, 433 };
    L.discardShadow[0] = R(209, 290, 42, 72);
    L.discardShadow[1] = R(209, 184, 42, 72);
    L.discardShadow[2] = R(380, 184, 42, 72);
    L.discardShadow[3] = R(380, 290, 42, 72);
    L.state[0] = R(68, 96, 44, 20);
    L.state[1] = R(550, 60, 44, 20);
    L.state[2] = R(576, 568, 44, 20);
    L.state[3] = R(14, 540, 44, 20);
    const int px[3] = { 74, 180, 286 }, lower = 475, upper = 420;
    const Pt plates[15] = { { px[2], lower }, { px[1], lower }, { px[2], lower }, { px[0], lower }, { px[1], lower },
        { px[2], lower }, { px[1], upper }, { px[2], upper }, { px[1], lower }, { px[2], lower }, { px[1], upper },
        { px[2], upper }, { px[0], lower }, { px[1], lower }, { px[2], lower } };
    for (int i = 0; i < 15; ++i)
        L.showGroup[i] = plates[i];
    L.showGroupFirstTile[0] = L.showGroupFirstTile[1] = { 28, 11 };
    L.showGroupIcon = R(3, 13, 22, 24);
    L.fanIcon88 = R(74, 1, 26, 11);
    L.diceDomain = { 206, 181, 425, 364 };
    L.orb = R(275, 232, 80, 80);
    L.number = R(297, 259, 18, 26);
    L.sandglass = R(304, 255, 22, 34);
    L.arrow[0] = R(280, 264, 16, 16);
    L.arrow[1] = R(307, 237, 16, 16);
    L.arrow[2] = R(334, 264, 16, 16);
    L.arrow[3] = R(307, 291, 16, 16);
    L.firstTip = { 6, 6, 50, 72 };
    L.fansInfo = { 1, 42 };
    L.leftTileInfo = { 1, 56 };
    L.resultWnd = { 35, 80 };
    L.soundWnd = { 330, 220 };
    L.soundTip[0] = { 70, 100 };
    L.soundTip[1] = { 300, 70 };
    L.soundTip[2] = { 400, 420 };
    L.soundTip[3] = { 70, 410 };
    L.scoreWnd = R(75, 130, kWin.scoreW, kWin.scoreH);
    L.helpWnd = { 80, 60 };
    L.callSetupWnd = { 200, 180 };
    L.multipleWnd = R(165, 225, kWin.multipleW, kWin.multipleH);
    L.winFailWnd = R(145, 170, kWin.winFailW, kWin.winFailH);
    L.fanHelperWnd = R(35, 80, kWin.fanHelperW, kWin.fanHelperH);
    L.itemTipPos = { 315, 500 };
    L.itemSelStone = R(226, 350, 179, 103);
    L.itemFlash[0] = { 36, 58 };
    L.itemFlash[1] = { 510, 62 };
    L.itemFlash[2] = { 598, 506 };
    L.itemFlash[3] = { 36, 492 };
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
        f.Rc("rcScrollBar", { 412, 46, 428, 208 });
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
    f.Rc("rcResult", { 24, 284, 512, 380 });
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
