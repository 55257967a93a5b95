/*
 * Builds GIFs in memory and checks how an animation set composes, times and plays them. A test
 * writes frames as rows of palette digits, MakeGif turns them into bytes, Load gives them to the
 * set, and FramePicture turns a composed frame into letters to compare with a string. RenderFrames
 * is the other way in: it advances by the tick count and draws into the caller's buffer.
 * ReplayByTicks drives it to get reference pictures for the frames that the set keeps.
 */
#include "skin/GifAnimSet.h"

#include "host/base/time.h"
#include "host/picture_writers.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace pictures;

namespace {

// Global colours, one letter each; '.' is a pixel the composition never wrote (the section's 0).
const std::vector<GifColorType> kColours = { { 255, 255, 255 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 },
    { 255, 255, 0 }, { 0, 255, 255 }, { 128, 128, 128 }, { 128, 128, 128 } };
// A letter's position is its palette index in kColours. Grey sits at both 6 and 7, so a picture
// cannot tell those two apart.
const char kLetters[] = "WRGBYCMM";
constexpr int kGrey = 6; // background; 7 is the same colour under another index

WORD LetterColour(char c)
{
    if (c == '.')
        return 0;
    // The character has to be one of kLetters, because the search result is used as it comes.
    const char* p = std::strchr(kLetters, c);
    const GifColorType& g = kColours[p - kLetters];
    return CDib16::ToRGB565(RGB(g.Red, g.Green, g.Blue));
}

std::string Letter(WORD w)
{
    if (w == 0)
        return ".";
    // No palette colour is black, so 0 can only mean unwritten. Grey is tried once after the loop,
    // and a colour outside the palette shows as '?' in the failing string.
    for (int i = 0; i < 6; ++i)
        if (LetterColour(kLetters[i]) == w)
            return std::string(1, kLetters[i]);
    if (w == LetterColour('M'))
        return "M";
    return "?";
}

// Indices from a row string such as "0101/0011".
std::vector<BYTE> Indices(const std::string& rows)
{
    std::vector<BYTE> v;
    for (char c : rows)
        if (c != '/')
            v.push_back(static_cast<BYTE>(c - '0'));
    return v;
}

// The default delay of 5 hundredths of a second is the 50 ms that the timing tests count on.
GifFrameSpec Frame(int left, int top, int w, int h, const std::string& rows, int disposal = 0,
    int transparent = NO_TRANSPARENT_COLOR, int delayCs = 5)
{
    GifFrameSpec f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices = Indices(rows);
    f.disposal = disposal;
    f.transparent = transparent;
    f.delayCs = delayCs;
    return f;
}

// The 16-bit pixels of a DIB section, top row first.
std::vector<WORD> Pixels565(HBITMAP h, int* w = nullptr, int* ht = nullptr)
{
    DIBSECTION ds {};
    if (!h || GetObject(h, sizeof(ds), &ds) != sizeof(ds) || ds.dsBm.bmBitsPixel != 16 || !ds.dsBm.bmBits)
        return {};
    const int width = ds.dsBm.bmWidth, height = ds.dsBm.bmHeight;
    std::vector<WORD> v(size_t(width) * height);
    // Rows in the section are padded to 4 bytes, so each is copied by itself: 3 pixels use 6 bytes
    // of a row of 8.
    for (int y = 0; y < height; ++y)
        std::memcpy(&v[size_t(y) * width], static_cast<BYTE*>(ds.dsBm.bmBits) + size_t(y) * ds.dsBm.bmWidthBytes,
            size_t(width) * 2);
    if (w)
        *w = width;
    if (ht)
        *ht = height;
    return v;
}

std::string Picture(const std::vector<WORD>& px, int w)
{
    std::string s;
    for (size_t i = 0; i < px.size(); ++i) {
        if (i && i % w == 0)
            s += '/';
        s += Letter(px[i]);
    }
    return s;
}

std::string FramePicture(CGifAnimSet& set, int anim, int frame)
{
    HBITMAP h = set.CreateFrameBitmap(anim, frame);
    int w = 0;
    std::vector<WORD> px = Pixels565(h, &w);
    DeleteObject(h);
    return h ? Picture(px, w) : "null";
}

// Many tests pass a temporary here and go on using the set, so it must not need the bytes after
// loading.
bool Load(CGifAnimSet& set, const Bytes& gif) { return set.LoadMemory(gif.data(), int(gif.size()), 1); }

class GifAnimSetTest : public ::testing::Test {
protected:
    // Every composition here runs with the tick count near 0, below the frames' delays.
    void SetUp() override { host::EnableTestClock(true, 0); }
    void TearDown() override { host::EnableTestClock(false); }
};

struct ComposeCase {
    const char* name;
    int width, height, background;
    std::vector<GifFrameSpec> frames;
    std::vector<std::string> expected; // frames 0 .. n - 1 composed
};

// The whole frame list of a GIF with a local palette on its first frame.
std::vector<GifFrameSpec> LocalPaletteFrames()
{
    GifFrameSpec f = Frame(0, 0, 4, 2, "0101/1100", 0, 1);
    f.local = { { 255, 255, 0 }, { 0, 255, 255 } }; // Y, C
    return { f };
}

} // namespace

