/*
 * Checks how CSoundEffectManager turns a SoundRequest into a sound file and gets it played. A
 * fixture test writes list files (sound/soundNN.ini) and the waves they name (in sound/soundNN)
 * into a temporary program folder, then either resolves a request to a path or plays it and
 * compares the recording backend's log. Program folder, sound app and audio backend are
 * process-wide, so SetUp points them at the test's own and TearDown puts them back or clears them.
 * The last tests send requests through a worker instead, with Init before QueueRequest and Stop to
 * wait for the queue to drain.
 */
#include "host/media/audio.h"
#include "host/media_fixtures.h"
#include "host/sys/path.h"
#include "host/temp_folder.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/SkinPaths.h"
#include "platform/SoundApp.h"
#include "platform/SoundManager.h"
#include "platform/sound_app.h"
#include "table/SoundEffectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_media;

// A program folder of its own (also the current folder) with the sound sets a test writes,
// on the recording audio backend.
class SoundEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        std::memcpy(m_szOldFolder, g_skinPaths.szProgramFolder, sizeof(m_szOldFolder));
        SetProgramFolder(host::ToWindowsPath(m_dir.Path()));
        ASSERT_EQ(mkdir((m_dir / "sound").c_str(), 0700), 0);
        host::SetAudioBackend(host::AudioBackend::Recorder);
        // Taking the log also empties it, so the comparisons later see just the entries this test
        // caused.
        host::TakeAudioLog();
        m_app.hMain = HiddenWindow();
        ASSERT_NE(m_app.hMain, nullptr);
        SetSoundApp(&m_app);
    }
    void TearDown() override
    {
        // The player's window outlives the manager calls that created it. WithNoDevice... asserts
        // at its start that no such window exists, so each test has to close the one it caused.
        if (HWND player = FindWindow(nullptr, "ZKMusic"))
            SendMessage(player, WM_CLOSE, 0, 0);
        SetSoundApp(nullptr);
        DestroyWindow(m_app.hMain);
        host::SetAudioBackend(host::AudioBackend::Mixer);
        std::memcpy(g_skinPaths.szProgramFolder, m_szOldFolder, sizeof(m_szOldFolder));
    }

    static void SetProgramFolder(const std::string& folder)
    {
        // Strictly less, because strcpy also writes the terminating null: a folder as long as the
        // array would run one byte past it.
        ASSERT_LT(folder.size(), sizeof(g_skinPaths.szProgramFolder));
        std::strcpy(g_skinPaths.szProgramFolder, folder.c_str());
    }
    void WriteIni(int set, const std::string& text)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "sound/sound%02d.ini", set);
        ASSERT_TRUE(testing_host::TempFolder::WriteText(m_dir / name, text));
    }
    // Wave files in the set's folder.
    void WriteWaves(int set, const std::vector<std::string>& names)
    {
        char folder[32];
        std::snprintf(folder, sizeof(folder), "sound/sound%02d", set);
        // The result is ignored on purpose: a second call for the same set finds the folder
        // already there, as in PicksAtRandomAmongTheFirstTwelveNames.
        mkdir((m_dir / folder).c_str(), 0700);
        for (const std::string& name : names)
            ASSERT_TRUE(WriteFile(m_dir / (std::string(folder) + "/" + name), Wave(50)));
    }
    // What the request resolves to: the path below the program folder, "" when nothing plays.
    std::string Resolve(const SoundRequest& request)
    {
        // The preset text lacks the program folder's prefix, so a success that leaves the buffer
        // unwritten fails the check below.
        char path[MAX_PATH] = "unchanged";
        if (!m_manager.ResolveSoundFile(&request, path))
            return "";
        const std::string prefix = std::string(g_skinPaths.szProgramFolder) + "\\";
        // rfind with position 0 can match at the start alone, which makes this a "starts with"
        // test.
        EXPECT_EQ(std::string(path).rfind(prefix, 0), 0u) << path;
        return std::string(path).substr(prefix.size());
    }

    testing_host::TempFolder m_dir;
    char m_szOldFolder[MAX_PATH] = {};
    MainWindowApp m_app;
    CSoundEffectManager m_manager;
};

