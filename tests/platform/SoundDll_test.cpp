/*
 * Checks that CSoundDll makes sound objects from the built-in library, clears the caller's pointer
 * on release, and gives null while the library is hidden. Objects are released before the library
 * is unloaded.
 */
#include "host/sys/module.h"
#include "platform/SoundDll.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundDll, BuiltInLibraryMakesAnObjectThatConsumesNothing)
{
    CSoundDll dll;
    ISoundObject* object = dll.CreateSoundObject("TAVK", 0x1000000, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->PreTranslateMessage(nullptr));
    // A second object is made while the first one is still held.
    ISoundObject* second = dll.CreateSoundObject("TAVK", 0x1000000, nullptr);
    EXPECT_NE(second, nullptr);
    CSoundDll::ReleaseSoundObject(&object);
    EXPECT_EQ(object, nullptr);
    CSoundDll::ReleaseSoundObject(&object); // cleared: nothing happens
    CSoundDll::ReleaseSoundObject(&second);
    dll.Unload();
}

TEST(SoundDll, MissingLibraryGivesNone)
{
    host::HideBuiltinModule("ZKSound.dll", true);
    CSoundDll dll;
    EXPECT_EQ(dll.CreateSoundObject("TAVK", 0x1000000, nullptr), nullptr);
    // The hiding is a host-wide setting, so it has to be undone before the test ends.
    host::HideBuiltinModule("ZKSound.dll", false);
    ISoundObject* object = dll.CreateSoundObject("TAVK", 0x1000000, nullptr); // tried again, now found
    EXPECT_NE(object, nullptr);
    CSoundDll::ReleaseSoundObject(&object);
}

} // namespace
