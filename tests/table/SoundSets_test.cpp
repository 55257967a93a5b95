// The default sound sets that the build lays beside the program.
#include "host/base/time.h"
#include "host/media/audio.h"
#include "host/media/wave.h"
#include "host/sys/path.h"
#include "host/sys/profile.h"
#include "platform/SkinPaths.h"
#include "rules/MahJongTile.h"
#include "table/SoundEffectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every request the table makes, by kind and id; tile voices for every kind of tile.
std::vector<SoundRequest> TableRequests()
{
    std::vector<SoundRequest> v;
    for (int type = TILE_TYPE_SUIT0; type <= TILE_TYPE_SEASON; ++type)
        for (int rank = 0; rank <= MaxTileRank(type); ++rank)
            v.push_back({ SOUND_TILE, MakeTileCode(type, rank, 1 + rank % 4), -1, 0, 0 });
    for (int id : { 1, 2, 4, 8, 64 })
        v.push_back({ SOUND_ACTION, id, -1, 0, 0 });
    for (int id : { 1, 11, 12, 14, 15, 17, 19, 21, 22, 23, 24, 25 })
        v.push_back({ SOUND_SYSTEM, id, -1, 0, 0 });
    for (int id = 31; id <= 40; ++id)
        v.push_back({ SOUND_UI, id, -1, 0, 0 });
    return v;
}

// The requests a seat's voice set answers (the rest are effects, found in set 0).
bool IsVoice(const SoundRequest& r)
{
    return r.nKind == SOUND_PHRASE || r.nKind == SOUND_TILE || r.nKind == SOUND_ACTION
        || (r.nKind == SOUND_SYSTEM && r.nId >= 21 && r.nId <= 25);
}

class SoundSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_strOldCwd = cwd;
        m_strProgram = host::ProgramFolder();
        ASSERT_EQ(chdir(m_strProgram.c_str()), 0);
        std::memcpy(m_szOldFolder, g_skinPaths.szProgramFolder, sizeof(m_szOldFolder));
        std::strcpy(g_skinPaths.szProgramFolder, host::ToWindowsPath(m_strProgram).c_str());
    }
    void TearDown() override
    {
        std::memcpy(g_skinPaths.szProgramFolder, m_szOldFolder, sizeof(m_szOldFolder));
        EXPECT_EQ(chdir(m_strOldCwd.c_str()), 0);
    }

    // The phrases of set 0 from 10001 up to the first without a type.
    std::vector<SoundRequest> Phrases()
    {
        std::vector<SoundRequest> v;
        for (int id = 10001; id <= 10128; ++id) {
            const std::string section = "01-" + std::to_string(id);
            const int type
                = static_cast<int>(GetPrivateProfileInt(section.c_str(), "Type", -1, ".\\sound\\sound00.ini"));
            if (type == -1)
                break;
            v.push_back({ SOUND_PHRASE, id, -1, 0, 0 });
        }
        return v;
    }

    // The effects whose parts move across the table are stereo; every other file is mono.
    static bool IsStereo(const SoundRequest& r) { return r.nKind == SOUND_SYSTEM && (r.nId == 1 || r.nId == 12); }

    // Every name of the list is a 16-bit PCM wave file of the set's folder, and the request
    // resolves into that folder.
    void ExpectPlayable(const SoundRequest& r)
    {
        SCOPED_TRACE(testing::Message() << "kind " << r.nKind << " id " << r.nId << " variant " << r.nVariant << " set "
                                        << r.nVoiceSet);
        char list[CSoundEffectManager::LIST_SIZE];
        ASSERT_TRUE(m_manager.FindSoundList(r.nVoiceSet, r.nKind, r.nId, r.nVariant, list));
        char* names[CSoundEffectManager::MAX_NAMES];
        const int n = CSoundEffectManager::SplitList(list, names, CSoundEffectManager::MAX_NAMES);
        ASSERT_GE(n, 1);
        char folder[32];
        std::snprintf(folder, sizeof(folder), "/sound/sound%02d/", r.nVoiceSet);
        for (int i = 0; i < n; ++i) {
            const std::string path = m_strProgram + folder + names[i];
            std::ifstream in(path, std::ios::binary);
            ASSERT_TRUE(in.good()) << path;
            const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            host::PcmClip clip;
            std::string why;
            ASSERT_TRUE(host::ParseWave(bytes.data(), bytes.size(), clip, &why)) << path << ": " << why;
            EXPECT_EQ(clip.nChannels, IsStereo(r) ? 2 : 1);
            EXPECT_EQ(clip.wBitsPerSample, 16);
            EXPECT_EQ(clip.nSamplesPerSec, 22050u);
            EXPECT_GE(clip.DurationMs(), 40u) << path;
            EXPECT_LE(clip.DurationMs(), 5000u) << path;
        }
        char resolved[MAX_PATH];
        ASSERT_TRUE(m_manager.ResolveSoundFile(&r, resolved));
        char expected[64];
        std::snprintf(expected, sizeof(expected), "\\sound\\sound%02d\\", r.nVoiceSet);
        EXPECT_NE(std::strstr(resolved, expected), nullptr) << resolved;
    }

    std::string m_strOldCwd;
    std::string m_strProgram;
    char m_szOldFolder[MAX_PATH] = {};
    CSoundEffectManager m_manager;
};

