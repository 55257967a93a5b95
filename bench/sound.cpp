// The sound calls on the user-interface thread must not hold it up, whether or not a device
// plays: a wave play, a resource sound, a music start and a table's sound effect, on no device
// and on the dummy one.
#include "host/media/audio.h"
#include "host/media/playsound.h"
#include "host/sys/path.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/SkinPaths.h"
#include "platform/SoundApp.h"
#include "platform/SoundManager.h"
#include "table/SoundEffectManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class WindowApp : public ISoundApp {
public:
    HWND hMain = nullptr;
    HWND GetMainWindow() override { return hMain; }
    BOOL HasSoundObject() override { return FALSE; }
};

// 100 ms of 16-bit mono at 8000 Hz.
std::string WriteWave()
{
    std::vector<unsigned char> b = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,
        0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0x40, 0x06, 0, 0 };
    b.resize(b.size() + 1600, 0x10);
    const unsigned size = static_cast<unsigned>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    const std::string path = "/tmp/tavk_bench_sound.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return path;
}

// A hidden window of its own class as the sound's application window.
void OpenSoundWindow(WindowApp& app, const char* className)
{
    WNDCLASS wc {};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = className;
    RegisterClass(&wc);
    app.hMain = CreateWindowEx(0, className, "b", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetSoundApp(&app);
}

void PlayWave(benchmark::State& state, const char* driver)
{
    setenv("SDL_AUDIODRIVER", driver, 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    WindowApp app;
    OpenSoundWindow(app, "BenchSoundWnd");
    const std::string path = WriteWave();
    {
        CSoundManager sounds;
        for (auto _ : state)
            sounds.PlayWave(path.c_str(), 0);
    }
    SetSoundApp(nullptr);
    DestroyWindow(app.hMain);
    host::CloseAudio();
}

void BM_PlayWaveNoAudio(benchmark::State& state) { PlayWave(state, "no-such-driver"); }
void BM_PlayWaveDummy(benchmark::State& state) { PlayWave(state, "dummy"); }
BENCHMARK(BM_PlayWaveNoAudio);
BENCHMARK(BM_PlayWaveDummy);

void BM_PlayMusicDummy(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    const std::string path = WriteWave();
    {
        CSoundManager sounds;
        for (auto _ : state) {
            sounds.PlayMusic(path.c_str(), 0);
            sounds.StopMusic();
        }
    }
    host::CloseAudio();
}
BENCHMARK(BM_PlayMusicDummy);

} // namespace

namespace {

// A table's sound effect as the deal plays one for each tile: a request resolved against a
// voice set's list file and handed to the music player, in a program folder of its own (also
// the current folder), on no device and on the dummy one.
void PlayEffect(benchmark::State& state, const char* driver)
{
    setenv("SDL_AUDIODRIVER", driver, 1);
    host::SetAudioBackend(host::AudioBackend::Mixer);
    char folder[] = "/tmp/tavk_bench_effects_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string root = folder;
    mkdir((root + "/sound").c_str(), 0700);
    mkdir((root + "/sound/sound00").c_str(), 0700);
    std::string ini = "[config]\nname=bench\n";
    for (int id = 1; id <= 40; ++id)
        ini += "[05-" + std::string(id < 10 ? "00" : "0") + std::to_string(id) + "]\nSound=draw.wav\n";
    FILE* f = std::fopen((root + "/sound/sound00.ini").c_str(), "wb");
    if (f) {
        std::fwrite(ini.data(), 1, ini.size(), f);
        std::fclose(f);
    }
    const std::string wave = WriteWave();
    std::rename(wave.c_str(), (root + "/sound/sound00/draw.wav").c_str());
    char oldCwd[4096] = {};
    if (!getcwd(oldCwd, sizeof oldCwd) || chdir(folder) != 0) {
        state.SkipWithError("no current folder");
        return;
    }
    char oldProgram[MAX_PATH];
    std::memcpy(oldProgram, g_skinPaths.szProgramFolder, sizeof oldProgram);
    std::snprintf(
        g_skinPaths.szProgramFolder, sizeof g_skinPaths.szProgramFolder, "%s", host::ToWindowsPath(root).c_str());
    WindowApp app;
    OpenSoundWindow(app, "BenchEffectWnd");
    {
        CSoundEffectManager effects;
        const SoundRequest request = { SOUND_SYSTEM, 14, -1, 0, 0 };
        for (auto _ : state)
            effects.PlayNow(&request);
    }
    if (HWND player = FindWindow(nullptr, "ZKMusic"))
        SendMessage(player, WM_CLOSE, 0, 0);
    SetSoundApp(nullptr);
    DestroyWindow(app.hMain);
    host::CloseAudio();
    std::memcpy(g_skinPaths.szProgramFolder, oldProgram, sizeof oldProgram);
    if (chdir(oldCwd) != 0)
        state.SkipWithError("current folder not restored");
    std::remove((root + "/sound/sound00/draw.wav").c_str());
    std::remove((root + "/sound/sound00.ini").c_str());
    rmdir((root + "/sound/sound00").c_str());
    rmdir((root + "/sound").c_str());
    rmdir(folder);
}

void BM_PlayEffectNoAudio(benchmark::State& state) { PlayEffect(state, "no-such-driver"); }
void BM_PlayEffectDummy(benchmark::State& state) { PlayEffect(state, "dummy"); }
BENCHMARK(BM_PlayEffectNoAudio);
BENCHMARK(BM_PlayEffectDummy);

} // namespace
