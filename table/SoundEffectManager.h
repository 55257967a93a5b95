// The table's sound effects: a request (a tile called out, a claim, a cue, a click, a phrase)
// becomes one file of a voice set's list, picked at random, and is played.
#pragma once

#include "host/base/types.h"
#include "host/sys/sync.h"
#include "platform/MusicClient.h"

#include "host/base/cstring.h"

#include <atomic>
#include <deque>

class CSoundManager;

enum SoundKind {
    SOUND_PHRASE = 1,
    SOUND_TILE = 2, // the id is a tile code; only its kind (code & 0xFF0) counts
    SOUND_ACTION = 4,
    SOUND_SYSTEM = 5,
    SOUND_UI = 6,
};

struct SoundRequest {
    int nKind;
    int nId;
    int nVariant; // -1 the plain key "Sound", else the key "Sound%d"
    int nVoiceSet; // 0 the default set
    int nLoop; // non-zero: the player repeats the sound
};
static_assert(sizeof(SoundRequest) == 20);

class CSoundEffectManager {
public:
    enum {
        LIST_SIZE = 1024, // a list value is read into this many bytes
        MAX_NAMES = 12, // names of a list past these are ignored
    };
    // Reads an integer of the application's profile (section, entry, default).
    typedef UINT (*ProfileIntFn)(LPCSTR section, LPCSTR entry, int nDefault);

    CSoundEffectManager();
    virtual ~CSoundEffectManager();
    CSoundEffectManager(const CSoundEffectManager&) = delete;
    CSoundEffectManager& operator=(const CSoundEffectManager&) = delete;

    // The player of queued requests and the profile reader, handed over before Init. Without a
    // player queued requests are dropped; without a reader "PlayMusicMode" reads as its default.
    void SetSoundManager(CSoundManager* pSounds) { m_pSounds = pSounds; }
    void SetProfileReader(ProfileIntFn pfn) { m_pfnProfileInt = pfn; }

    // Starts the queue's worker only when the profile's "Settings" "PlayMusicMode" is not 0.
    BOOL Init();
    // Plays the request's file through the music player at once, on the caller's thread.
    // Virtual so that a test can see every request the table makes.
    virtual BOOL PlayNow(const SoundRequest* pRequest);
    // Any thread: TRUE while the player drops every file, as the last request found and the
    // sound device still says, so that a request can be left unmade (a tile dealt or drawn asks
    // for a sound each).
    BOOL DropsRequests() const;
    // Ends the worker and waits for it; harmless without Init and when called again.
    BOOL Stop();
    // Appends a request for the worker; FALSE when no worker runs.
    BOOL QueueRequest(const SoundRequest* pRequest);

    // The list of one combination from ".\sound\sound%02d.ini" into a buffer of LIST_SIZE;
    // TRUE when it is not empty.
    BOOL FindSoundList(int nVoiceSet, int nKind, int nId, int nVariant, char* pszList);
    // The file of a request, after the fall-backs to set 0 and to the plainer keys, into a
    // buffer of MAX_PATH; TRUE when the file exists.
    BOOL ResolveSoundFile(const SoundRequest* pRequest, char* pszPath);
    // Splits a list in place at its commas, blanks around each name dropped; an empty place
    // counts as a name. Returns the number of names, at most nMax.
    static int SplitList(char* pszText, char** ppNames, int nMax);
    // A set loads when its ".\sound\sound%02d.ini" is there and every file its lists name is in
    // the program folder's set folder; otherwise FALSE, with the first file that is missing.
    static BOOL CheckSoundSet(int nVoiceSet, CString* pMissing);

    BOOL HasWorker() const { return m_hThread != nullptr; }

private:
    // ResolveSoundFile without the check that the file is there.
    BOOL PickSoundFile(const SoundRequest* pRequest, char* pszPath);
    static DWORD WINAPI WorkerProc(LPVOID pParam);
    DWORD WorkerLoop();
    void PlayNext();

    std::deque<SoundRequest> m_requests;
    int m_nRequests = 0;
    CRITICAL_SECTION m_lock;
    HANDLE m_hRequestEvent = nullptr;
    HANDLE m_hQuitEvent = nullptr;
    HANDLE m_hThread = nullptr;
    CMusicClient m_music;
    std::atomic<bool> m_bDropsFiles { false };
    CSoundManager* m_pSounds = nullptr;
    ProfileIntFn m_pfnProfileInt = nullptr;
};

// The voice phrases of a voice set's ".\sound\sound%02d.ini": one section "01-%d" per phrase id,
// from 10001 on without a gap, at most 128 of them.
enum {
    PHRASE_FIRST_ID = 10001,
    PHRASE_MAX = 128,
    PHRASE_TEXT_SIZE = 256, // "Text" is read into this many bytes
};
// The phrase's "Text", cut at a character boundary within PHRASE_TEXT_SIZE; empty when missing.
CString GetPhraseText(int nPhraseId, int nVoiceSet);
// Its "Type" (the category 1 to 5), -1 when the phrase is missing.
int GetPhraseType(int nPhraseId, int nVoiceSet);
