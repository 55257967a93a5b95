// Animated GIF pictures kept as 8-bit frames with RGB565 palettes, played by the frames' delays
// against the tick count and composed, with transparency and disposal, into 16-bit pixels.
#pragma once

#include "host/sys/sync.h"
#include "skin/Dib16.h"
#include "skin/ImageDecoder.h"

#include <cstdlib>
#include <new>
#include <vector>

// A list of pointers that grows by a fixed step; it frees its array, never the items.
template <class T> class CGifPtrList {
public:
    explicit CGifPtrList(int grow = 10)
        : m_nGrow(grow)
    {
    }
    virtual ~CGifPtrList() { std::free(m_pItems); }
    CGifPtrList(const CGifPtrList&) = delete;
    CGifPtrList& operator=(const CGifPtrList&) = delete;

    int m_nGrow;
    int m_nCapacity = 0;
    int m_nCount = 0;
    T** m_pItems = nullptr;

    T* operator[](int i) const { return m_pItems[i]; }
    int GetCount() const { return m_nCount; }
    BOOL Add(T* item) { return InsertAt(m_nCount, item); }
    // Inserts before position index (0 .. count).
    BOOL InsertAt(int index, T* item)
    {
        if (index < 0 || index > m_nCount)
            return FALSE;
        if (m_nCount == m_nCapacity) {
            if (m_nCapacity > (1 << 24))
                return FALSE;
            T** grown = static_cast<T**>(std::realloc(m_pItems, sizeof(T*) * size_t(m_nCapacity + m_nGrow)));
            if (!grown)
                return FALSE;
            m_pItems = grown;
            m_nCapacity += m_nGrow;
        }
        for (int i = m_nCount; i > index; --i)
            m_pItems[i] = m_pItems[i - 1];
        m_pItems[index] = item;
        ++m_nCount;
        return TRUE;
    }
    void RemoveAll() { m_nCount = 0; }
};

// One frame: the library's record, then its own palette in RGB565 (null: the global one).
struct GifFrame {
    GifRawFrame raw;
    int nLocalCount = 0;
    WORD* pLocal565 = nullptr; // 256 entries, black past nLocalCount
};

// What composing frames 0 .. i leaves behind: the work surface and the output picture, each
// width x height pixels without row padding.
struct GifComposedFrame {
    std::vector<WORD> vWork;
    std::vector<WORD> vOut;
};

struct GifAnim {
    int nWidth = 0; // logical screen
    int nHeight = 0;
    int nX = 0; // position in the set's output
    int nY = 0;
    int nColorValue = 0;
    WORD wBackground = 0;
    int nGlobalCount = 0;
    WORD* pGlobal565 = nullptr; // 256 entries, black past nGlobalCount
    int nFrameCount = 0;
    int nCurrent = 0;
    CGifPtrList<GifFrame> frames;
    DWORD dwLastTick = 0;
    CDib16* pWork = nullptr;

    // Frames composed from frame 0 by CreateFrameBitmap, by index; an empty slot was not kept.
    std::vector<GifComposedFrame> vComposed;
    size_t nComposedBytes = 0;
    WORD wComposedKey = 0; // the key those frames were composed with
    bool bComposedKeyUsed = false;
};

class CGifAnimSet {
public:
    CGifAnimSet() = default;
    virtual ~CGifAnimSet();
    CGifAnimSet(const CGifAnimSet&) = delete;
    CGifAnimSet& operator=(const CGifAnimSet&) = delete;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStride = 0;
    CGifPtrList<GifAnim> m_anims;
    // Bytes of composed frames each animation keeps for CreateFrameBitmap: every frame of a small
    // animation, every second or third of a larger one (a frame between is composed on from the
    // one kept before it), so the table's sprite sets together keep a few megabytes.
    size_t m_nComposedBudget = size_t(512) << 10;

    BOOL LoadFile(LPCSTR path, int flag);
    BOOL LoadMemory(const BYTE* data, int size, int flag);
    BOOL SetSize(int cx, int cy);
    void RemoveAll();
    // index < 0 or past the count appends, 0 inserts in front.
    BOOL AddAnimation(int index, CGifHandle* gif, int x, int y);
    static void FreeAnimation(GifAnim* anim);
    int GetFrameCount(int anim);
    int NextFrame(GifAnim* anim);
    // A 16-bit DIB section of the animation's size showing frames 0 .. frame composed in order;
    // the caller owns it.
    HBITMAP CreateFrameBitmap(int anim, int frame);
    // The current frame of one animation, or of all when anim < 0, into m_nHeight rows of
    // m_nStride bytes.
    WORD* RenderFrames(WORD* bits, int anim);
    // Frame pixels through its palette at (ox + left, oy + top); width and height are the
    // output's size in pixels, outside which nothing is written.
    void DrawFrameInto(GifAnim* anim, WORD* out, int ox, int oy, int outStride, int fx, int fy, int width, int height,
        int frame, BOOL opaque);

private:
    struct Key {
        WORD wColour = 0;
        bool bUsed = false;
    };
    Key KeyOf(const GifAnim* anim, int position) const;
    // One step of the animation onto frame f: the work surface (the animation's size) and the
    // output (outW x outH, the animation at ox, oy).
    void ComposeStep(GifAnim* anim, int f, const Key& key, WORD* work, int workStride, WORD* out, int outStride,
        int outW, int outH, int ox, int oy);
    static void DropComposed(GifAnim* anim);

    CCriticalSection m_cs;
};
