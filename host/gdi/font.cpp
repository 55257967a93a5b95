/*
 * Turns a LOGFONT into a font with a FreeType face found through fontconfig, text metrics and a
 * character cache, and hands out advances and glyph bitmaps for runs of text. Creating a font
 * resolves its faces and sizes once, under the engine's lock. Drawing then decodes GBK bytes into
 * characters and asks for the run's glyphs, which come from the cache under a shared lock, or are
 * loaded under the sole lock when something is new. Bitmaps live in one store for all fonts, and a
 * generation number tells each cached character whether its bitmap still exists. Where both locks
 * are needed, the store's is taken first.
 */
#include "host/gdi/fontengine.h"

#include "host/base/codepage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace host::gdi {

// Fonts and render keys refer to a face by plain pointer, and two family or style requests that
// match one file get the same object.
struct FaceData {
    FT_Face face = nullptr;
    std::string family;
    bool bold = false;
    bool italic = false;
    // In the face's design units, not pixels; ResolveFont scales them to the size asked.
    int winAscent = 0, winDescent = 0, unitsPerEm = 2048;
};

namespace {

constexpr char kCjkFamily[] = "WenQuanYi Zen Hei Sharp";
constexpr char kKaiFamily[] = "AR PL UKai CN";
constexpr char kLatinFamily[] = "Liberation Sans";

// The lock covers the maps and also each FT_Face: size and transform are state set on the shared
// face, so setting them and loading the glyph must happen under one hold of it.
struct Engine {
    std::mutex lock;
    FT_Library library = nullptr;
    // A null value is a remembered failure, so a family that could not be opened is not searched
    // for again.
    std::map<std::string, FaceData*> faces; // by family, weight and slant asked
    // By file and face index: the styles one face serves share it, and its file is mapped once.
    std::map<std::string, FaceData*> files;
    // Glyph caches by LOGFONT, with the use count of their last use; the least recently used
    // beyond the limit are dropped (fonts that hold one keep it).
    struct CacheEntry {
        std::shared_ptr<GlyphCache> cache;
        uint64_t lastUse = 0;
    };
    std::map<std::string, CacheEntry> caches;
    // A counter rather than a clock: each CacheFor call takes the next number, so a smaller
    // lastUse is an older use.
    uint64_t uses = 0;
};

constexpr size_t kKeptCaches = 64;
// Characters a LOGFONT keeps before it starts again.
constexpr size_t kKeptChars = 4096;

// What decides a render: the face and glyph, the sizes, and the style the font draws them in.
struct RenderKey {
    const FaceData* face;
    uint32_t index;
    // Vertical and horizontal pixel sizes; they differ when lfWidth asks for a width other than
    // the face's own.
    int em, emX;
    int style; // mono | synthetic bold << 1 | synthetic slant << 2
    // A signed remainder of 3600, so -900 and 2700 turn a glyph alike but are kept as two renders.
    int escapement; // tenths of a degree
    bool operator==(const RenderKey&) const = default;
};

struct RenderKeyHash {
    size_t operator()(const RenderKey& k) const
    {
        size_t h = std::hash<const void*>()(k.face);
        // Going through unsigned keeps a negative escapement from being sign-extended over the
        // upper half of the 64-bit hash.
        for (int v : { static_cast<int>(k.index), k.em, k.emX, k.style, k.escapement })
            h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(v));
        return h;
    }
};

// FreeType's renders of every font, by face, size, style and glyph, and the characters of each
// LOGFONT. A lock of its own, so that looking glyphs up never waits for a render on another
// thread; renders are made under the engine's lock taken inside this one, never the other way.
// Past its size it starts again: a new generation, in which no character's render is known.
struct GlyphStore {
    // Also guards the character tables of every GlyphCache, whose slots point into renders.
    std::shared_mutex lock;
    std::unordered_map<RenderKey, std::unique_ptr<GlyphBits>, RenderKeyHash> renders;
    size_t bytes = 0;
    size_t limit = size_t(8) << 20;
    // Starts at 1 because a new slot carries generation 0, which must not match before its render
    // is made.
    uint32_t generation = 1;
};

GlyphStore& TheStore()
{
    // Allocated and not deleted, so code that still uses fonts while statics are being destroyed
    // finds the lock and the renders intact.
    static auto* s_pStore = new GlyphStore();
    return *s_pStore;
}