TEST_F(SoundSetsTest, EveryRequestOfTheTablePlaysFromSetZero)
{
    std::vector<SoundRequest> requests = TableRequests();
    const std::vector<SoundRequest> phrases = Phrases();
    requests.insert(requests.end(), phrases.begin(), phrases.end());
    for (const SoundRequest& r : requests)
        ExpectPlayable(r);
}

TEST_F(SoundSetsTest, TheSecondSetSpeaksForEveryVariantOfItsSeats)
{
    std::vector<SoundRequest> requests = TableRequests();
    const std::vector<SoundRequest> phrases = Phrases();
    requests.insert(requests.end(), phrases.begin(), phrases.end());
    for (SoundRequest r : requests) {
        if (!IsVoice(r))
            continue;
        r.nVoiceSet = 1;
        for (int variant : { -1, 0, 1 }) {
            r.nVariant = variant;
            ExpectPlayable(r);
        }
    }
}

TEST_F(SoundSetsTest, PhrasesRunOnFromTheFirstIdInEveryCategory)
{
    const std::vector<SoundRequest> phrases = Phrases();
    ASSERT_GE(phrases.size(), 10u);
    std::set<int> types;
    for (const SoundRequest& p : phrases) {
        const std::string section = "01-" + std::to_string(p.nId);
        char text[256];
        GetPrivateProfileString(section.c_str(), "Text", "", text, sizeof(text), ".\\sound\\sound00.ini");
        EXPECT_GT(std::strlen(text), 0u) << section;
        const int type = static_cast<int>(GetPrivateProfileInt(section.c_str(), "Type", -1, ".\\sound\\sound00.ini"));
        EXPECT_GE(type, 1);
        EXPECT_LE(type, 5);
        types.insert(type);
    }
    EXPECT_EQ(types.size(), 5u);

    // The settings dialog lists every set by its name.
    char first[64], second[64];
    GetPrivateProfileString("config", "name", "", first, sizeof(first), ".\\Sound\\Sound00.ini");
    GetPrivateProfileString("config", "name", "", second, sizeof(second), ".\\Sound\\Sound01.ini");
    EXPECT_GT(std::strlen(first), 0u);
    EXPECT_GT(std::strlen(second), 0u);
    EXPECT_STRNE(first, second);
}

// The deal as the table plays it, through the device's mix: the start chime, the dice and the
// shuffle's knocks with the wall built, then a drawn tile and its landing every 125 ms of the
// deal; then four tile voices called over each other. No sample clips, before the limiter or
// after it, and the mix is not made quiet to get there.
TEST_F(SoundSetsTest, TheDealAndFourTileVoicesTogetherDoNotClip)
{
    host::SetAudioBackend(host::AudioBackend::Recorder);
    host::EnableTestClock(true, 1000000);
    struct At {
        int ms;
        SoundRequest r;
    };
    std::vector<At> plan = { { 0, { SOUND_SYSTEM, 17, -1, 0, 0 } }, { 0, { SOUND_SYSTEM, 1, -1, 0, 0 } },
        { 200, { SOUND_SYSTEM, 12, -1, 0, 0 } }, { 600, { SOUND_SYSTEM, 12, -1, 0, 0 } },
        { 800, { SOUND_SYSTEM, 19, -1, 0, 0 } } };
    for (int k = 0; k < 16; ++k) {
        plan.push_back({ 1200 + 125 * k, { SOUND_SYSTEM, 14, -1, 0, 0 } });
        plan.push_back({ 1200 + 125 * k + 120, { SOUND_SYSTEM, 14, -1, 0, 0 } });
    }
    const int tiles[4] = { 0x041, 0x151, 0x231, 0x321 };
    for (int i = 0; i < 4; ++i)
        plan.push_back({ 3400 + 60 * i, { SOUND_TILE, tiles[i], -1, i % 2, 0 } });
    std::stable_sort(plan.begin(), plan.end(), [](const At& a, const At& b) { return a.ms < b.ms; });
    const uint64_t t0 = host::NowMs();
    for (const At& a : plan) {
        host::AdvanceTestClock(t0 + a.ms - host::NowMs());
        char path[MAX_PATH];
        ASSERT_TRUE(m_manager.ResolveSoundFile(&a.r, path)) << a.r.nKind << " " << a.r.nId;
        std::string linux;
        ASSERT_TRUE(host::ToLinuxPath(path, linux)) << path;
        ASSERT_NE(host::StartFileVoice(linux, false), 0) << path;
    }
    const host::RecordedMix mix = host::RenderRecordedMix(t0, 5000);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    host::EnableTestClock(false);
    int peak = 0;
    for (int16_t s : mix.vSamples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_EQ(mix.nSummedClips, 0);
    EXPECT_LE(peak, host::kMixCeiling);
    EXPECT_GT(peak, host::kMixCeiling / 2);
}

} // namespace
