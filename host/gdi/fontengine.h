// The font objects behind HFONT and their glyphs. Only the gdi sources include this.
#pragma once

#include "host/gdi/internal.h"

#include <memory>
#include <string>
#include <vector>

namespace host::gdi {

// One glyph as FreeType rendered it, never changed once made.
struct GlyphBits {
    int left = 0; // bitmap origin from the pen, x right
    int top = 0; // and y up
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // width x rows, 0 to 255
    // When every coverage is 0 or 255 and the glyph is at most 32 wide: a word a row, bit x for
    // column x, so that a row is drawn from its set bits.
    std::vector<uint32_t> rowBits;
};

// A character of one LOGFONT: its advance and its render while the store's generation is the
// one it was taken in.
struct CharSlot {
    char32_t cp;
    int advance;
    uint32_t generation;
    const GlyphBits* bits;
};

// The characters of one LOGFONT, found by code point: open addressing, at most half full.
class CharTable {
public:
    static constexpr char32_t kEmpty = 0xFFFFFFFFu;
    CharSlot* Find(char32_t cp)
    {
        if (m_vSlots.empty())
            return nullptr;
        for (size_t i = Home(cp);; i = (i + 1) & (m_vSlots.size() - 1)) {
            CharSlot& s = m_vSlots[i];
            if (s.cp == cp)
                return &s;
            if (s.cp == kEmpty)
                return nullptr;
        }
    }
    // The slot of the character, made empty-handed (no advance yet) when it was not there.
    CharSlot& Add(char32_t cp);
    size_t Size() const { return m_nUsed; }
    void Clear()
    {
        m_vSlots.clear();
        m_nUsed = 0;
    }

private:
    size_t Home(char32_t cp) const { return (static_cast<uint32_t>(cp) * 2654435761u) >> m_nShift; }
    std::vector<CharSlot> m_vSlots;
    size_t m_nUsed = 0;
    int m_nShift = 32;
};

struct FaceData;

// The characters of one LOGFONT, shared by every font object made from it and kept a while
// after the last of them goes, so that fonts made and deleted for each drawing look each
// character up once. Under the glyph store's lock.
struct GlyphCache {
    CharTable chars;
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

// A code-page 936 string as characters with their byte lengths.
struct Char936 {
    char32_t cp;
    int bytes;
};

// A run's hold on the glyph store: the renders that GlyphsOf gave stay while it lives.
class GlyphHold {
public:
    GlyphHold() = default;
    ~GlyphHold() { Release(); }
    GlyphHold(const GlyphHold&) = delete;
    GlyphHold& operator=(const GlyphHold&) = delete;
    void Shared();
    void Sole();
    void Release();

private:
    int m_nMode = 0; // 0 none, 1 shared, 2 sole
};

// A character of a run: its advance and, when asked for, its render.
struct RunGlyph {
    int advance;
    const GlyphBits* bits; // null unless asked for
};

// The advances of a run's characters and, with renders, their glyphs, rendering what the store
// lacks; the renders stay valid until the hold is released. Safe from any thread.
void GlyphsOf(Font& font, const Char936* chars, size_t count, RunGlyph* out, bool renders, GlyphHold& hold);
int AdvanceOf(Font& font, char32_t cp);

std::shared_ptr<Font> FontOfDC(const DeviceContext& dc);

void Decode936(const char* s, int n, std::vector<Char936>& out);

} // namespace host::gdi
