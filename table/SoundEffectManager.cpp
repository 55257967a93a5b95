/*
 * Turns a sound request (voice set, kind, id, variant) into a file name looked up in the set's ini
 * list, and plays it. PlayNow does this on the caller's thread through m_music; QueueRequest
 * leaves a copy for a worker thread, which plays it through m_pSounds. The worker exists only
 * between a successful Init with a non-zero PlayMusicMode and Stop, and m_lock guards the queue
 * and its count. PickSoundFile serves both ways, falling back to less specific entries. Phrase
 * texts and types come from the same lists.
 */
#include "table/SoundEffectManager.h"

#include "host/base/codepage.h"
#include "host/base/strings.h"
#include "host/media/audio.h"
#include "host/sys/crt.h"
#include "host/sys/event.h"
#include "host/sys/file.h"
#include "host/sys/profile.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "platform/LogFile.h"
#include "platform/Random.h"
#include "platform/SkinPaths.h"
#include "platform/SoundManager.h"
#include "platform/Utilities.h"

#include <cstring>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The list file of a voice set, relative to the program's folder.
void SetListFile(int nVoiceSet, char (&szFile)[MAX_PATH])
{
    // Voice set 3 gives .\sound\sound03.ini.
    _snprintf(szFile, sizeof szFile, ".\\sound\\sound%02d.ini", nVoiceSet);
}

// A file of a voice set in the program's folder; false when the path does not fit.
bool SetFilePath(int nVoiceSet, const char* pszName, char (&szPath)[MAX_PATH])
{
    const int n
        = _snprintf(szPath, sizeof szPath, "%s\\sound\\sound%02d\\%s", g_skinPaths.szProgramFolder, nVoiceSet, pszName);
    // A cut path makes _snprintf return a negative number, and one that leaves no room for the
    // terminator returns the full size. Both count as not fitting, so a true result means a
    // terminated string.
    return n >= 0 && n < static_cast<int>(sizeof szPath);
}

// Takes a null handle and leaves null behind, so Stop may run again from the destructor after an
// explicit Stop.
void CloseAndClear(HANDLE& h)
{
    if (h) {
        CloseHandle(h);
        h = nullptr;
    }
}

} // namespace

CSoundEffectManager::CSoundEffectManager()
{
    // The lock outlives every Stop, so the destructor can still empty the queue under it.
    InitializeCriticalSection(&m_lock);
}

CSoundEffectManager::~CSoundEffectManager()
{
    // Ends the worker first, since it uses both the queue and the lock taken down below.
    Stop();
    EnterCriticalSection(&m_lock);
    m_requests.clear();
    m_nRequests = 0;
    LeaveCriticalSection(&m_lock);
    DeleteCriticalSection(&m_lock);
}

// TRUE does not mean that a worker runs: with mode 0, or no m_pfnProfileInt to read it, none is
// started and QueueRequest goes on answering FALSE.
BOOL CSoundEffectManager::Init()
{
    const UINT mode = m_pfnProfileInt ? m_pfnProfileInt("Settings", "PlayMusicMode", 0) : 0;
    if (mode == 0 || m_hThread)
        return TRUE;
    // Auto-reset: requests queued before the worker wakes may share one signal, which is why it
    // empties the whole queue each time.
    m_hRequestEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hQuitEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hRequestEvent || !m_hQuitEvent) {
        theLog.Printf("【CSoundEffectManager::Init】CreateEvent failed");
        CloseAndClear(m_hRequestEvent);
        CloseAndClear(m_hQuitEvent);
        return FALSE;
    }
    // Comes after the events, because WorkerLoop copies their handles as it starts.
    m_hThread = CreateThread(nullptr, 0, &CSoundEffectManager::WorkerProc, this, 0, nullptr);
    if (!m_hThread) {
        theLog.Printf("【CSoundEffectManager::Init】CreateThread failed");
        CloseAndClear(m_hRequestEvent);
        CloseAndClear(m_hQuitEvent);
        return FALSE;
    }
    return TRUE;
}