// The cache of fonts of this LOGFONT: equal fields and equal face names. Under the engine's lock.
std::shared_ptr<GlyphCache> CacheFor(Engine& e, const LOGFONT& lf)
{
    // The whole struct serves as the map key byte for byte, so whatever follows the name's
    // terminator is zeroed; otherwise leftovers there would split equal fonts into separate
    // caches.
    LOGFONT key = lf;
    const size_t face = strnlen(key.lfFaceName, LF_FACESIZE);
    std::memset(key.lfFaceName + face, 0, LF_FACESIZE - face);
    std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
    Engine::CacheEntry& entry = e.caches[bytes];
    if (!entry.cache)
        entry.cache = std::make_shared<GlyphCache>();
    // Stamped before the trimming below, so the entry just asked for has the highest number and
    // cannot be the one erased.
    entry.lastUse = ++e.uses;
    // A call adds at most one entry, so erasing one is enough: the 65th brings the map back to 64.
    // Erasing from a std::map leaves the reference to the other entry valid.
    if (e.caches.size() > kKeptCaches) {
        auto oldest = e.caches.begin();
        for (auto it = e.caches.begin(); it != e.caches.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        e.caches.erase(oldest);
    }
    return entry.cache;
}

Engine& TheEngine()
{
    static Engine* s_pEngine = [] {
        auto* e = new Engine();
        // With no library OpenFace opens nothing and records null faces; fonts then get metrics
        // computed from the height alone.
        if (FT_Init_FreeType(&e->library))
            e->library = nullptr;
        FcInit();
        // Leaves nothing of fontconfig's behind at exit (the leak checker would count it).
        std::atexit(FcFini);
        return e;
    }();
    return *s_pEngine;
}

// A face of the family through fontconfig, opened once. Under the engine's lock.
FaceData* OpenFace(Engine& e, const char* family, bool bold, bool italic)
{
    // For example "Liberation Sans|bi" for bold italic and "Liberation Sans|rn" for the plain
    // face.
    std::string key = std::string(family) + (bold ? "|b" : "|r") + (italic ? "i" : "n");
    auto it = e.faces.find(key);
    if (it != e.faces.end())
        return it->second;
    FaceData* data = nullptr;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // first and then the defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match && e.library) {
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetString(match, FC_FILE, 0, &file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The face index is part of the key because one collection file can hold several faces.
        const std::string fileKey = file ? reinterpret_cast<const char*>(file) + ("#" + std::to_string(index)) : "";
        const auto shared = e.files.find(fileKey);
        FT_Face face = nullptr;
        if (shared != e.files.end()) {
            // A shared face keeps the family name of the request that first opened it.
            data = shared->second;
        } else if (file && FT_New_Face(e.library, reinterpret_cast<const char*>(file), index, &face) == 0) {
            data = new FaceData();
            data->face = face;
            data->family = family;
            // The face's own style: the match may ask for synthetic bold or slant on a regular face.
            data->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            data->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            data->unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            // Without usable OS/2 values the general ascender and descender serve. FreeType's
            // descender is negative below the baseline, hence the sign change to match winDescent.
            if (os2 && os2->usWinAscent) {
                data->winAscent = os2->usWinAscent;
                data->winDescent = os2->usWinDescent;
            } else {
                data->winAscent = face->ascender;
                data->winDescent = -face->descender;
            }
            e.files.emplace(fileKey, data);
        }
    }
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pat);
    // Stored even when null, which is what makes a failed search final for this key.
    e.faces.emplace(key, data);
    return data;
}

bool SameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const char* FamilyFor(const char* face, bool* cjk)
{
    *cjk = true;
    // The comparison is exact and case-sensitive: "SimSun" gets the CJK face, while "simsun" falls
    // through to the Latin one. An empty name counts as CJK.
    if (!face[0] || SameName(face, "宋体") || SameName(face, "新宋体") || SameName(face, "黑体")
        || SameName(face, "SimSun") || SameName(face, "NSimSun") || SameName(face, "SimHei")
        || SameName(face, "System"))
        return kCjkFamily;
    if (SameName(face, "楷体") || SameName(face, "楷体_GB2312") || SameName(face, "KaiTi")
        || SameName(face, "KaiTi_GB2312"))
        return kKaiFamily;
    *cjk = false;
    return kLatinFamily;
}

