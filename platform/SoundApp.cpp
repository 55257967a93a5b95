/*
 * Answers the sound classes' questions from one atomically held application object; with none
 * installed it falls back to the framework's main window and to FALSE.
 */
#include "platform/SoundApp.h"

#include "host/user/afxwin.h"

#include <atomic>

namespace {

std::atomic<ISoundApp*> s_pApp { nullptr };

} // namespace

void SetSoundApp(ISoundApp* pApp) { s_pApp = pApp; }

HWND SoundAppMainWindow()
{
    if (ISoundApp* app = s_pApp)
        return app->GetMainWindow();
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

BOOL SoundAppHasSoundObject()
{
    ISoundApp* app = s_pApp;
    return app ? app->HasSoundObject() : FALSE;
}
