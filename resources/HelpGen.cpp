// Writes the game's local help beside the program: "help\index.html" (GBK, the program's code
// page) with the table's win rule, the no-fan hand, then a section for every fan id 0 to 100
// under the anchor "fan_%03d" (its name, points and what the table counts for it), the fans a
// count can reach first and the others apart; and a picture "help\fan_%03d.gif" for every fan:
// its name and points, over a few of the default theme's tile faces where the fan is about tiles.
// The names come from the resource library's strings 13000 + id, the faces from the theme's
// "default\LFanHelperTile.bmp", so both are built first. The same bytes every build (the host's
// fixed font table draws the text).
//
// HelpGen <program folder>
#include "GifWriter.h"
#include "HelpFans.h"
#include "host/codec/codec.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/gdi/draw.h"
#include "host/gdi/font.h"
#include "host/gdi/object.h"
#include "host/gdi/text.h"
#include "host/sys/module.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using helpgen::kFanCount;
using helpgen::kFans;
using picwriter::Picture;

// The faces of "LFanHelperTile.bmp": nine columns, five lines, 20 x 23 at steps of 20 x 24.
constexpr int kFaceWidth = 20, kFaceHeight = 23, kFaceStep = 24;
constexpr int kGroupGap = 6;
constexpr int kMargin = 8;
// Height of the text band; Draw centres both strings in it and starts the faces 2 pixels below it.
constexpr int kTextLine = 22;
constexpr COLORREF kBack = RGB(250, 244, 228);
constexpr COLORREF kFrame = RGB(160, 120, 60);
constexpr COLORREF kName = RGB(90, 40, 10);
constexpr COLORREF kPoints = RGB(180, 40, 20);

struct Face {
    int nLine = 0, nColumn = 0;
    bool bGap = false; // a gap before this face
};

// The faces of an example written as in HelpFans.h; false for a malformed one.
bool ParseTiles(const char* text, std::vector<Face>* out)
{
    std::vector<int> ranks;
    bool gap = false;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            // A space before the first face makes no gap, so the drawn row always starts flush
            // with the margin.
            gap = !out->empty();
            continue;
        }
        if (*p >= '1' && *p <= '9') {
            ranks.push_back(*p - '1');
            continue;
        }
        // Any character other than a space or 1 to 9 ends a group. With no digits waiting the loop
        // does nothing and the check after it rejects the text.
        for (int r : ranks) {
            Face f;
            f.bGap = gap;
            // The gap belongs to the first face of a group; the rest follow without space.
            gap = false;
            switch (*p) {
            case 'm':
            case 's':
            case 'p':
                f.nLine = *p == 'm' ? 0 : *p == 's' ? 1 : 2;
                f.nColumn = r;
                break;
            case 'z':
                // Seven z tiles exist, so the digits 8 and 9 are malformed here.
                if (r > 6)
                    return false;
                f.nLine = 3;
                f.nColumn = r;
                break;
            case 'f':
            case 'j':
                // Four tiles of each kind: "2f" is column 1 and "2j" is column 5, while digits
                // above 4 are refused.
                if (r > 3)
                    return false;
                f.nLine = 4;
                f.nColumn = r + (*p == 'j' ? 4 : 0);
                break;
            default:
                return false;
            }
            out->push_back(f);
        }
        if (ranks.empty())
            return false;
        ranks.clear();
    }
    // Digits left over had no letter after them, as in "12m3", which makes the example malformed.
    return ranks.empty();
}

// Replaces *out with the raw bytes of the file. It returns false only when the file cannot be
// opened; an empty file gives true and an empty string.
bool ReadFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the "\r\n" pairs of the page as they are.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that it runs after a short write too, and its result counts because
    // buffered bytes may only reach the disk there.
    return std::fclose(f) == 0 && ok;
}