// Sizes and transform for a load. Under the engine's lock.
void Prepare(Font& f, FaceData* face, bool transformed)
{
    // Set before every load, since another font may have left its own size on this shared face.
    FT_Set_Pixel_Sizes(face->face, static_cast<FT_UInt>(f.m_nEmX), static_cast<FT_UInt>(f.m_nEm));
    if (!transformed) {
        // Clears the rotation or slant a previous font may have left; without this, upright text
        // would come out turned.
        FT_Set_Transform(face->face, nullptr, nullptr);
        return;
    }
    double c = std::cos(f.m_dAngle), s = std::sin(f.m_dAngle);
    double shear = f.m_bSynthItalic ? 0.2 : 0.0;
    // Rotation after the shear: [c -s; s c] x [1 shear; 0 1].
    FT_Matrix m;
    // 65536 is 1.0 in FreeType's 16.16 format. Slant alone gives xx 65536, xy 13107, yx 0, yy
    // 65536; a turn of 90 degrees without slant gives xy -65536 and yx 65536, so the baseline runs
    // upwards.
    m.xx = static_cast<FT_Fixed>(c * 65536);
    m.xy = static_cast<FT_Fixed>((c * shear - s) * 65536);
    m.yx = static_cast<FT_Fixed>(s * 65536);
    m.yy = static_cast<FT_Fixed>((s * shear + c) * 65536);
    FT_Set_Transform(face->face, &m, nullptr);
}

bool Transformed(const Font& f) { return f.m_dAngle != 0 || f.m_bSynthItalic; }

// Glyph index 0 means the face lacks the character. When the fallback lacks it too, the font's own
// face is returned with index 0, so its missing-glyph shape is drawn. The result is null only if
// the font has no face and the fallback gives none.
FaceData* FaceFor(Font& f, char32_t cp, FT_UInt* index)
{
    *index = f.m_pFace ? FT_Get_Char_Index(f.m_pFace->face, cp) : 0;
    if (*index || !f.m_pFallback)
        return f.m_pFace;
    FT_UInt other = FT_Get_Char_Index(f.m_pFallback->face, cp);
    if (!other)
        return f.m_pFace;
    *index = other;
    return f.m_pFallback;
}

int LoadAdvance(Font& f, char32_t cp)
{
    FT_UInt index = 0;
    FaceData* face = FaceFor(f, cp, &index);
    if (!face)
        return 0;
    // Measured without the transform, so the advance is the distance along the baseline whatever
    // the escapement.
    Prepare(f, face, false);
    FT_Int32 flags = f.m_bMono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL;
    // Embedded bitmaps exist at fixed sizes and cannot be stretched, so unequal sizes need the
    // outline.
    if (f.m_nEmX != f.m_nEm)
        flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face->face, index, flags))
        return 0;
    // Advances come in 64ths of a pixel and are rounded to the nearest: 410 gives 442 >> 6 = 6,
    // and 416 (6.5 pixels) gives 7.
    int adv = static_cast<int>((face->face->glyph->advance.x + 32) >> 6);
    return adv + (f.m_bSynthBold ? 1 : 0);
}

