// What the sound classes ask of the application; the table client installs it at start-up.
#pragma once

#include "host/base/types.h"

class ISoundApp {
public:
    // The current thread's main window, 0 when it has none.
    virtual HWND GetMainWindow() = 0;
    // Whether the application holds a platform sound object.
    virtual BOOL HasSoundObject() = 0;

protected:
    ~ISoundApp() = default;
};

// Null (the default) answers the class library's main window and no sound object.
void SetSoundApp(ISoundApp* pApp);
HWND SoundAppMainWindow();
BOOL SoundAppHasSoundObject();