TEST_F(GifAnimSetTest, FramesComposeWithDisposalAndTransparency)
{
    // A frame's disposal acts only when the next one is drawn, so expected[k] still shows frame k
    // itself. In the disposal 2 case frame 1 shows green in columns 1 and 2; then its rectangle
    // turns grey before frame 2 paints one blue pixel, giving BMMR/RMMR. In the clipped case a row
    // 2345 starts at column 2 of 4, so just 2 and 3 land.
    const ComposeCase cases[] = {
        { "disposal 0 and 1 leave the frame", 4, 2, kGrey,
            { Frame(0, 0, 4, 2, "1111/1111"), Frame(1, 0, 2, 1, "22", 0), Frame(2, 1, 1, 1, "3", 1) },
            { "RRRR/RRRR", "RGGR/RRRR", "RGGR/RRBR" } },
        { "disposal 2 restores the background in the frame's rectangle", 4, 2, kGrey,
            { Frame(0, 0, 4, 2, "1111/1111"), Frame(1, 0, 2, 2, "22/22", 2), Frame(0, 0, 1, 1, "3") },
            { "RRRR/RRRR", "RGGR/RGGR", "BMMR/RMMR" } },
        { "disposal 3 shows once, the next frame draws on the picture before it", 4, 2, kGrey,
            { Frame(0, 0, 4, 2, "1111/1111"), Frame(1, 0, 2, 1, "22", 3), Frame(3, 1, 1, 1, "3") },
            { "RRRR/RRRR", "RGGR/RRRR", "RRRR/RRRB" } },
        { "transparent pixels skip, the key colour never reaches the output", 4, 2, kGrey,
            { Frame(0, 0, 4, 2, "0101/0011", 0, 0), Frame(0, 0, 4, 1, "2002", 0, 0), Frame(0, 1, 2, 1, "33", 2),
                Frame(3, 0, 1, 1, "4") },
            { ".R.R/..RR", "GR.G/..RR", "GR.G/BBRR", "GR.Y/MMRR" } },
        { "transparent disposal 3 frame over a keyed picture", 4, 1, kGrey,
            { Frame(0, 0, 4, 1, "1001", 0, 0), Frame(0, 0, 4, 1, "3030", 3, 0), Frame(1, 0, 1, 1, "2") },
            { "R..R", "B.BR", "RGBR" } },
        { "transparent colour equal to the background: no key", 4, 2, kGrey, { Frame(0, 0, 4, 2, "6161/6611", 0, 6) },
            { "MRMR/MMRR" } },
        { "the same through two indices of one colour", 4, 2, kGrey, { Frame(0, 0, 4, 2, "7171/7711", 0, 7) },
            { "MRMR/MMRR" } },
        { "the key from the first frame's local palette", 4, 2, kGrey, LocalPaletteFrames(), { "Y.Y./..YY" } },
        { "interlaced rows land in order", 1, 8, kGrey, { [] {
             // Frame has no parameter for interlacing, hence the lambda. An interlaced GIF stores
             // eight rows as 0, 4, 2, 6, 1, 3, 5, 7, while the indices and the expected picture
             // here are both in display order.
             GifFrameSpec f = Frame(0, 0, 1, 8, "1/2/3/4/5/0/1/2");
             f.interlace = true;
             return f;
         }() },
            { "R/G/B/Y/C/W/R/G" } },
        { "a frame partly outside the screen is clipped", 4, 2, kGrey,
            { Frame(0, 0, 4, 2, "1111/1111"), Frame(2, 1, 4, 3, "2345/2345/2345", 2), Frame(0, 0, 1, 1, "4") },
            { "RRRR/RRRR", "RRRR/RRGB", "YRRR/RRMM" } },
        { "a frame wholly outside the screen draws nothing", 2, 1, kGrey,
            { Frame(0, 0, 2, 1, "11"), Frame(40, 30, 2, 2, "22/22", 2) }, { "RR", "RR" } },
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGifAnimSet set;
        ASSERT_TRUE(Load(set, MakeGif(c.width, c.height, kColours, c.background, c.frames)));
        ASSERT_EQ(set.GetFrameCount(0), int(c.expected.size()));
        // Asked last to first, then in order, so that both fresh and kept compositions are checked.
        for (int k = int(c.expected.size()) - 1; k >= 0; --k)
            EXPECT_EQ(FramePicture(set, 0, k), c.expected[k]) << "frame " << k;
        for (int k = 0; k < int(c.expected.size()); ++k)
            EXPECT_EQ(FramePicture(set, 0, k), c.expected[k]) << "frame " << k << " again";
    }
}