// The glyph's render in the font's sizes and style. Under the engine's lock.
std::unique_ptr<GlyphBits> Render(Font& f, FaceData* face, FT_UInt index)
{
    // A failed load returns this empty glyph, which the store keeps like any other, so the failure
    // is not retried for each drawing.
    auto g = std::make_unique<GlyphBits>();
    bool tr = Transformed(f);
    Prepare(f, face, tr);
    FT_Int32 flags = f.m_bMono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL;
    if (tr || f.m_nEmX != f.m_nEm)
        flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face->face, index, flags | FT_LOAD_RENDER))
        return g;
    FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    int extra = f.m_bSynthBold ? 1 : 0;
    // Synthetic bold needs one more column, which also keeps the write to cov[x + 1] inside the
    // row.
    g->width = static_cast<int>(bm.width) + extra;
    g->rows = static_cast<int>(bm.rows);
    g->coverage.assign(static_cast<size_t>(g->width) * g->rows, 0);
    for (int y = 0; y < g->rows; ++y) {
        // Steps by pitch, not width, because FreeType's rows may be padded.
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* cov = g->coverage.data() + static_cast<size_t>(y) * g->width;
        for (int x = 0; x < static_cast<int>(bm.width); ++x) {
            uint8_t v;
            // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 with mask 0x20.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                v = static_cast<uint8_t>(bm.num_grays == 256 ? row[x] : row[x] * 255 / (bm.num_grays - 1));
            else
                v = 0;
            // Takes the larger value because the left neighbour's bold spread may already have
            // been written here.
            cov[x] = std::max(cov[x], v);
            // One pixel bolder: each pixel also covers its right neighbour.
            if (extra)
                cov[x + 1] = std::max(v, cov[x + 1]);
        }
    }
    const bool twoLevels
        = std::all_of(g->coverage.begin(), g->coverage.end(), [](uint8_t c) { return c == 0 || c == 255; });
    // A glyph with only full and empty pixels, at most 32 wide, also gets one word per row with
    // column x at bit x: pixels in columns 0 and 3 make 9. For other glyphs rowBits stays empty.
    if (twoLevels && g->width <= 32) {
        g->rowBits.assign(static_cast<size_t>(g->rows), 0);
        for (int y = 0; y < g->rows; ++y)
            for (int x = 0; x < g->width; ++x)
                if (g->coverage[static_cast<size_t>(y) * g->width + x])
                    g->rowBits[static_cast<size_t>(y)] |= uint32_t(1) << x;
    }
    return g;
}

// The render of a character, made when the store lacks it. Under the store's sole lock and the
// engine's lock.
const GlyphBits* RenderOf(GlyphStore& store, Font& f, char32_t cp)
{
    static const GlyphBits s_none;
    FT_UInt index = 0;
    FaceData* face = FaceFor(f, cp, &index);
    if (!face)
        return &s_none;
    // Slanted text without smoothing has style 1 | 4 = 5. The face pointer stands for the file, so
    // fonts of different names that share a file, sizes and style share renders.
    const RenderKey key { face, index, f.m_nEm, f.m_nEmX,
        (f.m_bMono ? 1 : 0) | (f.m_bSynthBold ? 2 : 0) | (f.m_bSynthItalic ? 4 : 0),
        static_cast<int>(f.m_lf.lfEscapement % 3600) };
    auto it = store.renders.find(key);
    if (it != store.renders.end())
        return it->second.get();
    std::unique_ptr<GlyphBits> g = Render(f, face, index);
    store.bytes += sizeof(GlyphBits) + 64 + g->coverage.capacity() + g->rowBits.capacity() * sizeof(uint32_t);
    // The map owns each render through a pointer, so the address handed out survives rehashing and
    // ends only when the store is cleared.
    return store.renders.emplace(key, std::move(g)).first->second.get();
}

// The run's characters as the LOGFONT knows them; false when one is missing (or its render,
// when renders are wanted). Under the store's lock.
bool LookUp(GlyphCache& cache, uint32_t generation, const Char936* chars, size_t count, RunGlyph* out, bool renders)
{
    for (size_t i = 0; i < count; ++i) {
        const CharSlot* slot = cache.chars.Find(chars[i].cp);
        // A slot from an older generation has a bits pointer to a freed render, so it must not be
        // passed on. Advances do not depend on the store and stay good, so a run that wants only
        // them ignores the generation.
        if (!slot || (renders && slot->generation != generation))
            return false;
        out[i] = { slot->advance, renders ? slot->bits : nullptr };
    }
    return true;
}