// Answers TRUE whatever happens: a null request, no entry, a file that is not there and an
// exception all just play nothing.
BOOL CSoundEffectManager::PlayNow(const SoundRequest* pRequest)
{
    try {
        // The player would drop the file: which one it is, and whether it is there, no longer
        // matter (a tile dealt or drawn asks for a sound each).
        if (!pRequest)
            return TRUE;
        const bool bDrops = m_music.DropsFiles();
        // Remembered for DropsRequests. Relaxed order is enough, as no other data is published
        // through the flag.
        m_bDropsFiles.store(bDrops, std::memory_order_relaxed);
        if (bDrops)
            return TRUE;
        char szPath[MAX_PATH];
        if (!PickSoundFile(pRequest, szPath))
            return TRUE;
        if (FileExists(szPath))
            m_music.Play(szPath, pRequest->nLoop ? TRUE : FALSE, TRUE, nullptr);
    } catch (...) {
        theLog.Printf("【CSoundEffectManager::PlayNow】failed");
    }
    return TRUE;
}

// Lets a caller skip the request altogether. The remembered flag alone is not enough: when audio
// comes back on, this answers FALSE at once, and the next PlayNow renews the flag.
BOOL CSoundEffectManager::DropsRequests() const
{
    return m_bDropsFiles.load(std::memory_order_relaxed) && host::AudioOff() ? TRUE : FALSE;
}

// Not to be called with m_lock held: the worker may need it to finish its queue, and the wait has
// no time limit. The events are closed only after the worker, which waits on them, has ended.
BOOL CSoundEffectManager::Stop()
{
    // The worker is asked to end and waited for: abandoning it could leave it running on
    // against the queue after the object is gone.
    if (m_hThread) {
        SetEvent(m_hQuitEvent);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseAndClear(m_hThread);
    }
    CloseAndClear(m_hRequestEvent);
    CloseAndClear(m_hQuitEvent);
    return TRUE;
}

BOOL CSoundEffectManager::QueueRequest(const SoundRequest* pRequest)
{
    if (!pRequest || !m_hThread)
        return FALSE;
    EnterCriticalSection(&m_lock);
    m_requests.push_back(*pRequest);
    m_nRequests = static_cast<int>(m_requests.size());
    LeaveCriticalSection(&m_lock);
    // Set after the request is in the queue, so the woken worker finds it there.
    SetEvent(m_hRequestEvent);
    return TRUE;
}

// Looks up one exact entry, without fallback; a missing key and an empty value both give FALSE.
// pszList must hold LIST_SIZE characters.
BOOL CSoundEffectManager::FindSoundList(int nVoiceSet, int nKind, int nId, int nVariant, char* pszList)
{
    if (!pszList)
        return FALSE;
    char szFile[MAX_PATH];
    char szSection[32];
    char szKey[32];
    SetListFile(nVoiceSet, szFile);
    // Tiles drop the lowest hex digit of the id, so 0x125 and 0x12A share the section ending in
    // -120. Other kinds use the decimal id: 7 ends in -007.
    if (nKind == SOUND_TILE)
        _snprintf(szSection, sizeof(szSection), "%02d-%03X", SOUND_TILE, nId & 0xFF0);
    else
        _snprintf(szSection, sizeof(szSection), "%02d-%03d", nKind, nId);
    if (nVariant == -1)
        lstrcpy(szKey, "Sound");
    else
        _snprintf(szKey, sizeof(szKey), "Sound%d", nVariant);
    GetPrivateProfileString(szSection, szKey, "", pszList, LIST_SIZE, szFile);
    return pszList[0] != '\0';
}

// pszPath must hold MAX_PATH characters, here and in PickSoundFile, which copies without a bound.
BOOL CSoundEffectManager::ResolveSoundFile(const SoundRequest* pRequest, char* pszPath)
{
    return PickSoundFile(pRequest, pszPath) && FileExists(pszPath);
}