TEST_F(SoundEffectsTest, FindsTheSectionAndKeyOfEachKind)
{
    // Section names are the kind in two digits, then the id. A tile id is written in hex with its
    // last digit cleared, so 0x113 and 0x114 both read "02-110" while 0x120 reads "02-120", which
    // is absent. The other kinds use decimal padded to three digits: 2 gives "002", 10001 stays as
    // it is.
    WriteIni(0,
        "[02-110]\nSound=tile.wav\n"
        "[04-002]\nSound=pung.wav\nSound3=pung3.wav\n"
        "[01-10001]\nSound=phrase.wav\n"
        "[06-037]\nSound=start.wav\n"
        "[05-014]\nSound=\n");
    struct Case {
        // Variant -1 reads the key "Sound" and variant n reads "Soundn". There is no fallback at
        // this level: variant 0 of "04-002" is not found although its plain key exists.
        int nVoiceSet, nKind, nId, nVariant;
        const char* pszList; // null: not found
    };
    const Case cases[] = {
        { 0, 2, 0x113, -1, "tile.wav" }, // only the kind counts: "02-110"
        { 0, 2, 0x114, -1, "tile.wav" }, { 0, 2, 0x120, -1, nullptr }, { 0, 4, 2, -1, "pung.wav" },
        { 0, 4, 2, 3, "pung3.wav" }, { 0, 4, 2, 0, nullptr }, { 0, 1, 10001, -1, "phrase.wav" },
        { 0, 6, 37, -1, "start.wav" }, { 0, 5, 14, -1, nullptr }, // an empty value is no list
        { 1, 6, 37, -1, nullptr }, // no such file
    };
    for (const Case& c : cases) {
        // The old text shows that a failed search empties the buffer instead of leaving what was
        // there.
        char list[CSoundEffectManager::LIST_SIZE] = "old";
        const BOOL found = m_manager.FindSoundList(c.nVoiceSet, c.nKind, c.nId, c.nVariant, list);
        SCOPED_TRACE(testing::Message() << c.nVoiceSet << "/" << c.nKind << "/" << c.nId << "/" << c.nVariant);
        EXPECT_EQ(found, c.pszList ? TRUE : FALSE);
        EXPECT_STREQ(list, c.pszList ? c.pszList : "");
    }
}

TEST_F(SoundEffectsTest, FallsBackToSetZeroThenToPlainerKeys)
{
    WriteIni(0,
        "[04-001]\nSound=plain.wav\n"
        "[04-002]\nSound=plain.wav\nSound0=zero.wav\n"
        "[04-004]\nSound=plain.wav\nSound1=one.wav\n");
    // Set 3 answers few requests itself, so most cases have to move on to set 0. The resolved
    // folder is that of the set whose list answered: a request for set 3 that finds its name in
    // set 0 gives sound00.
    WriteIni(3,
        "[04-004]\nSound1=own.wav\n"
        "[04-008]\nSound=own.wav\n");
    WriteWaves(0, { "plain.wav", "zero.wav", "one.wav" });
    WriteWaves(3, { "own.wav" });
    struct Case {
        // The values are kind, id, variant, voice set and loop, in that order.
        SoundRequest request;
        const char* pszFile;
    };
    const Case cases[] = {
        // set 3 variant 1, set 0 variant 1, set 0 variant 0, set 0 plain
        { { 4, 1, 1, 3, 0 }, "sound\\sound00\\plain.wav" },
        { { 4, 2, 1, 3, 0 }, "sound\\sound00\\zero.wav" },
        { { 4, 4, 1, 3, 0 }, "sound\\sound03\\own.wav" },
        // only variant 1 tries variant 0 on the way to the plain key
        { { 4, 2, 2, 0, 0 }, "sound\\sound00\\plain.wav" },
        // the set's own plain key is not tried once a variant is asked for
        { { 4, 8, 1, 3, 0 }, "" },
        { { 4, 8, -1, 3, 0 }, "sound\\sound03\\own.wav" },
        { { 4, 64, -1, 3, 0 }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.request.nId << " variant " << c.request.nVariant << " set " << c.request.nVoiceSet);
        EXPECT_EQ(Resolve(c.request), c.pszFile);
    }
}