TEST_F(GifAnimSetTest, KeyEqualToBackgroundIsUsedAwayFromTheFront)
{
    // Index 6 is both the key and the background. At position 0 such a key is ignored and index 6
    // is painted grey, hence MRMR.
    const Bytes gif = MakeGif(4, 1, kColours, kGrey, { Frame(0, 0, 4, 1, "6161", 0, 6) });
    CGifAnimSet set;
    ASSERT_TRUE(Load(set, gif));
    EXPECT_EQ(FramePicture(set, 0, 0), "MRMR");
    CGifHandle other;
    ASSERT_EQ(other.Open(gif.data(), int(gif.size()), 1), 0);
    // Inserting at 0 pushes the first animation to position 1. Its frame was already composed
    // without the key, so that picture must not be served again after the move.
    ASSERT_TRUE(set.AddAnimation(0, &other, 0, 0));
    // The first animation is now at position 1, where the key is used.
    EXPECT_EQ(FramePicture(set, 1, 0), ".R.R");
    EXPECT_EQ(FramePicture(set, 0, 0), "MRMR");
}

TEST_F(GifAnimSetTest, AnimationsAreInsertedByIndex)
{
    auto gifOf = [](int frames) {
        std::vector<GifFrameSpec> v(size_t(frames), Frame(0, 0, 1, 1, "1"));
        return MakeGif(1, 1, kColours, 0, v);
    };
    CGifAnimSet set;
    set.SetSize(1, 1);
    // -1 and 99 append, and the other indexes insert before that position. By frame counts the
    // list grows from 1 to 2 1, then 2 3 1, then 2 3 1 4.
    const std::pair<int, int> adds[] = { { -1, 1 }, { 0, 2 }, { 1, 3 }, { 99, 4 } };
    for (auto [index, frames] : adds) {
        const Bytes gif = gifOf(frames);
        CGifHandle h;
        ASSERT_EQ(h.Open(gif.data(), int(gif.size()), 1), 0);
        ASSERT_TRUE(set.AddAnimation(index, &h, 0, 0));
    }
    EXPECT_EQ(set.GetFrameCount(0), 2);
    EXPECT_EQ(set.GetFrameCount(1), 3);
    EXPECT_EQ(set.GetFrameCount(2), 1);
    EXPECT_EQ(set.GetFrameCount(3), 4);
    EXPECT_EQ(set.GetFrameCount(4), 0);
    EXPECT_EQ(set.GetFrameCount(-1), 0);
    EXPECT_EQ(set.CreateFrameBitmap(4, 0), nullptr);
    EXPECT_EQ(set.CreateFrameBitmap(0, -1), nullptr);
}