// The order matters: LoadAdvance reads the faces, both em sizes and the mono and bold flags, so
// they are set before the natural width is measured. Only the engine's lock is held here, so the
// measured advance is not put in the character cache, which the store's lock guards.
void ResolveFont(Font& f)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> guard(e.lock);
    // The extra byte terminates a name that fills all of lfFaceName.
    char face[LF_FACESIZE + 1] {};
    std::memcpy(face, f.m_lf.lfFaceName, LF_FACESIZE);
    f.m_strFace = face;
    bool cjk = true;
    const char* family = FamilyFor(face, &cjk);
    f.m_bCjk = cjk;
    // Weights from 600 up ask for bold, so 500 is drawn with the regular face.
    bool wantBold = f.m_lf.lfWeight >= 600;
    bool wantItalic = f.m_lf.lfItalic != 0;
    f.m_pFace = OpenFace(e, family, wantBold, wantItalic);
    f.m_pCache = CacheFor(e, f.m_lf);
    f.m_pFallback = cjk ? nullptr : OpenFace(e, kCjkFamily, false, false);
    // Synthesised only when the matched face lacks the style itself, so a real bold is not
    // thickened again.
    f.m_bSynthBold = wantBold && f.m_pFace && !f.m_pFace->bold;
    f.m_bSynthItalic = wantItalic && f.m_pFace && !f.m_pFace->italic;
    f.m_dAngle = (f.m_lf.lfEscapement % 3600) * 3.14159265358979323846 / 1800.0;
    LONG h = f.m_lf.lfHeight;
    // Height 0 stands for 12 pixels.
    int n = h == 0 ? 12 : static_cast<int>(h < 0 ? -h : h);
    TEXTMETRIC& tm = f.m_tm;
    if (cjk || !f.m_pFace) {
        // The original faces have no internal leading: either sign is the em.
        f.m_nEm = n;
        // A height of 16 gives descent 2 and ascent 14, whether it was passed as 16 or -16.
        tm.tmHeight = n;
        tm.tmDescent = n / 6;
        tm.tmAscent = n - tm.tmDescent;
        tm.tmInternalLeading = 0;
    } else {
        const FaceData& d = *f.m_pFace;
        int cellUnits = d.winAscent + d.winDescent;
        // Take ascent 1800, descent 450 and 2048 units per em. Height 20 is the cell: em 18,
        // ascent 16, descent 4, internal leading 2. Height -20 is the em: ascent 18, descent 4, so
        // the cell grows to 22.
        if (h > 0) {
            // A positive height is the cell.
            f.m_nEm = std::max(1, static_cast<int>(std::lround(double(n) * d.unitsPerEm / cellUnits)));
            tm.tmHeight = n;
            tm.tmAscent = static_cast<LONG>(std::lround(double(n) * d.winAscent / cellUnits));
            tm.tmDescent = n - tm.tmAscent;
        } else {
            f.m_nEm = n;
            tm.tmAscent = static_cast<LONG>(std::lround(double(n) * d.winAscent / d.unitsPerEm));
            tm.tmDescent = static_cast<LONG>(std::lround(double(n) * d.winDescent / d.unitsPerEm));
            tm.tmHeight = tm.tmAscent + tm.tmDescent;
        }
        tm.tmInternalLeading = tm.tmHeight - f.m_nEm;
    }
    // Equal sizes first, so that the width measured below is the face's unstretched one.
    f.m_nEmX = f.m_nEm;
    // Unless the quality settles it, text up to an em of 16 pixels is drawn without smoothing.
    f.m_bMono
        = f.m_lf.lfQuality == NONANTIALIASED_QUALITY || (f.m_lf.lfQuality != ANTIALIASED_QUALITY && f.m_nEm <= 16);
    // The width of 'x' stands for the average character width; with no face it is taken as half
    // the em.
    int natural = f.m_pFace ? LoadAdvance(f, U'x') : f.m_nEm / 2;
    LONG w = f.m_lf.lfWidth < 0 ? -f.m_lf.lfWidth : f.m_lf.lfWidth;
    // Half the em is the CJK faces' own width; another width scales the outline.
    bool ownWidth = w == 0 || (cjk && w == f.m_nEm / 2) || w == natural;
    // With em 20 and natural width 10, asking for width 8 gives a horizontal em of 16. A CJK font
    // of height 12 and width 6 is left unscaled.
    if (!ownWidth && natural > 0) {
        f.m_nEmX = std::max(1, static_cast<int>(std::lround(double(f.m_nEm) * w / natural)));
        tm.tmAveCharWidth = w;
    } else {
        tm.tmAveCharWidth = natural;
    }
    tm.tmMaxCharWidth = cjk ? f.m_nEmX : std::max<LONG>(tm.tmAveCharWidth, f.m_nEmX);
    tm.tmWeight = f.m_lf.lfWeight ? f.m_lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmExternalLeading = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    tm.tmItalic = f.m_lf.lfItalic;
    tm.tmUnderlined = f.m_lf.lfUnderline;
    tm.tmStruckOut = f.m_lf.lfStrikeOut;
    tm.tmPitchAndFamily = 0x06 | FF_SWISS; // scalable, TrueType, variable pitch
    tm.tmCharSet = cjk ? GB2312_CHARSET : ANSI_CHARSET;
}