std::string LoadText(HINSTANCE res, UINT id)
{
    // A missing string comes back empty, which main treats as an error for fan names. The buffer
    // leaves room for 255 bytes and the closing zero.
    char text[256] = {};
    return LoadString(res, id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

// Draws the fan pictures one at a time with two device contexts and two fonts that it owns. The
// sheet of faces is borrowed and stays selected in m_hdcFaces for the painter's whole life, so the
// caller may delete it only after the painter is gone.
class CPainter {
public:
    CPainter(HBITMAP hbmFaces)
        : m_hbmFaces(hbmFaces)
    {
        m_hdc = CreateCompatibleDC(nullptr);
        m_hdcFaces = CreateCompatibleDC(nullptr);
        m_hOldFaces = SelectObject(m_hdcFaces, m_hbmFaces);
        // A negative height asks for the character height in pixels, without the font's internal
        // leading.
        m_hName = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
        m_hPoints = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    }
    ~CPainter()
    {
        // The sheet is taken out of its context before that context goes, which leaves it free for
        // its owner to delete. The fonts can be deleted because Draw and Extent put the former
        // font back.
        SelectObject(m_hdcFaces, m_hOldFaces);
        DeleteDC(m_hdcFaces);
        DeleteDC(m_hdc);
        DeleteObject(m_hName);
        DeleteObject(m_hPoints);
    }

    // The picture of one fan: the name and points on the first line, the faces below.
    bool Draw(const std::string& name, const std::string& points, const std::vector<Face>& faces, Picture* out)
    {
        // The texts are measured before the bitmap exists, since its width depends on them.
        const SIZE sName = Extent(m_hName, name), sPoints = Extent(m_hPoints, points);
        int tilesWidth = 0;
        for (const Face& f : faces)
            tilesWidth += kFaceWidth + (f.bGap ? kGroupGap : 0);
        // The wider of the two rows decides the width. Five faces in two groups take 5 * 20 + 6 =
        // 106, so under a shorter text the picture is 122 wide. The height is 65 with faces and 38
        // without.
        const int w = std::max(static_cast<int>(sName.cx + 8 + sPoints.cx), tilesWidth) + 2 * kMargin;
        const int h = kMargin + kTextLine + (faces.empty() ? 0 : kFaceHeight + 4) + kMargin;
        BITMAPINFO bi {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the rows run from the top down, so the copy loop below can read
        // row j at j * w without turning the picture over.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP hbm = CreateDIBSection(m_hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!hbm || !bits)
            return false;
        // The former bitmap is kept because hbm has to leave the context before it is deleted.
        HGDIOBJ old = SelectObject(m_hdc, hbm);
        const RECT all { 0, 0, w, h };
        HBRUSH back = CreateSolidBrush(kBack), frame = CreateSolidBrush(kFrame);
        // The fill covers the whole picture, so the frame must come after it.
        FillRect(m_hdc, &all, back);
        FrameRect(m_hdc, &all, frame);
        DeleteObject(back);
        DeleteObject(frame);
        // Without this each text would be drawn on a box of the context's background colour
        // instead of on kBack.
        SetBkMode(m_hdc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(m_hdc, m_hName);
        SetTextColor(m_hdc, kName);
        TextOut(m_hdc, kMargin, kMargin + (kTextLine - sName.cy) / 2, name.c_str(), static_cast<int>(name.size()));
        SelectObject(m_hdc, m_hPoints);
        SetTextColor(m_hdc, kPoints);
        TextOut(m_hdc, kMargin + sName.cx + 8, kMargin + (kTextLine - sPoints.cy) / 2, points.c_str(),
            static_cast<int>(points.size()));
        SelectObject(m_hdc, oldFont);
        int x = kMargin;
        // Faces start at 8 + 22 + 2 = 32 and end at row 54, which leaves 2 rows free before the
        // lower margin.
        const int y = kMargin + kTextLine + 2;
        for (const Face& f : faces) {
            x += f.bGap ? kGroupGap : 0;
            BitBlt(
                m_hdc, x, y, kFaceWidth, kFaceHeight, m_hdcFaces, f.nColumn * kFaceWidth, f.nLine * kFaceStep, SRCCOPY);
            x += kFaceWidth;
        }
        // GDI may hold drawing calls back in a batch; they must be carried out before the bitmap's
        // memory is read directly.
        GdiFlush();
        Picture pic(w, h);
        const auto* px = static_cast<const BYTE*>(bits);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // At 32 bits a row has no padding, so pixels are found by w alone. Each is stored
                // as blue, green, red and an unused byte, hence the reversed order below.
                const BYTE* p = px + (static_cast<size_t>(j) * w + i) * 4;
                pic.At(i, j) = { p[2], p[1], p[0] };
            }
        SelectObject(m_hdc, old);
        DeleteObject(hbm);
        *out = std::move(pic);
        return true;
    }

private:
    // Measures text in the given font and then restores the former one, so that a call does not
    // change what later drawing uses.
    SIZE Extent(HFONT font, const std::string& text)
    {
        HGDIOBJ old = SelectObject(m_hdc, font);
        SIZE s {};
        GetTextExtentPoint32(m_hdc, text.c_str(), static_cast<int>(text.size()), &s);
        SelectObject(m_hdc, old);
        return s;
    }

    // Not owned: main creates and deletes it.
    HBITMAP m_hbmFaces;
    HDC m_hdc = nullptr;
    HDC m_hdcFaces = nullptr;
    // The bitmap m_hdcFaces was created with, put back in the destructor.
    HGDIOBJ m_hOldFaces = nullptr;
    HFONT m_hName = nullptr;
    HFONT m_hPoints = nullptr;
};

// Makes both the link target and the section id, so the two always match: 7 gives "fan_007". The
// picture's file name in main follows the same pattern.
std::string Anchor(int id)
{
    char a[16];
    std::snprintf(a, sizeof a, "fan_%03d", id);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for a wrong call, 1 for missing input or a failed write, 0 when the page and
    // its pictures are written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: HelpGen <program folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    HINSTANCE res = LoadLibrary((folder + "/TAVK_Res.dll").c_str());
    std::string bytes;
    // The file is read only if the library loaded, and either failure ends here before anything is
    // created.
    if (!res || !ReadFile(folder + "/default/LFanHelperTile.bmp", &bytes)) {
        std::fprintf(stderr, "HelpGen: the resource library or the theme's tile faces are missing in %s\n", argv[1]);
        if (res)
            FreeLibrary(res);
        return 1;
    }
    HBITMAP faces = host::LoadPictureBitmap(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    const std::string help = folder + "/help";
    // The result is ignored on purpose of reruns: an existing folder makes mkdir fail without
    // harm, and a folder that really could not be made shows up when the first picture cannot be
    // written.
    mkdir(help.c_str(), 0755);
    const std::string title = LoadText(res, 4) + "帮助";
    // Marks the counted ids for three uses: the rest of the order, the part a fan goes to, and its
    // points text. Each id in kCountedFans must be below kFanCount, as it is an index here.
    bool counted[kFanCount] = {};
    for (int id : helpgen::kCountedFans)
        counted[id] = true;
    // Counted fans keep the order of their table and the others follow by rising id. A table of 5,
    // 2 would give 5, 2, 0, 1, 3, 4, 6 and so on.
    std::vector<int> order(std::begin(helpgen::kCountedFans), std::end(helpgen::kCountedFans));
    for (int id = 0; id < kFanCount; ++id)
        if (!counted[id])
            order.push_back(id);
    std::string html
        = "<html>\r\n<head>\r\n<meta charset=\"gbk\">\r\n<title>" + title + "</title>\r\n</head>\r\n<body>\r\n";
    html += "<h1 id=\"top\">" + LoadText(res, 4) + "番种说明</h1>\r\n";
    html += "<p>本页说明本桌怎样判和、计算哪些番种。点击番种名称可以跳到它的说明，每段说明后的链接回到这里。</p>\r\n";
    html += "<h2 id=\"win\">和牌的条件</h2>\r\n<p>本桌按地方规则判和，一副和牌必须同时做到：</p>\r\n<ul>\r\n"
            "<li>至少有一副吃、碰或明杠亮出的牌，只有暗杠的牌不能和；</li>\r\n"
            "<li>万、条、饼三种数牌都有；</li>\r\n"
            "<li>至少有一副刻子或杠，或者有中、发、白中的任何一张；</li>\r\n"
            "<li>至少有一张幺九牌（数牌的一或九）或字牌（风牌、箭牌）。</li>\r\n</ul>\r\n"
            "<p>有混牌的牌局里，混牌可以当作任何一张牌。</p>\r\n";
    html += "<h2 id=\"nofan\">无番和</h2>\r\n<p>和牌时下面“本桌计算的番种”一个也没有计到，就计无番和，88番。"
            "花牌不计番。</p>\r\n";
    // The fans a count can reach, then the others: each part's links, then its sections.
    struct Part {
        // Links and sections grow side by side in one pass over the fans and are joined only at
        // the end, so that the links stand before the sections.
        std::string head, links, sections;
    } parts[2] = {
        { "<h2 "
          "id=\"counted\">本桌计算的番种</h2>\r\n<p>计番时只看这些番种；写明“每副”“每张”的，每有一副或一张计一次。</"
          "p>\r\n",
            "", "" },
        { "<h2 id=\"uncounted\">本桌不计的番种</h2>\r\n<p>这些番种只保留名称和说明，本桌计番时不会计到。</p>\r\n", "",
            "" },
    };
    // Without the faces the loop is skipped, the page is not written and the run ends with code 1.
    bool ok = faces != nullptr;
    {
        // The painter lives in its own block so that it lets go of the faces before they are
        // deleted below.
        CPainter painter(faces);
        for (size_t k = 0; k < order.size() && ok; ++k) {
            const int id = order[k];
            Part& part = parts[counted[id] ? 0 : 1];
            const std::string name = LoadText(res, 13000 + static_cast<UINT>(id));
            const std::string points = counted[id] ? std::to_string(kFans[id].nPoints) + "番" : std::string("本桌不计");
            std::vector<Face> tiles;
            // One fan without a name or with a bad example stops the whole run, so no page with
            // holes is written.
            if (name.empty() || !ParseTiles(kFans[id].pszTiles, &tiles)) {
                std::fprintf(stderr, "HelpGen: fan %d has no name or a malformed example\n", id);
                ok = false;
                break;
            }
            char file[32];
            std::snprintf(file, sizeof file, "fan_%03d.gif", id);
            // The size does not matter: Draw replaces the picture, and WriteGif runs only if Draw
            // succeeded.
            Picture pic(1, 1);
            ok = painter.Draw(name, points, tiles, &pic) && picwriter::WriteGif(help + "/" + file, { pic }, 0, false);
            part.links += "<a href=\"#" + Anchor(id) + "\">" + name + "</a>  ";
            // Name and text enter the page as they are, without escaping, so a "<" or "&" in them
            // is read as HTML.
            part.sections += "<h3 id=\"" + Anchor(id) + "\">" + name + "　" + points + "</h3>\r\n<p>"
                + kFans[id].pszText + "</p>\r\n<p><img src=\"" + file
                + "\"></p>\r\n<p><a href=\"#top\">回到番种目录</a></p>\r\n";
        }
    }
    for (const Part& part : parts)
        html += part.head + "<p>" + part.links + "</p>\r\n" + part.sections;
    html += "</body>\r\n</html>\r\n";
    // The page is written last and only when every picture succeeded; after a failure the pictures
    // already written stay in the folder.
    ok = ok && WriteFile(help + "/index.html", html);
    if (faces)
        DeleteObject(faces);
    FreeLibrary(res);
    if (!ok) {
        std::fprintf(stderr, "HelpGen: the help pages could not be written in %s\n", help.c_str());
        return 1;
    }
    return 0;
}