TEST_F(GifAnimSetTest, NextFrameFollowsTheDelaysOnTheTickCount)
{
    // 0xFFFFFFF0 is 16 ms before the 32-bit count wraps. The first step of 30 ms takes it to
    // 0x0000000E, where only an unsigned difference still says 30.
    for (uint64_t start : { uint64_t(1000), uint64_t(0xFFFFFFF0) }) { // the second wraps the tick count
        SCOPED_TRACE(start);
        host::EnableTestClock(true, start);
        CGifAnimSet set;
        ASSERT_TRUE(Load(set,
            MakeGif(1, 1, kColours, 0, { Frame(0, 0, 1, 1, "1"), Frame(0, 0, 1, 1, "2"), Frame(0, 0, 1, 1, "3") })));
        GifAnim* anim = set.m_anims[0];
        EXPECT_EQ(set.NextFrame(anim), 0);
        host::AdvanceTestClock(30);
        EXPECT_EQ(set.NextFrame(anim), 0) << "within the delay";
        host::AdvanceTestClock(20);
        EXPECT_EQ(set.NextFrame(anim), 0) << "at exactly the delay";
        // 30 + 20 + 1 = 51 ms is the first tick past 50. Frame 1 then starts a delay of its own,
        // so 50 more are not enough and 51 are.
        host::AdvanceTestClock(1);
        EXPECT_EQ(set.NextFrame(anim), 1) << "past the delay";
        host::AdvanceTestClock(50);
        EXPECT_EQ(set.NextFrame(anim), 1) << "the delay counts from the advance";
        host::AdvanceTestClock(1);
        EXPECT_EQ(set.NextFrame(anim), 2);
        host::AdvanceTestClock(51);
        EXPECT_EQ(set.NextFrame(anim), 0) << "wraps after the last";
    }
}

TEST_F(GifAnimSetTest, RenderFramesPlaysIntoTheSetsBuffer)
{
    CGifAnimSet set;
    ASSERT_TRUE(Load(set, MakeGif(3, 1, kColours, kGrey, { Frame(0, 0, 3, 1, "111"), Frame(1, 0, 1, 1, "2") })));
    // 3 pixels of 2 bytes, rounded up to a multiple of 4; the fourth WORD of the buffer is that
    // padding.
    ASSERT_EQ(set.m_nStride, 8);
    std::vector<WORD> bits(4, 0);
    EXPECT_EQ(set.RenderFrames(bits.data(), 0), bits.data());
    EXPECT_EQ(Picture({ bits.begin(), bits.begin() + 3 }, 3), "RRR");
    EXPECT_EQ(bits[3], 0) << "row padding is left alone";
    host::AdvanceTestClock(51);
    set.RenderFrames(bits.data(), -1);
    EXPECT_EQ(Picture({ bits.begin(), bits.begin() + 3 }, 3), "RGR");
    EXPECT_EQ(set.RenderFrames(nullptr, 0), nullptr);
    EXPECT_EQ(set.RenderFrames(bits.data(), 1), nullptr);
}

// The composition of the original form: the tick count far past every delay, the current frame
// put past the last, and frame + 1 passes of RenderFrames with lastTick cleared before each.
std::vector<WORD> ReplayByTicks(CGifAnimSet& set, int frame)
{
    // The longest delay a GIF can state is 65535 hundredths, or 655,350 ms, so 5,000,000 ms after
    // a lastTick of 0 each pass moves on by one frame.
    host::EnableTestClock(true, 5000000);
    GifAnim* anim = set.m_anims[0];
    std::vector<WORD> bits(size_t(set.m_nStride / 2) * set.m_nHeight, 0);
    // Starting past the last frame makes the first pass show frame 0; frame 2 thus takes three
    // passes: 0, 1 and 2.
    anim->nCurrent = anim->nFrameCount;
    for (int i = 0; i <= frame; ++i) {
        // An advance starts a new delay at the current tick, and the clock stands still here, so
        // without clearing this the next pass would repeat the frame.
        anim->dwLastTick = 0;
        set.RenderFrames(bits.data(), 0);
    }
    std::vector<WORD> px;
    // Leaves out the padding at the end of each row: 7 pixels lie in a buffer row of 8 WORDs.
    for (int y = 0; y < set.m_nHeight; ++y)
        px.insert(
            px.end(), bits.begin() + y * (set.m_nStride / 2), bits.begin() + y * (set.m_nStride / 2) + set.m_nWidth);
    host::EnableTestClock(true, 0);
    return px;
}