TEST(SoundEffectList, SplitsAtCommasAndTrimsBlanks)
{
    struct Case {
        const char* pszText;
        int nMax;
        std::vector<std::string> names;
    };
    // Blanks go from both ends of a name but stay inside it, and empty places count as names:
    // "a,,b" gives three. Names past nMax are dropped, not joined to the last one, so "a,b,c" with
    // a limit of 2 ends in "b" and not "b,c".
    const Case cases[] = {
        { " a.wav , b.wav\t,c.wav  ", 12, { "a.wav", "b.wav", "c.wav" } },
        { "a b.wav", 12, { "a b.wav" } },
        { "a,,b", 12, { "a", "", "b" } },
        { "a, ", 12, { "a", "" } },
        { "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", 12,
            { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" } },
        { "a,b,c", 2, { "a", "b" } },
        { "a", 0, {} },
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.pszText);
        // Twelve places, so no case may ask for an nMax above 12.
        char* names[12] = {};
        const int n = CSoundEffectManager::SplitList(text, names, c.nMax);
        std::vector<std::string> got(names, names + n);
        EXPECT_EQ(got, c.names) << '"' << c.pszText << '"';
    }
}

TEST_F(SoundEffectsTest, PicksAtRandomAmongTheFirstTwelveNames)
{
    std::string list;
    std::vector<std::string> files;
    for (int i = 1; i <= 15; ++i) {
        files.push_back("n" + std::to_string(i) + ".wav");
        list += (i > 1 ? " , " : "") + files.back();
    }
    WriteIni(0,
        "[06-031]\nSound=" + list
            + "\n"
              "[06-032]\nSound= only.wav \n"
              "[06-033]\nSound=,\n");
    // All 15 files exist, so the last three can stay unpicked because of the limit alone, not
    // because they are missing.
    WriteWaves(0, files);
    WriteWaves(0, { "only.wav" });

    std::set<std::string> picked;
    // If the draws are even, a given name is missed 400 times with a chance of (11/12)^400, below
    // one in 10^15, so the comparison does not fail by bad luck. Equal sets prove both that each
    // of the twelve turns up and that nothing else does, including "" for a failed request.
    for (int i = 0; i < 400; ++i)
        picked.insert(Resolve({ 6, 31, -1, 0, 0 }));
    std::set<std::string> first12;
    for (int i = 0; i < 12; ++i)
        first12.insert("sound\\sound00\\" + files[i]);
    EXPECT_EQ(picked, first12);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Resolve({ 6, 32, -1, 0, 0 }), "sound\\sound00\\only.wav");
    // Empty places name the set's folder, which is no sound.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Resolve({ 6, 33, -1, 0, 0 }), "");
}

TEST_F(SoundEffectsTest, PlaysAtOnceThroughTheMusicPlayerAndAMissingFileIsSilent)
{
    WriteIni(0,
        "[05-014]\nSound=land.wav\n"
        "[05-015]\nSound=gone.wav\n");
    WriteWaves(0, { "land.wav" });
    const std::string land = m_dir / "sound/sound00/land.wav";

    SoundRequest request = { 5, 14, -1, 0, 0 };
    // TRUE does not mean that a sound was heard: the silent requests below return it too. What
    // played shows in the log, where nLoop turns "start" into "loop".
    EXPECT_TRUE(m_manager.PlayNow(&request));
    request.nLoop = 1;
    EXPECT_TRUE(m_manager.PlayNow(&request));
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "start " + land, "loop " + land }));

    // Three ways to silence: a listed file that was never written, an id without a section, and a
    // null request.
    request = { 5, 15, -1, 0, 0 };
    EXPECT_TRUE(m_manager.PlayNow(&request));
    request = { 5, 16, -1, 0, 0 };
    EXPECT_TRUE(m_manager.PlayNow(&request));
    EXPECT_TRUE(m_manager.PlayNow(nullptr));
    EXPECT_TRUE(host::TakeAudioLog().empty());
}

