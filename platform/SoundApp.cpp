#include "platform/SoundApp.h"

#include <atomic>

namespace {

std::atomic<ISoundApp*> s_pApp { nullptr };

} // namespace

void SetSoundApp(ISoundApp* pApp) { s_pApp = pApp; }

HWND SoundAppMainWindow()
{
    ISoundApp* app = s_pApp;
    return app ? app->GetMainWindow() : nullptr;
}

BOOL SoundAppHasSoundObject()
{
    ISoundApp* app = s_pApp;
    return app ? app->HasSoundObject() : FALSE;
}
