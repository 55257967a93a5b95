/*
 * One table of WAVE images built in memory is run through two readers: host::ParseWave, which
 * works on a buffer, and the mmio calls, which work on a file. Both tests take their expectations
 * from the same cases, and the mmio test adjusts them where that route is looser or stricter than
 * the parser. A last test checks how a clip's length is turned into milliseconds.
 */
#include "host/media/mmio.h"
#include "host/media/wave.h"
#include "host/media_fixtures.h"
#include "host/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_media;

// The name is more than a trace label: the mmio test compares it with literal strings to pick out
// its exceptions, so renaming a case means changing it there too. The ok flag is the verdict
// expected from ParseWave.
struct WaveCase {
    const char* name;
    Bytes bytes;
    bool ok;
    size_t dataBytes; // kept by the parser: whole frames
};

// Sizes follow from Pcm: 50 ms at 8000 Hz is 400 frames, so 800 bytes as 16-bit mono, and 20 ms at
// 22050 Hz is 441 frames, so 882 bytes as 8-bit stereo. Rejected cases carry 0, which is not
// compared.
std::vector<WaveCase> Cases()
{
    // Three bytes of body plus a pad byte: a reader that steps by the size field alone would land
    // one byte short of the "data" header.
    Chunk oddList { "LIST", Bytes { 'I', 'N', 'F' } };
    Bytes odd = Pcm(10, 1, 8);
    odd.push_back(0x80); // an odd data chunk: its pad byte follows
    // 80 frames make 160 bytes; the extra byte below gives a chunk of 161, of which the parser
    // keeps 160.
    Bytes cutFrame = Pcm(10);
    cutFrame.push_back(0x11); // half a 16-bit frame
    return {
        { "pcm16 mono", Wave(50), true, 800 },
        { "pcm16 stereo", Wave(50, 2, 16, 8000), true, 1600 },
        { "pcm8 mono", Wave(50, 1, 8, 8000), true, 400 },
        { "pcm8 stereo 22050", Wave(20, 2, 8, 22050), true, 882 },
        { "fmt of 18 bytes", Riff({ { "fmt ", Fmt(1, 1, 16, 8000, 18) }, { "data", Pcm(10) } }), true, 160 },
        { "fmt of 40 bytes", Riff({ { "fmt ", Fmt(1, 1, 16, 8000, 40) }, { "data", Pcm(10) } }), true, 160 },
        { "odd chunk before data", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, oddList, { "data", Pcm(10) } }), true, 160 },
        { "odd data with pad", Riff({ { "fmt ", Fmt(1, 1, 8, 8000) }, { "data", odd } }), true, 81 },
        { "odd data at the end, no pad", Riff({ { "fmt ", Fmt(1, 1, 8, 8000) }, { "data", odd, -1, false } }), true,
            81 },
        { "half frame cut off", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "data", cutFrame } }), true, 160 },
        { "data before fmt", Riff({ { "data", Pcm(10) }, { "fmt ", Fmt(1, 1, 16, 8000) } }), true, 160 },
        { "float tag", Riff({ { "fmt ", Fmt(3, 1, 32, 8000) }, { "data", Pcm(10) } }), false, 0 },
        { "extensible tag", Riff({ { "fmt ", Fmt(0xFFFE, 2, 16, 8000, 40) }, { "data", Pcm(10) } }), false, 0 },
        { "adpcm tag", Riff({ { "fmt ", Fmt(2, 1, 4, 8000, 20) }, { "data", Pcm(10) } }), false, 0 },
        { "24 bits", Riff({ { "fmt ", Fmt(1, 1, 24, 8000) }, { "data", Pcm(10) } }), false, 0 },
        { "3 channels", Riff({ { "fmt ", Fmt(1, 3, 16, 8000) }, { "data", Pcm(10) } }), false, 0 },
        { "short fmt", Riff({ { "fmt ", Bytes(14, 1) }, { "data", Pcm(10) } }), false, 0 },
        { "no fmt", Riff({ { "data", Pcm(10) } }), false, 0 },
        { "no data", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) } }), false, 0 },
        { "data size past the end", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "data", Pcm(10), 0x7FFFFFF0 } }), false,
            0 },
        { "fmt size past the end", Riff({ { "fmt ", Fmt(1, 1, 16, 8000), 0xFFFFFFFF } }), false, 0 },
        { "riff size past the end", Riff({ { "fmt ", Fmt(1, 1, 16, 8000) }, { "data", Pcm(10) } }, 100), false, 0 },
        { "not a wave form", Bytes { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ' }, false, 0 },
        { "cut header", Bytes { 'R', 'I', 'F', 'F', 4, 0 }, false, 0 },
        { "empty", Bytes {}, false, 0 },
    };
}