// Picks one name of the matching list but does not check that the file exists; PlayNow and
// ResolveSoundFile do that.
BOOL CSoundEffectManager::PickSoundFile(const SoundRequest* pRequest, char* pszPath)
{
    if (!pRequest || !pszPath)
        return FALSE;
    pszPath[0] = '\0';
    char szList[LIST_SIZE];
    int nVoiceSet = pRequest->nVoiceSet;
    int nVariant = pRequest->nVariant;
    // Goes to set 0 first, then to plainer variants there, never back to the requested set. Set 3
    // with variant 1 tries (3, 1), (0, 1), (0, 0), (0, -1); variant 2 tries (3, 2), (0, 2), (0,
    // -1). The set that matched also names the folder of the file below.
    while (!FindSoundList(nVoiceSet, pRequest->nKind, pRequest->nId, nVariant, szList)) {
        if (nVoiceSet != 0)
            nVoiceSet = 0;
        else if (nVariant == 1)
            nVariant = 0;
        else if (nVariant != -1)
            nVariant = -1;
        else
            return FALSE;
    }
    // The names point into szList, which SplitList cuts up in place.
    char* apNames[MAX_NAMES];
    const int nNames = SplitList(szList, apNames, MAX_NAMES);
    int nPick = 0;
    if (nNames >= 2) {
        CRandom random;
        nPick = random.Random(nNames);
    }
    // An empty place names the set's folder itself: it plays nothing.
    if (nNames == 0 || apNames[nPick][0] == '\0')
        return FALSE;
    char szPath[MAX_PATH];
    if (!SetFilePath(nVoiceSet, apNames[nPick], szPath)) {
        theLog.Printf("【CSoundEffectManager::ResolveSoundFile】the path of %s does not fit", apNames[nPick]);
        return FALSE;
    }
    lstrcpy(pszPath, szPath);
    return TRUE;
}

// Checks the set's own list only, without the fallback to set 0, and stops at the first file
// missing, which it names in pMissing unless that is null.
BOOL CSoundEffectManager::CheckSoundSet(int nVoiceSet, CString* pMissing)
{
    char szFile[MAX_PATH];
    SetListFile(nVoiceSet, szFile);
    auto missing = [pMissing](LPCSTR pszName) {
        if (pMissing)
            *pMissing = pszName;
        return FALSE;
    };
    std::vector<char> sections(64 * 1024), entries(64 * 1024);
    if (!FileExists(szFile)
        || GetPrivateProfileSectionNames(sections.data(), static_cast<DWORD>(sections.size()), szFile) == 0)
        return missing(szFile);
    // The names stand one after another, each terminated, and an empty one ends them; the entries
    // of a section are laid out alike.
    for (const char* section = sections.data(); *section; section += std::strlen(section) + 1) {
        GetPrivateProfileSection(section, entries.data(), static_cast<DWORD>(entries.size()), szFile);
        for (char *entry = entries.data(), *next = nullptr; *entry; entry = next) {
            next = entry + std::strlen(entry) + 1; // before the split writes into the entry
            char* value = std::strchr(entry, '=');
            // Compares the first five letters only, ignoring case, so Sound, Sound0 and Sound1 are
            // all checked while Text and Type are passed over.
            if (!value || _strnicmp(entry, "Sound", 5) != 0)
                continue;
            char* apNames[MAX_NAMES];
            const int nNames = SplitList(value + 1, apNames, MAX_NAMES);
            for (int i = 0; i < nNames; ++i) {
                if (!apNames[i][0])
                    continue; // an empty place plays nothing
                char szPath[MAX_PATH], szShown[MAX_PATH];
                _snprintf(szShown, sizeof szShown, ".\\sound\\sound%02d\\%s", nVoiceSet, apNames[i]);
                if (!SetFilePath(nVoiceSet, apNames[i], szPath) || !FileExists(szPath))
                    return missing(szShown);
            }
        }
    }
    return TRUE;
}

// Splits at commas in place, trims blanks and keeps empty places: "a.wav , ,b.wav" gives "a.wav",
// "" and "b.wav". An empty text gives one empty name, so 0 comes back only for bad arguments.
// Names beyond nMax are ignored.
int CSoundEffectManager::SplitList(char* pszText, char** ppNames, int nMax)
{
    if (!pszText || !ppNames || nMax <= 0)
        return 0;
    int nCount = 0;
    char* p = pszText;
    while (nCount < nMax) {
        while (IsBlank(*p))
            ++p;
        ppNames[nCount++] = p;
        char* pEnd = p;
        while (*pEnd && *pEnd != ',')
            ++pEnd;
        // Read before the terminator is written: without trailing blanks pTrim is pEnd, and the
        // comma would be overwritten.
        const bool bLast = *pEnd == '\0';
        char* pTrim = pEnd;
        while (pTrim > p && IsBlank(pTrim[-1]))
            --pTrim;
        *pTrim = '\0';
        if (bLast)
            break;
        p = pEnd + 1;
    }
    return nCount;
}