// Twelve frames of random sizes, places, disposals and transparency on a 7 x 5 screen.
Bytes RandomGif(unsigned seed, bool firstTransparent)
{
    std::mt19937 rng(seed);
    std::vector<GifFrameSpec> frames;
    for (int i = 0; i < 12; ++i) {
        GifFrameSpec f;
        f.width = 1 + int(rng() % 7);
        f.height = 1 + int(rng() % 5);
        // The ranges keep frames on the screen: a width of 5 leaves 8 - 5 = 3 places, left 0 to 2,
        // so the right edge is at most 7.
        f.left = int(rng() % (8 - f.width));
        f.top = int(rng() % (6 - f.height));
        for (int p = 0; p < f.width * f.height; ++p)
            f.indices.push_back(BYTE(rng() % 8));
        f.disposal = int(rng() % 4);
        f.transparent = (i == 0 ? firstTransparent : rng() % 2) ? int(rng() % 8) : NO_TRANSPARENT_COLOR;
        // A key that matches the grey background is ignored in the front animation, so 6 and 7
        // become 1 and the first frame keeps a working key.
        if (i == 0 && firstTransparent && f.transparent >= kGrey)
            f.transparent = 1;
        f.interlace = rng() % 3 == 0;
        frames.push_back(f);
    }
    return MakeGif(7, 5, kColours, kGrey, frames);
}

TEST_F(GifAnimSetTest, KeptFramesMatchTheReplayAtAHighTickCount)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const Bytes gif = RandomGif(seed, seed % 2 == 1);
        CGifAnimSet reference;
        ASSERT_TRUE(Load(reference, gif));
        std::vector<std::vector<WORD>> expected;
        for (int k = 0; k < 15; ++k) // past the last frame the animation starts over on its picture
            expected.push_back(ReplayByTicks(reference, k));
        // A kept frame is counted as two 7 x 5 pictures of 2 bytes a pixel, 140 bytes. The budgets
        // thus have room for all frames, for none, and for three.
        const size_t oneFrame = 2 * 7 * 5 * sizeof(WORD);
        for (size_t budget : { size_t(32) << 20, size_t(0), 3 * oneFrame }) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " budget " << budget);
            CGifAnimSet set;
            set.m_nComposedBudget = budget;
            ASSERT_TRUE(Load(set, gif));
            // The order jumps back and forth, repeats 5 and 11, and goes past the twelve frames
            // with 12 and 14, so it asks for kept pictures as well as ones that must be composed.
            for (int k : { 5, 2, 11, 14, 0, 5, 8, 12, 1, 11, 3 }) {
                HBITMAP h = set.CreateFrameBitmap(0, k);
                EXPECT_EQ(Picture(Pixels565(h), 7), Picture(expected[size_t(k)], 7)) << "frame " << k;
                DeleteObject(h);
            }
            // The budget is a hard limit: at 0 nothing may be kept, yet the pictures above still
            // have to be right.
            EXPECT_LE(set.m_anims[0]->nComposedBytes, budget);
        }
    }
}

TEST_F(GifAnimSetTest, CreateFrameBitmapLeavesTheAnimationWhereAReplayWould)
{
    const Bytes gif = RandomGif(9, true);
    CGifAnimSet replayed, created;
    ASSERT_TRUE(Load(replayed, gif));
    ASSERT_TRUE(Load(created, gif));
    ReplayByTicks(replayed, 6);
    created.CreateFrameBitmap(0, 6);
    EXPECT_EQ(created.m_anims[0]->nCurrent, 6);
    // ReplayByTicks put the clock back to 0. With a high count again and lastTick cleared, the
    // next RenderFrames of each set steps from 6 to 7.
    host::EnableTestClock(true, 5000000);
    for (CGifAnimSet* s : { &replayed, &created })
        s->m_anims[0]->dwLastTick = 0;
    const size_t row = size_t(created.m_nStride / 2);
    std::vector<WORD> a(row * 5, 0), b(a);
    replayed.RenderFrames(a.data(), 0);
    created.RenderFrames(b.data(), 0);
    // Both continue with frame 7 on the same work surface.
    EXPECT_EQ(created.m_anims[0]->nCurrent, 7);
    EXPECT_EQ(a, b);
}

struct SoundCase {
    const char* name;
    Bytes gif;
    bool loads;
    int frames;
    std::string frame0; // "null" when no bitmap
};

// A GIF whose global table is cut to two colours after writing, so that its pixels may name
// indices past the palette.
Bytes WithTwoGlobalColours(Bytes gif)
{
    // The low three bits n of byte 10 give a global table of 2 << n colours: for eight colours n
    // is 2 and the table is 24 bytes.
    const size_t tableBytes = 3 * (size_t(2) << (gif[10] & 7));
    gif[10] = BYTE((gif[10] & ~7) | 0);
    // The table follows the 13 bytes of signature and screen descriptor. Its first 6 bytes, two
    // colours, stay and the other 18 go; the pixel data is not touched and still names the old
    // indices.
    gif.erase(gif.begin() + 13 + 6, gif.begin() + 13 + long(tableBytes));
    return gif;
}