HFONT IssueFont(std::shared_ptr<Font> f)
{
    // Resolved before a handle exists, so no caller can reach a font whose faces and metrics are
    // not set.
    ResolveFont(*f);
    return static_cast<HFONT>(IssueHandle(HandleKind::GdiFont, std::move(f)));
}

} // namespace

// Open addressing with linear probing. The returned reference holds only until the table next
// grows or is cleared.
CharSlot& CharTable::Add(char32_t cp)
{
    if (CharSlot* there = Find(cp))
        return *there;
    // Keeps the table at most half full, so the probe loop below meets an empty slot: with 32
    // slots the 17th character doubles it.
    if (2 * (m_nUsed + 1) > m_vSlots.size()) {
        std::vector<CharSlot> old = std::move(m_vSlots);
        const size_t size = std::max<size_t>(32, 2 * old.size());
        m_vSlots.assign(size, CharSlot { kEmpty, 0, 0, nullptr });
        // Sizes are powers of two: 32 slots give a shift of 32 - 5 = 27, and size - 1 works as the
        // wrap mask when probing.
        m_nShift = 32 - std::countr_zero(size);
        // Reset because re-adding the old slots counts them again. They fill at most a quarter of
        // a doubled table, so the nested calls do not grow it.
        m_nUsed = 0;
        for (const CharSlot& s : old)
            if (s.cp != kEmpty)
                Add(s.cp) = s;
    }
    size_t i = Home(cp);
    while (m_vSlots[i].cp != kEmpty)
        i = (i + 1) & (m_vSlots.size() - 1);
    ++m_nUsed;
    m_vSlots[i] = CharSlot { cp, 0, 0, nullptr };
    return m_vSlots[i];
}

void GlyphHold::Shared()
{
    // Lets go of what this hold already has, so taking the lock twice on one thread cannot block
    // on itself.
    Release();
    TheStore().lock.lock_shared();
    m_nMode = 1;
}

// A shared hold cannot be upgraded in place. Another thread may get in between the release and the
// lock, so what was looked up earlier must be looked up again.
void GlyphHold::Sole()
{
    Release();
    TheStore().lock.lock();
    m_nMode = 2;
}

void GlyphHold::Release()
{
    if (m_nMode == 1)
        TheStore().lock.unlock_shared();
    else if (m_nMode == 2)
        TheStore().lock.unlock();
    m_nMode = 0;
}

// Returns with the store's lock still held through hold. The bits pointers in out are good only
// until it is released, since another thread may then clear the store.
void GlyphsOf(Font& font, const Char936* chars, size_t count, RunGlyph* out, bool renders, GlyphHold& hold)
{
    GlyphStore& store = TheStore();
    GlyphCache& cache = *font.m_pCache;
    hold.Shared();
    if (LookUp(cache, store.generation, chars, count, out, renders))
        return;
    // Something is new: looked up and rendered under the sole lock, which the run then keeps.
    hold.Sole();
    // Checked before the run and not within it, so a run may overshoot the limit but never loses
    // renders it has already handed out.
    if (renders && store.bytes > store.limit) {
        store.renders.clear();
        store.bytes = 0;
        // Slots in every font's cache may still point at the renders just freed; the new number
        // makes all of them stale at once.
        ++store.generation;
    }
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> guard(e.lock);
    for (size_t i = 0; i < count; ++i) {
        const char32_t cp = chars[i].cp;
        CharSlot* slot = cache.chars.Find(cp);
        if (!slot) {
            // Clearing in mid-run is harmless to earlier characters: out holds copies of their
            // advances, and their bitmaps belong to the store, not to this table.
            if (cache.chars.Size() >= kKeptChars)
                cache.chars.Clear();
            const int advance = LoadAdvance(font, cp);
            slot = &cache.chars.Add(cp);
            slot->advance = advance;
        }
        if (renders && slot->generation != store.generation) {
            slot->bits = RenderOf(store, font, cp);
            slot->generation = store.generation;
        }
        out[i] = { slot->advance, renders ? slot->bits : nullptr };
    }
}

