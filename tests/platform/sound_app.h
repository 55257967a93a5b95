// The application as the sound classes see it: a main window the test sets, no sound object.
#pragma once

#include "platform/SoundApp.h"

namespace testing_media {

class MainWindowApp : public ISoundApp {
public:
    HWND hMain = nullptr;
    HWND GetMainWindow() override { return hMain; }
    BOOL HasSoundObject() override { return FALSE; }
};

} // namespace testing_media