TEST_F(GifAnimSetTest, DamagedAndOddPicturesStayInsideTheirArrays)
{
    // Pixels whose index has no colour stay unwritten: 0175 with only white and red gives W, R and
    // two blanks. The 5 x 5 frame at (1, 1) of a 2 x 2 screen lands with just one pixel, WW/WR.
    const SoundCase cases[] = {
        { "no frame", MakeGif(3, 2, kColours, 0, {}), true, 0, "null" },
        { "indices past the palette", WithTwoGlobalColours(MakeGif(4, 1, kColours, 0, { Frame(0, 0, 4, 1, "0175") })),
            true, 1, "WR.." },
        { "transparent index past the palette",
            WithTwoGlobalColours(MakeGif(3, 1, kColours, 0, { Frame(0, 0, 3, 1, "015", 0, 5) })), true, 1, "WR." },
        { "frames beyond every edge",
            MakeGif(2, 2, kColours, 0,
                { Frame(1, 1, 5, 5, "11111/11111/11111/11111/11111", 2), Frame(0, 0, 9, 1, "222222222", 3) }),
            true, 2, "WW/WR" },
        { "a screen too large to hold", MakeGif(65535, 65535, kColours, 0, { Frame(0, 0, 1, 1, "1") }), false, 0,
            "null" },
        { "a zero screen", MakeGif(0, 0, kColours, 0, { Frame(0, 0, 1, 1, "1") }), false, 0, "null" },
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGifAnimSet set;
        EXPECT_EQ(Load(set, c.gif), c.loads ? TRUE : FALSE);
        EXPECT_EQ(set.GetFrameCount(0), c.frames);
        if (!c.loads) {
            EXPECT_EQ(set.m_anims.GetCount(), 0);
            continue;
        }
        EXPECT_EQ(FramePicture(set, 0, 0), c.frame0);
        // Goes on to two frames past the last. DeleteObject on a null bitmap just returns FALSE.
        for (int k = 1; k < c.frames + 2; ++k)
            DeleteObject(set.CreateFrameBitmap(0, k));
        std::vector<WORD> bits(size_t(set.m_nStride / 2) * set.m_nHeight + 1, 0);
        host::AdvanceTestClock(1000);
        EXPECT_EQ(set.RenderFrames(bits.data(), -1), bits.data());
        // No time has passed since RenderFrames stepped on, so NextFrame repeats its frame. With
        // two frames the loop above ended by asking for 3, the step makes 4, and 4 % 2 is 0.
        EXPECT_EQ(set.NextFrame(set.m_anims[0]), c.frames ? (c.frames + 2) % c.frames : 0);
    }
}

TEST_F(GifAnimSetTest, AnimationsLargerThanOrOffTheSetStayInsideItsBuffer)
{
    const Bytes gif = MakeGif(4, 2, kColours, kGrey, { Frame(0, 0, 4, 2, "1234/5012") });
    for (auto [x, y] : { std::pair { 1, 1 }, std::pair { -2, -1 }, std::pair { 5, 0 } }) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        CGifAnimSet set;
        set.SetSize(2, 2);
        CGifHandle h;
        ASSERT_EQ(h.Open(gif.data(), int(gif.size()), 1), 0);
        ASSERT_TRUE(set.AddAnimation(-1, &h, x, y));
        std::vector<WORD> bits(size_t(set.m_nStride / 2) * 2, 0); // exactly the set's rows
        set.RenderFrames(bits.data(), 0);
        if (x == 1) {
            // A row is 2 WORDs, so this is (1, 1), where the animation's top-left pixel falls.
            EXPECT_EQ(Letter(bits[2 + 1]), "R");
        } else if (x == -2) {
            // Shifted by (-2, -1), the set's corner shows the animation's pixel (2, 1), red, and
            // beside it the green of (3, 1). The third position, (5, 0), is wholly outside.
            EXPECT_EQ(Letter(bits[0]), "R");
            EXPECT_EQ(Letter(bits[1]), "G");
        }
        HBITMAP frame = set.CreateFrameBitmap(0, 0);
        int w = 0, hh = 0;
        Pixels565(frame, &w, &hh);
        // A frame bitmap has the animation's own size, whatever the set's size or the animation's
        // place in it.
        EXPECT_EQ(w, 4);
        EXPECT_EQ(hh, 2);
        DeleteObject(frame);
    }
}