int AdvanceOf(Font& font, char32_t cp)
{
    const Char936 one { cp, 1 };
    RunGlyph glyph {};
    GlyphHold hold;
    // No render is asked for, so measuring text does not rasterise glyphs or restart the store.
    GlyphsOf(font, &one, 1, &glyph, false, hold);
    return glyph.advance;
}

// Only font objects are ever selected as a DC's font (looked up by their handle kind).
std::shared_ptr<Font> FontOfDC(const DeviceContext& dc) { return std::static_pointer_cast<Font>(dc.m_s.font); }

namespace {

// Two-byte characters by lead and trail byte, filled as they are met (0: not yet known), so that
// decoding takes no lock.
std::atomic<char32_t> s_aGbk[126 * 256];

// A pair that does not convert yields '?', which is not 0, so the table remembers that answer too.
char32_t CodePointOfPair(const char* pair)
{
    std::string utf8;
    if (!host::GbkToUtf8(std::string_view(pair, 2), utf8, false) || utf8.empty())
        return U'?';
    const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
    if (u[0] >= 0xF0 && utf8.size() >= 4)
        return ((u[0] & 7u) << 18) | ((u[1] & 63u) << 12) | ((u[2] & 63u) << 6) | (u[3] & 63u);
    // The bytes E4 B8 AD give 4 << 12 | 0x38 << 6 | 0x2D = 0x4E2D.
    if (u[0] >= 0xE0 && utf8.size() >= 3)
        return ((u[0] & 15u) << 12) | ((u[1] & 63u) << 6) | (u[2] & 63u);
    if (u[0] >= 0xC0 && utf8.size() >= 2)
        return ((u[0] & 31u) << 6) | (u[1] & 63u);
    return u[0];
}

} // namespace

void Decode936(const char* s, int n, std::vector<Char936>& out)
{
    // At most a character a byte, written in place.
    out.resize(static_cast<size_t>(std::max(n, 0)));
    Char936* o = out.data();
    for (int i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            *o++ = { c, 1 };
            ++i;
            continue;
        }
        if (c == 0x80) {
            *o++ = { 0x20AC, 1 };
            ++i;
            continue;
        }
        // A lead byte at the very end of the text has no partner, so it becomes a single '?' and
        // s[n] is not read.
        if (!host::IsGbkLead(c) || i + 1 >= n) {
            *o++ = { U'?', 1 };
            ++i;
            continue;
        }
        // The pair D6 D0 sits at 85 * 256 + 208 = 21968. Relaxed order is enough: threads that
        // meet a new pair together work out and store the same value, and nothing else hangs on
        // it.
        std::atomic<char32_t>& known = s_aGbk[(c - 0x81) * 256 + static_cast<unsigned char>(s[i + 1])];
        char32_t cp = known.load(std::memory_order_relaxed);
        if (!cp) {
            cp = CodePointOfPair(s + i);
            known.store(cp, std::memory_order_relaxed);
        }
        *o++ = { cp, 2 };
        i += 2;
    }
    // Cuts the unused tail, as each pair took two bytes but wrote one entry.
    out.resize(static_cast<size_t>(o - out.data()));
}

HGDIOBJ StockFont(int index)
{
    static HGDIOBJ s_fonts[DEFAULT_GUI_FONT + 1] = {};
    static std::once_flag s_once;
    // Every listed index gets its own handle to the same 12-pixel font. Indices in the array that
    // are not listed stay null, and that is what the caller gets for them.
    std::call_once(s_once, [] {
        for (int i : { OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                 SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT }) {
            auto f = std::make_shared<Font>();
            f->m_bStock = true;
            f->m_lf.lfHeight = -12;
            f->m_lf.lfWeight = FW_NORMAL;
            f->m_lf.lfCharSet = GB2312_CHARSET;
            std::strcpy(f->m_lf.lfFaceName, "宋体");
            s_fonts[i] = IssueFont(f);
        }
    });
    return index >= 0 && index <= DEFAULT_GUI_FONT ? s_fonts[index] : nullptr;
}