DWORD WINAPI CSoundEffectManager::WorkerProc(LPVOID pParam)
{
    // An exception leaving a thread's entry function would end the whole program.
    try {
        return static_cast<CSoundEffectManager*>(pParam)->WorkerLoop();
    } catch (...) {
        theLog.Printf("【CSoundEffectManager::WorkerProc】failed");
        return static_cast<DWORD>(-1);
    }
}

DWORD CSoundEffectManager::WorkerLoop()
{
    const HANDLE ahEvents[2] = { m_hRequestEvent, m_hQuitEvent };
    for (;;) {
        // When both events are set, the lower index wins: requests already signalled are served
        // before the worker quits.
        const DWORD dwWait = WaitForMultipleObjects(2, ahEvents, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0 + 1)
            return 0;
        if (dwWait != WAIT_OBJECT_0) {
            theLog.Printf("【CSoundEffectManager::WorkerLoop】wait failed (%u)", static_cast<unsigned>(dwWait));
            return static_cast<DWORD>(-1);
        }
        // Held for the whole drain, lookups and player calls included, so QueueRequest waits
        // meanwhile. The catch lies inside so that the lock is released after a failure too.
        EnterCriticalSection(&m_lock);
        try {
            while (m_nRequests > 0)
                PlayNext();
        } catch (...) {
            theLog.Printf("【CSoundEffectManager::WorkerLoop】a queued sound failed");
        }
        LeaveCriticalSection(&m_lock);
    }
}

// Called with m_lock held.
void CSoundEffectManager::PlayNext()
{
    if (m_requests.empty()) {
        m_nRequests = 0;
        return;
    }
    // Copied and removed before anything can fail, so a request that cannot be played is dropped
    // and the drain still moves on.
    const SoundRequest request = m_requests.front();
    m_requests.pop_front();
    m_nRequests = static_cast<int>(m_requests.size());
    char szPath[MAX_PATH];
    if (!ResolveSoundFile(&request, szPath))
        return;
    if (!m_pSounds) {
        theLog.Printf("【CSoundEffectManager::PlayNext】no sound player for %s", szPath);
        return;
    }
    const size_t nLength = std::strlen(szPath);
    // Only the last three letters count, in either case, so X.MP3 goes to PlayMusic. The loop
    // value reaches music alone.
    if (nLength >= 3 && lstrcmpi(szPath + nLength - 3, "mp3") == 0)
        m_pSounds->PlayMusic(szPath, request.nLoop);
    else
        m_pSounds->PlayWave(szPath, 0);
}

namespace {

void PhraseKeys(int nPhraseId, int nVoiceSet, char (&szFile)[MAX_PATH], char (&szSection)[32])
{
    SetListFile(nVoiceSet, szFile);
    // The id is not padded here: phrase 7 is read from section 01-7, where FindSoundList would
    // write 01-007.
    _snprintf(szSection, sizeof szSection, "01-%d", nPhraseId);
}

} // namespace

CString GetPhraseText(int nPhraseId, int nVoiceSet)
{
    char szFile[MAX_PATH];
    char szSection[32];
    PhraseKeys(nPhraseId, nVoiceSet, szFile, szSection);
    char szText[PHRASE_TEXT_SIZE] = {};
    const DWORD n = GetPrivateProfileString(szSection, "Text", "", szText, sizeof szText, szFile);
    // A long value is cut at the buffer's end, which may part a character from its trail byte.
    size_t i = 0;
    // Walks from the start, since a trail byte cannot be told from a single character by itself. A
    // lead byte left last, at n - 1, stops the walk and is cut off.
    while (i < n && szText[i]) {
        if (IsDBCSLeadByte(static_cast<BYTE>(szText[i]))) {
            if (i + 1 >= n || !szText[i + 1])
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    szText[i] = '\0';
    return CString(szText);
}

int GetPhraseType(int nPhraseId, int nVoiceSet)
{
    char szFile[MAX_PATH];
    char szSection[32];
    PhraseKeys(nPhraseId, nVoiceSet, szFile, szSection);
    // -1 when the section or key is missing; the cast restores the sign lost in the unsigned
    // result.
    return static_cast<int>(GetPrivateProfileInt(szSection, "Type", -1, szFile));
}