TEST_F(SoundEffectsTest, AListFileRewrittenWithNewNamesIsReadAgain)
{
    WriteIni(0, "[05-014]\nSound=first.wav\n");
    WriteWaves(0, { "first.wav", "second.wav", "fourth.wav" });
    const SoundRequest request = { 5, 14, -1, 0, 0 };
    // Asked twice so that a list kept from the first call has its chance to be used before the
    // file changes.
    EXPECT_EQ(Resolve(request), "sound\\sound00\\first.wav");
    EXPECT_EQ(Resolve(request), "sound\\sound00\\first.wav");
    // in place, a new size
    WriteIni(0, "[05-014]\nSound=second.wav\n");
    EXPECT_EQ(Resolve(request), "sound\\sound00\\second.wav");
    // the same size, renamed over it: a new file
    ASSERT_TRUE(testing_host::TempFolder::WriteText(m_dir / "sound/next.ini", "[05-014]\nSound=fourth.wav\n"));
    // "second" and "fourth" are equally long, so the size of the list file does not give this
    // change away.
    ASSERT_EQ(std::rename((m_dir / "sound/next.ini").c_str(), (m_dir / "sound/sound00.ini").c_str()), 0);
    EXPECT_EQ(Resolve(request), "sound\\sound00\\fourth.wav");
    // the list file of another current folder
    testing_host::TempFolder other;
    // The new folder becomes the current one while the program folder stays. The list is therefore
    // read from here, yet Resolve still expects the path below the first folder.
    ASSERT_TRUE(other.Ok());
    ASSERT_EQ(mkdir((other / "sound").c_str(), 0700), 0);
    ASSERT_TRUE(testing_host::TempFolder::WriteText(other / "sound/sound00.ini", "[05-014]\nSound=first.wav\n"));
    EXPECT_EQ(Resolve(request), "sound\\sound00\\first.wav");
}

TEST_F(SoundEffectsTest, WithNoDeviceOnlyTheFirstPlayReachesThePlayerUntilADeviceOpens)
{
    WriteIni(0, "[05-014]\nSound=land.wav\n");
    WriteWaves(0, { "land.wav" });
    const char* before = getenv("SDL_AUDIODRIVER");
    // Copied at once, since the pointer from getenv need not survive the setenv that follows.
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The switch comes after setenv so that the mixer looks for its device under the driver name
    // that does not exist.
    host::SetAudioBackend(host::AudioBackend::Mixer);
    ASSERT_EQ(FindWindow(nullptr, "ZKMusic"), nullptr);
    // The device is found missing before the first play, as the start-up's sound buffers find it.
    EXPECT_FALSE(host::AudioAvailable());

    const SoundRequest request = { 5, 14, -1, 0, 0 };
    // A missing device alone does not make the manager drop requests; that starts once a play has
    // reached the player.
    EXPECT_FALSE(m_manager.DropsRequests());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_manager.PlayNow(&request));
    // The first play still started the player; from then on requests need not be made.
    EXPECT_NE(FindWindow(nullptr, "ZKMusic"), nullptr);
    EXPECT_TRUE(host::AudioOff());
    EXPECT_TRUE(m_manager.DropsRequests());

    // A device that opens later plays the next request.
    host::SetAudioBackend(host::AudioBackend::Recorder);
    EXPECT_FALSE(m_manager.DropsRequests());
    EXPECT_TRUE(m_manager.PlayNow(&request));
    // One entry: the three plays without a device are neither logged nor made up for later.
    EXPECT_EQ(host::TakeAudioLog(), (std::vector<std::string> { "start " + m_dir / "sound/sound00/land.wav" }));
    // A variable that was unset is removed again, since an empty value is not the same as none.
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SoundEffectsTest, APathTooLongForItsBufferPlaysNothing)
{
    WriteIni(0, "[05-014]\nSound=" + std::string(200, 'x') + ".wav\n");
    char path[MAX_PATH] = "unchanged";
    const SoundRequest request = { 5, 14, -1, 0, 0 };
    // The lengths add up to 260 before the temporary folder is counted: 41 for the added folder,
    // 15 for "\sound\sound00\" and 204 for the name. MAX_PATH leaves 259 characters and the null.
    // The path must come back empty, not cut short.
    SetProgramFolder(std::string(g_skinPaths.szProgramFolder) + "\\" + std::string(40, 'f'));
    EXPECT_FALSE(m_manager.ResolveSoundFile(&request, path));
    EXPECT_STREQ(path, "");
    EXPECT_TRUE(m_manager.PlayNow(&request));
    EXPECT_TRUE(host::TakeAudioLog().empty());
}

