// The default table theme's generator: the layout of both size classes (the large one for a
// window of 1024 x 768, the small one for 800 x 600), the tile sheets, and every picture of the
// table and its game windows. ThemeGen.md beside it writes down the cell layouts it chose.
#pragma once

#include "ThemeCanvas.h"

#include <string>
#include <vector>

namespace themegen {

struct Rect {
    int l = 0, t = 0, r = 0, b = 0;
    int W() const { return r - l; }
    int H() const { return b - t; }
};
struct Pt {
    int x = 0, y = 0;
};
inline Rect R(int x, int y, int w, int h) { return { x, y, x + w, y + h }; }

// One picture row of the tile sheets: body cell size, where the face cell lies in the body, and
// how the tile is seen.
enum class TileLook {
    StandLeft, // a side seat's hidden hand: top surface and the near end
    StandRight,
    StandTop, // the opposite seat's hidden hand: top surface and the back
    StandOwn, // the own hand: top surface and the face
    LieUp, // face up on the table, the near edge showing
    LieDown, // face down: the back up
};
struct TileRow {
    int bw = 0, bh = 0; // body cell
    int fw = 0, fh = 0; // face cell (0: the row has no face sheet)
    int fx = 2, fy = 2; // the face cell's place in the body
    int thick = 0; // near edge of a lying tile
    int tail = 0; // rows below the near edge left outside the tile, where the next tile overlaps
    int rot = 0; // quarter turns of the face art, clockwise
    TileLook look = TileLook::LieUp;
};

struct Layout {
    bool large = true;
    int W = 1024, H = 768;
    TileRow rows[20];
    int spacing[20];

    // MainWnd
    Rect chat, caption, magicBar, buttons[19], avatar[4];
    Pt show[4], tail[4];
    Rect showCartoon[4];
    Pt callCartoon[4], winCartoon[4], paoCartoon[4];
    Rect miniHelp;
    Pt firstText;
    int lineWidth = 190, lineHeight = 21;
    Rect roundWind[2], doorWind[4], multiple[4];
    Pt eastWin[4];
    Rect flower[4];
    Pt decideHun;
    Rect wall[4];
    Pt handFirst[4], showFirst[4];
    Rect discard[4], discardShadow[4], state[4];
    Pt showGroup[15], showGroupFirstTile[2];
    Rect showGroupIcon, fanIcon88, diceDomain;
    // Timer
    Rect orb, number, sandglass, arrow[4];
    // Calltip
    Rect firstTip;
    Pt fansInfo, leftTileInfo;
    // Windows placed in the table (client coordinates unless said)
    Pt resultWnd;
    Pt soundWnd, soundTip[4];
    Rect scoreWnd;
    Pt helpWnd; // screen coordinates
    Pt callSetupWnd;
    Rect multipleWnd, awardWnd, winFailWnd, fanHelperWnd;
    // Derived areas the pictures and ThemeGen.md speak of: the felt, the box inside the walls.
    Rect felt, inner;
    Pt itemTipPos;
    Rect itemSelStone;
    Pt itemFlash[4];
    Rect yesNoWnd, moPaiWnd, findWnd, exchangeWnd, newAdWnd;
};

const Layout& LayoutFor(bool large);
// The picture sizes the layout rests on: cartoons, the award window, the game windows.
struct WindowSizes {
    int cartoonW = 168, cartoonH = 104;
    int resultW = 560, resultH = 440;
    int scoreW = 480, scoreH = 340;
    int helpW = 640, helpH = 480;
    int multipleW = 300, multipleH = 150;
    int winFailW = 340, winFailH = 260;
    int fanHelperW = 560, fanHelperH = 440;
    int yesNoW = 300, yesNoH = 170;
    int findW = 300, findH = 170;
    int exchangeW = 300, exchangeH = 160;
    int soundW = 300, soundH = 270;
};
extern const WindowSizes kWin;
// The award window follows the layout class.
Rect AwardSize(bool large);

// Writes "TAVK.ini" and "<theme>.thm" into the folder.
bool WriteThemeFiles(const std::string& folder);

// Each writes its pictures into the theme folder (folder/default) or the tile folder
// (folder/tile); false when one could not be written.
bool WriteTiles(const std::string& folder, const std::string& svgFolder);
bool WriteHelperTiles(const std::string& themeFolder, const std::string& svgFolder);
bool WriteTablePictures(const std::string& folder, const std::string& svgFolder);
bool WriteWindowPictures(const std::string& folder);

// The palette shared by every picture.
namespace pal {
const Rgb kFelt { 24, 92, 62 };
const Rgb kFeltDark { 14, 60, 40 };
const Rgb kLacquer { 92, 30, 22 };
const Rgb kLacquerDark { 52, 16, 12 };
const Rgb kWood { 70, 44, 30 };
const Rgb kWoodDark { 40, 24, 16 };
const Rgb kGold { 222, 184, 96 };
const Rgb kGoldLight { 250, 226, 150 };
const Rgb kGoldDark { 150, 110, 46 };
const Rgb kCream { 246, 238, 214 };
const Rgb kInk { 46, 30, 20 };
const Rgb kJade { 30, 120, 90 };
const Rgb kJadeDark { 14, 70, 52 };
const Rgb kIvory { 244, 240, 226 };
const Rgb kBack { 22, 116, 78 }; // tile backs
const Rgb kBackDark { 10, 72, 46 };
} // namespace pal

// Shared painters.
// A window panel w x h: rounded frame, title band with caption (empty: none), body.
Picture Panel(int w, int h, const std::string& title, bool dark);
// A button strip of n cells of w x h; cell i is drawn in state look[i] (0 normal, 1 hot,
// 2 pressed, 3 disabled, 4 lit) with caption[i]; the corners are keyed onto under.
Picture ButtonStrip(int w, int h, const std::vector<int>& look, const std::vector<std::string>& caption,
    double fontSize, Rgb under, bool gold);
// Left half the picture (black outside), right half its mask (black inside, white outside).
Picture PictureAndMask(const Canvas& art);
std::string Join(const std::string& folder, const std::string& name);
bool MakeFolder(const std::string& path);

} // namespace themegen