TEST(MediaWave, ParsesPcmAndRejectsEverythingElse)
{
    for (const WaveCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so that a read past the image is caught by the sanitizer.
        std::unique_ptr<BYTE[]> copy(new BYTE[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        host::PcmClip clip;
        std::string why;
        EXPECT_EQ(host::ParseWave(copy.get(), c.bytes.size(), clip, &why), c.ok) << why;
        // A rejected image has to come with a reason as well as a false result.
        if (c.ok)
            EXPECT_EQ(clip.vData.size(), c.dataBytes);
        else
            EXPECT_FALSE(why.empty());
    }
}

// The client's reading sequence: the WAVE form, "fmt " and its tag, then "data".
bool ReadThroughMmio(const std::string& path, WAVEFORMATEX& format, DWORD& dataBytes)
{
    HMMIO f = mmioOpen(const_cast<char*>(path.c_str()), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!f)
        return false;
    // The outer form is kept in its own structure because it is passed as the parent of both later
    // searches, which confines them to the form.
    MMCKINFO riff {}, chunk {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    bool ok = mmioDescend(f, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // Later steps are chained on ok, so after a failure they are skipped but control still reaches
    // the close. The size check turns away the 14-byte "fmt " body.
    ok = ok && mmioDescend(f, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && chunk.cksize >= 16;
    // A 16-byte body fills the fields up to wBitsPerSample and leaves cbSize as the caller set it;
    // a 40-byte body is cut to the structure so that the read cannot overrun it.
    const LONG want = static_cast<LONG>(std::min<DWORD>(chunk.cksize, sizeof format));
    ok = ok && mmioRead(f, reinterpret_cast<HPSTR>(&format), want) == want && format.wFormatTag == WAVE_FORMAT_PCM;
    // Ascending skips whatever part of "fmt " was not read, so the next search starts at a chunk
    // header.
    ok = ok && mmioAscend(f, &chunk, 0) == MMSYSERR_NOERROR;
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ok = ok && mmioDescend(f, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
    // Nothing is allocated from a size left behind by a failed step.
    std::vector<char> data(ok ? chunk.cksize : 0);
    ok = ok && mmioRead(f, data.data(), static_cast<LONG>(data.size())) == static_cast<LONG>(data.size());
    dataBytes = ok ? chunk.cksize : 0;
    EXPECT_EQ(mmioClose(f, 0), MMSYSERR_NOERROR);
    // A second close on the same handle must be refused, which shows that the first one retired
    // it.
    EXPECT_EQ(mmioClose(f, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    return ok;
}

TEST(MediaWave, MmioReadsChunksInsideTheirParents)
{
    testing_host::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    for (const WaveCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, since WriteFile opens it for writing from scratch.
        const std::string path = dir / "t.wav";
        ASSERT_TRUE(WriteFile(path, c.bytes));
        WAVEFORMATEX format {};
        DWORD dataBytes = 0;
        const bool ok = ReadThroughMmio(path, format, dataBytes);
        // The tag is the only format check of this route; the buffer checks the rest.
        const bool layoutOnly = std::string(c.name) == "24 bits" || std::string(c.name) == "3 channels";
        // Chunks are looked for forward from the last one, so data before "fmt " is not found.
        const bool dataFirst = std::string(c.name) == "data before fmt";
        EXPECT_EQ(ok, (c.ok || layoutOnly) && !dataFirst);
        if (ok && c.ok) {
            const DWORD frame = format.nChannels * format.wBitsPerSample / 8u;
            // This route reports the raw chunk size, so it is rounded down to whole frames before
            // comparing: 161 / 2 * 2 gives 160.
            EXPECT_EQ(dataBytes / frame * frame, c.dataBytes);
        }
    }
    EXPECT_EQ(mmioOpen(const_cast<char*>("C:\\no\\such\\file.wav"), nullptr, MMIO_READ), nullptr);
}

TEST(MediaWave, DurationRoundsUp)
{
    host::PcmClip clip;
    clip.nChannels = 2;
    clip.wBitsPerSample = 16;
    clip.nSamplesPerSec = 1000;
    // Four bytes a frame at 1000 Hz makes exactly 1001 ms, so rounding up must not add another;
    // the 1.5 ms clip below must become 2.
    clip.vData.resize(4 * 1001); // 1001 frames: 1.001 s
    EXPECT_EQ(clip.DurationMs(), 1001u);
    clip.vData.resize(4 * 3);
    clip.nSamplesPerSec = 2000; // 1.5 ms
    EXPECT_EQ(clip.DurationMs(), 2u);
}

} // namespace