// Read by ReadMusicMode, a plain function with no other way to get a test's value, so it is set
// before Init.
UINT s_nMusicMode = 0;
// Answers for one setting and hands back the caller's default for any other.
UINT ReadMusicMode(LPCSTR section, LPCSTR entry, int nDefault)
{
    return std::strcmp(section, "Settings") == 0 && std::strcmp(entry, "PlayMusicMode") == 0
        ? s_nMusicMode
        : static_cast<UINT>(nDefault);
}

// Adds nothing to the fixture but gives these tests a suite name of their own, by which a filter
// can select them.
class SoundEffectsConcurrency : public SoundEffectsTest { };

TEST_F(SoundEffectsConcurrency, WithoutMusicModeNoWorkerStarts)
{
    s_nMusicMode = 0;
    m_manager.SetProfileReader(&ReadMusicMode);
    EXPECT_TRUE(m_manager.Stop()); // before Init
    // Init succeeds without a worker when the mode is 0. The refusal shows later, when
    // QueueRequest returns FALSE.
    EXPECT_TRUE(m_manager.Init());
    EXPECT_FALSE(m_manager.HasWorker());
    const SoundRequest request = { 5, 14, -1, 0, 0 };
    EXPECT_FALSE(m_manager.QueueRequest(&request));
    EXPECT_TRUE(m_manager.Stop());
    EXPECT_TRUE(m_manager.Stop());
}

TEST_F(SoundEffectsConcurrency, QueuedRequestsPlayOnTheWorkerBeforeStopReturns)
{
    WriteIni(0,
        "[05-014]\nSound=land.wav\n"
        "[05-017]\nSound=tune.MP3\n"
        "[05-019]\nSound=gone.wav\n");
    WriteWaves(0, { "land.wav" });
    ASSERT_TRUE(WriteFile(m_dir / "sound/sound00/tune.MP3", SilentMp3(4)));
    // A local that dies before the fixture's m_manager, so the worker must have ended by then.
    // Between Init and Stop the test uses EXPECT, which does not leave the function early.
    CSoundManager sounds;
    s_nMusicMode = 1;
    m_manager.SetProfileReader(&ReadMusicMode);
    m_manager.SetSoundManager(&sounds);
    ASSERT_TRUE(m_manager.Init());
    EXPECT_TRUE(m_manager.HasWorker());

    // The missing file (19) sits in the middle to show that the worker goes on to the next request
    // after it.
    for (int id : { 14, 19, 17 }) {
        const SoundRequest request = { 5, id, -1, 0, 0 };
        EXPECT_TRUE(m_manager.QueueRequest(&request));
    }
    // The requests were queued before the quit: the worker plays them, then ends.
    EXPECT_TRUE(m_manager.Stop());
    EXPECT_FALSE(m_manager.HasWorker());
    const std::vector<std::string> log = host::TakeAudioLog();
    // Three requests, two entries: the missing file leaves none.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("start buffer ", 0), 0u) << log[0]; // the wave player
    EXPECT_EQ(log[1], "start " + m_dir / "sound/sound00/tune.MP3"); // the music library
    // An ASSERT, because the next check dereferences wave 0. The count is 1 since the MP3 does not
    // go through the sound manager.
    ASSERT_EQ(sounds.GetWaveCount(), 1);
    EXPECT_STREQ(sounds.GetWave(0)->GetPath(),
        (std::string(g_skinPaths.szProgramFolder) + "\\sound\\sound00\\land.wav").c_str());

    const SoundRequest late = { 5, 14, -1, 0, 0 };
    EXPECT_FALSE(m_manager.QueueRequest(&late));
    EXPECT_TRUE(m_manager.Stop());
}

} // namespace