TEST_F(GifAnimSetTest, LargeScreenComposesWithoutKeepingFrames)
{
    CGifAnimSet set;
    // One 16-bit picture of this screen is 4100 x 2048 x 2 = 16,793,600 bytes. Two of them, as the
    // budget test counts a kept frame, are 33,587,200, just over 32 MB, which is 33,554,432.
    ASSERT_TRUE(Load(set, MakeGif(4100, 2048, kColours, kGrey, { Frame(4099, 2047, 1, 1, "1") })));
    HBITMAP h = set.CreateFrameBitmap(0, 0);
    ASSERT_NE(h, nullptr);
    std::vector<WORD> px = Pixels565(h);
    DeleteObject(h);
    EXPECT_EQ(Letter(px.back()), "R");
    EXPECT_EQ(Letter(px.front()), "M");
    EXPECT_EQ(set.m_anims[0]->nComposedBytes, 0u) << "a frame over the budget is not kept";
}

TEST_F(GifAnimSetTest, LoadFileReadsWholeFiles)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const Bytes gif = MakeGif(2, 1, kColours, 0, { Frame(0, 0, 2, 1, "12") });
    const std::string good = dir / "a.gif", empty = dir / "empty.gif";
    FILE* f = std::fopen(good.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(gif.data(), 1, gif.size(), f);
    std::fclose(f);
    std::fclose(std::fopen(empty.c_str(), "wb"));
    CGifAnimSet set;
    ASSERT_TRUE(set.LoadFile(good.c_str(), 1));
    EXPECT_EQ(FramePicture(set, 0, 0), "RG");
    // The set still holds a.gif here, so this shows that a failing load also clears what was
    // loaded before.
    EXPECT_FALSE(set.LoadFile(empty.c_str(), 1));
    EXPECT_EQ(set.m_anims.GetCount(), 0) << "a failed load leaves the set empty";
    EXPECT_FALSE(set.LoadFile((dir / "missing.gif").c_str(), 1));
    EXPECT_EQ(set.m_nWidth, 0);
}

TEST(GifAnimSetConcurrency, ThreadsDrawingSpriteFramesShareTheKeptFrames)
{
    const Bytes gif = RandomGif(3, true);
    CGifAnimSet reference;
    ASSERT_TRUE(Load(reference, gif));
    std::vector<std::vector<WORD>> expected;
    for (int k = 0; k < 12; ++k) {
        HBITMAP h = reference.CreateFrameBitmap(0, k);
        expected.push_back(Pixels565(h));
        DeleteObject(h);
    }
    CGifAnimSet set;
    ASSERT_TRUE(Load(set, gif));
    // One counter per thread, written by that thread alone, so no lock is needed; they are read
    // after the joins.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < 12; ++i) {
                    // Even threads go forward from t * 3, thread 2 from frame 6, and odd ones
                    // backward from 11, so the threads ask for the shared frames in crossing
                    // orders.
                    const int k = (t % 2 ? 11 - i : i + t * 3) % 12;
                    HBITMAP h = set.CreateFrameBitmap(0, k);
                    if (Pixels565(h) != expected[size_t(k)])
                        ++mismatches[size_t(t)];
                    DeleteObject(h);
                }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

TEST_F(GifAnimSetTest, WithoutAGlobalTableTheSystemPaletteStandsIn)
{
    GifFrameSpec f = Frame(0, 0, 2, 1, "01");
    f.local = { { 255, 255, 0 }, { 0, 255, 255 } };
    CGifAnimSet set;
    // With no global colours the set still fills 256 entries, but the frame's own two colours come
    // first, so 01 shows as YC.
    ASSERT_TRUE(Load(set, MakeGif(2, 1, {}, 0, { f })));
    const GifAnim* anim = set.m_anims[0];
    EXPECT_EQ(anim->nGlobalCount, 256);
    EXPECT_EQ(anim->pGlobal565[255], 0xFFFF) << "the last static colour is white";
    EXPECT_EQ(anim->frames[0]->nLocalCount, 2);
    EXPECT_EQ(FramePicture(set, 0, 0), "YC");
}