int GetFontObject(HGDIOBJ object, int size, LPVOID out)
{
    auto f = LookupHandleAs<Font>(object, HandleKind::GdiFont);
    if (!f)
        return 0;
    // A null buffer asks for the size needed.
    if (!out)
        return sizeof(LOGFONT);
    // A shorter buffer receives just the first bytes of the LOGFONT. The fields are those the font
    // was created with, not the resolved metrics.
    int n = std::min<int>(size, sizeof(LOGFONT));
    if (n <= 0)
        return 0;
    std::memcpy(out, &f->m_lf, static_cast<size_t>(n));
    return n;
}

// Stops at the first family that fails. why is written only then, and must not be null.
bool CjkFontsUsable(std::string* why)
{
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> guard(e.lock);
    for (const char* family : { kCjkFamily, kKaiFamily }) {
        // A face fontconfig finds by a near name may lack every Chinese character.
        const FaceData* face = OpenFace(e, family, false, false);
        if (face && FT_Get_Char_Index(face->face, U'\u4E2D') && FT_Get_Char_Index(face->face, U'\u9EBB'))
            continue;
        *why = std::string("no usable CJK font: fontconfig finds no font with Chinese characters for \"") + family
            + "\"; install the packages fonts-wqy-zenhei and fonts-arphic-ukai (scripts/setup.sh does)";
        return false;
    }
    return true;
}

size_t GlyphCacheEntries(HGDIOBJ font)
{
    auto f = LookupHandleAs<Font>(font, HandleKind::GdiFont);
    if (!f || !f->m_pCache)
        return 0;
    std::shared_lock<std::shared_mutex> guard(TheStore().lock);
    return f->m_pCache->chars.Size();
}

size_t GlyphStoreBytes()
{
    std::shared_lock<std::shared_mutex> guard(TheStore().lock);
    return TheStore().bytes;
}

size_t SetGlyphStoreLimit(size_t bytes)
{
    std::lock_guard<std::shared_mutex> guard(TheStore().lock);
    // The new limit clears nothing at once; it is applied when a later run needs a render that is
    // not there. The old value is returned so that a caller can restore it.
    return std::exchange(TheStore().limit, bytes);
}

bool SameGlyphCache(HGDIOBJ a, HGDIOBJ b)
{
    auto fa = LookupHandleAs<Font>(a, HandleKind::GdiFont), fb = LookupHandleAs<Font>(b, HandleKind::GdiFont);
    // Compares identity, not LOGFONTs: if a cache was dropped from the engine while a font kept
    // it, a later equal font gets a new one and this is false.
    return fa && fb && fa->m_pCache && fa->m_pCache == fb->m_pCache;
}

HGDIOBJ SelectFont(DeviceContext& dc, HGDIOBJ font)
{
    auto f = LookupHandleAs<Font>(font, HandleKind::GdiFont);
    if (!f)
        return nullptr;
    HGDIOBJ old = dc.m_s.hFont;
    dc.m_s.hFont = static_cast<HFONT>(font);
    // The handle and the shared pointer change together; the pointer keeps the font alive while it
    // is selected. A handle that is no font leaves the DC as it was.
    dc.m_s.font = f;
    return old;
}

} // namespace host::gdi

std::string host::FontFamilyForTest(HFONT font)
{
    auto f = LookupHandleAs<host::gdi::Font>(font, HandleKind::GdiFont);
    return f && f->m_pFace ? f->m_pFace->family : std::string();
}

using namespace host;
using namespace host::gdi;

HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return nullptr;
    auto f = std::make_shared<Font>();
    f->m_lf = *lf;
    // Forces a terminator, so a caller's name that fills the field is cut to LF_FACESIZE - 1
    // bytes.
    f->m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return IssueFont(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
    DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
    LPCSTR face)
{
    LOGFONT lf {};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
    lf.lfUnderline = static_cast<BYTE>(underline ? 1 : 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut ? 1 : 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The struct was zeroed, so copying one byte less than the field leaves the name terminated. A
    // null face leaves it empty, which selects the CJK family.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC*)
{
    LOGFONT lf {};
    // Sizes are in tenths of a point at a fixed 96 dots per inch, whatever the DC: 90 gives 12
    // pixels. The minus sign makes that the em and not the cell.
    lf.lfHeight = -static_cast<LONG>(std::lround(pointSize * 96.0 / 720.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return Attach(::CreateFontIndirect(&lf));
}
