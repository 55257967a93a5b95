// The font objects behind HFONT and their glyphs. Only the gdi sources include this.
#pragma once

#include "host/gdi/internal.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace host::gdi {

struct Glyph {
    int advance = 0; // whole pixels along the baseline
    int left = 0; // bitmap origin from the pen, x right
    int top = 0; // and y up
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // width x rows, 0 to 255
};

struct FaceData;

// The glyphs and advances of one LOGFONT, shared by every font object made from it and kept a
// while after the last of them goes, so that fonts made and deleted for each drawing render each
// character once. Under the engine's lock.
struct GlyphCache {
    std::unordered_map<char32_t, Glyph> glyphs;
    std::unordered_map<char32_t, int> advances;
};

class Font : public GdiObject {
public:
    LOGFONT m_lf {};
    // Resolved at creation.
    FaceData* m_pFace = nullptr; // the face drawn with
    FaceData* m_pFallback = nullptr; // for characters the face lacks
    bool m_bCjk = false;
    int m_nEm = 12;
    int m_nEmX = 12; // horizontal size, other than the em when a width scales the glyphs
    bool m_bSynthBold = false;
    bool m_bSynthItalic = false;
    bool m_bMono = true;
    double m_dAngle = 0; // radians, counter-clockwise
    TEXTMETRIC m_tm {};
    std::string m_strFace; // the name asked for

    // Set at creation.
    std::shared_ptr<GlyphCache> m_pCache;
};

// The glyph and advance of a character (both cached); safe from any thread.
Glyph GlyphOf(Font& font, char32_t cp);
int AdvanceOf(Font& font, char32_t cp);

std::shared_ptr<Font> FontOfDC(const DeviceContext& dc);

// A code-page 936 string as characters with their byte lengths.
struct Char936 {
    char32_t cp;
    int bytes;
};
void Decode936(const char* s, int n, std::vector<Char936>& out);

} // namespace host::gdi
