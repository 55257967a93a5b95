/*
 * Holds the state of one mahjong table and changes it as move frames arrive. Each move is decoded
 * with its length checked, taken under the move lock, tested against seat, room and tiles, and
 * only then applied, so a refused move leaves the table as it was. InitInstance creates the
 * players, tiles and judge, Reset clears one hand, and SetWallBreak must place the wall ends
 * before a draw can succeed. Discards, melds and kongs record the last discard, shown counts, kong
 * state and first-turn marks that GetWinFlags later turns into win flags. A separate part stores a
 * new fan tree on disk through a checked temporary file and reloads the judge from it.
 */
#include "rules/MahJongObj.h"

#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/base/strings.h"
#include "host/base/time.h"
#include "host/sys/crt.h"
#include "host/sys/file.h"
#include "host/sys/profile.h"
#include "platform/LogFile.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

const char* const FAN_FILE = ".\\fans.dat";
// Temporary files beside it are unique to the process and the call: clients of several seats
// share the program folder.
const char* const FAN_FILE_FOLDER = ".";
// Used both to make the temporary names and to recognise them again in IsFanTempName, so the two
// stay in step.
const char* const FAN_FILE_TEMP_PREFIX = "fan";
// A store takes its temporary for well under a second; one this old was left by an ended client.
const int FAN_FILE_TEMP_STALE_SECONDS = 60;
// SetFanTree sleeps between tries but not after the last, so ten tries cost at most nine pauses of
// 200 ms, 1.8 seconds, besides the work itself.
const int FAN_TREE_TRIES = 10;
const DWORD FAN_TREE_PAUSE_MS = 200;
const int FAN_TREE_EXIT_CODE = 1;

// std::_Exit ends the process at once, without static destructors or atexit handlers.
void DefaultFatalExit(int nExitCode) { std::_Exit(nExitCode); }

// Shared by the whole process and never null: SetFatalExitHook puts DefaultFatalExit back when it
// is given null.
CMahJongObj::PFN_FATAL_EXIT s_pfnFatalExit = DefaultFatalExit;

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the byte order of
// the machine matters: 01 02 00 00 gives 0x201, 513. The caller must have checked that off + 4
// bytes exist.
int ReadLE32(const BYTE* p, size_t off)
{
    // Each byte is widened to an unsigned DWORD before the shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<int>(static_cast<DWORD>(p[off]) | static_cast<DWORD>(p[off + 1]) << 8
        | static_cast<DWORD>(p[off + 2]) << 16 | static_cast<DWORD>(p[off + 3]) << 24);
}

// The frame when the bytes its header covers reach nBytes, else null.
const BYTE* FrameWith(const void* pFrame, size_t nAvail, size_t nBytes)
{
    size_t n = MoveFrameLength(pFrame, nAvail);
    if (n < nBytes)
        return nullptr;
    return static_cast<const BYTE*>(pFrame);
}

// The remainder of a negative number is negative in C++, so len is added and the remainder taken
// again: PosMod(-5, 144) gives 139. len must be positive.
int PosMod(long long v, int len) { return static_cast<int>(((v % len) + len) % len); }

// Kind-row layout: 9 + 9 + 9 suit rows, 4 winds, 3 dragons, 4 flowers, 4 seasons.
struct RowSet {
    int nFirst;
    int nCount;
    int nType;
    int nFlag;
    int nCopies;
};
// The sets cover rows 0 to 41 without gaps, and GetTileKind repeats the same first rows, so the
// two tables must change together. With all sets in use the copies add up to 27 * 4 + 4 * 4 + 3 *
// 4 + 8 = 144.
const RowSet s_aRowSets[] = {
    { 0, 9, TILE_TYPE_SUIT0, TILESET_SUIT0, 4 },
    { 9, 9, TILE_TYPE_SUIT1, TILESET_SUIT1, 4 },
    { 18, 9, TILE_TYPE_SUIT2, TILESET_SUIT2, 4 },
    { 27, 4, TILE_TYPE_WIND, TILESET_WINDS, 4 },
    { 31, 3, TILE_TYPE_DRAGON, TILESET_DRAGONS, 4 },
    { 34, 4, TILE_TYPE_FLOWER, TILESET_FLOWERS, 1 },
    { 38, 4, TILE_TYPE_SEASON, TILESET_SEASONS, 1 },
};

// Case-blind comparison of GBK names: only ASCII letters fold, never a trail byte.
bool SameNameNoCase(const char* a, const char* b)
{
    size_t i = 0;
    for (;;) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (host::IsGbkLead(x) || host::IsGbkLead(y)) {
            // The lead bytes are compared first, so when one string has ended here the other index
            // is not read past its terminator. The trail bytes must match exactly: 0x41 and 0x61
            // as trail bytes belong to different characters.
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            // A lead byte with nothing after it ends both strings; stepping on by two would pass
            // the terminator.
            if (a[i + 1] == '\0')
                return true;
            i += 2;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
        i++;
    }
}

// The hand tiles for the codes, found as FindHandTile (code, 0) finds them while each found tile
// leaves the hand; nothing is removed here, so a claim that cannot be met changes nothing.
bool PickHandTiles(CMahJongPlayer* pPlayer, const int* pCodes, int n, CMahJongTile** ppOut)
{
    // The player's own lock covers the whole search, so the hand cannot be changed by another
    // holder of that lock between two codes.
    CAutoCriticalSection lock(&pPlayer->m_csLock);
    for (int i = 0; i < n; i++) {
        ppOut[i] = nullptr;
        for (int j = 0; j < pPlayer->m_nHandCount && !ppOut[i]; j++) {
            CMahJongTile* pTile = pPlayer->m_apHand[j];
            bool taken = false;
            // Two equal codes, as in a pung, must be met by two different tiles; without this test
            // the same tile would be picked for both.
            for (int k = 0; k < i; k++)
                taken = taken || ppOut[k] == pTile;
            if (!pTile || taken)
                continue;
            // When the hand is not known, its tiles cannot be matched by code, so the next free
            // tile stands for whatever was claimed and the caller sets its code afterwards.
            if (!pPlayer->m_bHandKnown || pTile->IsCode(pCodes[i]))
                ppOut[i] = pTile;
        }
        // ppOut may be partly filled at this point, so callers use it only after a true result.
        if (!ppOut[i])
            return false;
    }
    return true;
}

// The claimed discard must still be the discarder's last one: a claim never takes another tile.
CMahJongPlayer* DiscarderHolding(CMahJongObj* pObj, const char* pszCaller)
{
    if (!pObj->m_pLastDiscard) {
        theLog.Printf("【CMahJongObj::%s】no last discard to claim", pszCaller);
        return nullptr;
    }
    CMahJongPlayer* pFrom = nullptr;
    int seat = pObj->m_nLastDiscarder;
    // The seat is bounded by the array size as well as by the configured player count, because it
    // indexes m_apPlayer directly.
    if (seat >= 0 && seat < OBJ_MAX_PLAYERS && seat < pObj->m_InitParam.nPlayerCount)
        pFrom = pObj->m_apPlayer[seat];
    if (!pFrom || pFrom->m_nDiscardCount <= 0
        || pFrom->m_apDiscard[pFrom->m_nDiscardCount - 1] != pObj->m_pLastDiscard) {
        theLog.Printf("【CMahJongObj::%s】discarder %d no longer holds the last discard", pszCaller, seat);
        return nullptr;
    }
    return pFrom;
}

// The value of one INI line after '=', trimmed and unquoted.
std::string IniValue(const std::string& line, size_t eq)
{
    size_t b = eq + 1;
    size_t e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t'))
        b++;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t'))
        e--;
    std::string v = line.substr(b, e - b);
    // Quotes go only as a matching pair at both ends, and blanks inside them stay. A lone quote is
    // too short to be a pair and is kept.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return v;
}

// Strips spaces and tabs only; a carriage return is left for the caller to remove.
std::string TrimName(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        e--;
    return s.substr(b, e - b);
}

// "mode3" or "color5" without regard to case: the digit, else -1.
int NamedIndex(const std::string& name, const char* prefix, int nMax)
{
    size_t n = std::strlen(prefix);
    if (name.size() != n + 1 || name[n] < '0' || name[n] - '0' >= nMax)
        return -1;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return -1;
    }
    return name[n] - '0';
}

// A first look at a tree before anything is written: some mode section holds some colour key
// whose value names a fan. Wider than the reader, which has the last word on the written copy.
bool FanTreeHasList(const char* pText, size_t nLength)
{
    bool inMode = false;
    size_t pos = 0;
    while (pos < nLength) {
        size_t end = pos;
        while (end < nLength && pText[end] != '\n')
            end++;
        std::string line = TrimName(std::string(pText + pos, end - pos));
        // Files with CR LF line ends leave the carriage return on the line, and blanks may stand
        // before it, so the line is trimmed a second time.
        if (!line.empty() && line.back() == '\r')
            line = TrimName(line.substr(0, line.size() - 1));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A section line without a closing bracket is taken to its end, so "[mode1" still
            // counts as mode 1.
            std::string name = TrimName(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // Any other section switches this off again, so colour keys outside the mode sections
            // are ignored.
            inMode = NamedIndex(name, "mode", FAN_LIST_MODES) >= 0;
            continue;
        }
        size_t eq = line.find('=');
        if (!inMode || eq == std::string::npos
            || NamedIndex(TrimName(line.substr(0, eq)), "color", FAN_LIST_COLOURS) < 0)
            continue;
        std::string value = IniValue(line, eq);
        const char* p = value.c_str();
        while (*p) {
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            int id = -1;
            // The parser hands back the place to go on from, and id stays -1 unless it stores one.
            // An id outside 0 to FAN_ID_MAX does not end the search; a later token may still be
            // good.
            p = CMahJongJudge::ParseFanIdToken(p, &id);
            if (id >= 0 && id <= FAN_ID_MAX)
                return true;
        }
    }
    return false;
}

// One non-empty list in any mode and colour is enough; WriteFanTreeOnce refuses a file for which
// this is false.
bool JudgeHasList(const CMahJongJudge& judge)
{
    for (int m = 0; m < FAN_LIST_MODES; m++)
        for (int c = 0; c < FAN_LIST_COLOURS; c++)
            if (!judge.GetFanList(m, c).empty())
                return true;
    return false;
}

} // namespace

// The four bytes at offset 4 give the length of what follows the header, so the whole frame is
// MOVE_FRAME_HEADER plus that value. 0 means null, shorter than a header, or announcing more bytes
// than are available; extra bytes behind the frame are allowed and not counted.
size_t MoveFrameLength(const void* pFrame, size_t nAvail)
{
    if (!pFrame || nAvail < MOVE_FRAME_HEADER)
        return 0;
    size_t total = MOVE_FRAME_HEADER + static_cast<DWORD>(ReadLE32(static_cast<const BYTE*>(pFrame), 4));
    return total <= nAvail ? total : 0;
}

// The minimum of 20 is the end of the last field read, offset 16 plus 4 bytes; the other decoders
// set theirs the same way. On failure pOut is left untouched.
int DecodeFlowerMove(const void* pFrame, size_t nAvail, FlowerMove* pOut)
{
    const BYTE* p = FrameWith(pFrame, nAvail, 20);
    if (!p || !pOut)
        return 0;
    pOut->nSeat = ReadLE32(p, 8);
    pOut->nCode = ReadLE32(p, 16);
    return 1;
}

int DecodeDiscardMove(const void* pFrame, size_t nAvail, DiscardMove* pOut)
{
    const BYTE* p = FrameWith(pFrame, nAvail, 24);
    if (!p || !pOut)
        return 0;
    pOut->nSeat = ReadLE32(p, 8);
    pOut->nTurnId = ReadLE32(p, 12);
    pOut->nCode = ReadLE32(p, 16);
    pOut->nFlag = ReadLE32(p, 20);
    return 1;
}

int DecodeDrawMove(const void* pFrame, size_t nAvail, DrawMove* pOut)
{
    const BYTE* p = FrameWith(pFrame, nAvail, 28);
    if (!p || !pOut)
        return 0;
    pOut->nSeat = ReadLE32(p, 8);
    pOut->nKind = ReadLE32(p, 12);
    pOut->bFromFront = ReadLE32(p, 16);
    pOut->nSkip = ReadLE32(p, 20);
    pOut->nCode = ReadLE32(p, 24);
    return 1;
}

// The three meld codes stand at offsets 20, 24 and 28, in the order in which ApplyClaim lays out
// the meld.
int DecodeClaimMove(const void* pFrame, size_t nAvail, ClaimMove* pOut)
{
    const BYTE* p = FrameWith(pFrame, nAvail, 32);
    if (!p || !pOut)
        return 0;
    pOut->nSeat = ReadLE32(p, 8);
    pOut->nClaimed = ReadLE32(p, 16);
    for (int i = 0; i < 3; i++)
        pOut->anCodes[i] = ReadLE32(p, 20 + 4 * i);
    return 1;
}

// The four codes stand at offsets 24 to 36, which is why 40 bytes are needed. ApplyKong reads
// nFlags to tell the three forms of kong apart, and the added form uses nCode instead of these
// codes.
int DecodeKongMove(const void* pFrame, size_t nAvail, KongMove* pOut)
{
    const BYTE* p = FrameWith(pFrame, nAvail, 40);
    if (!p || !pOut)
        return 0;
    pOut->nSeat = ReadLE32(p, 8);
    pOut->nCode = ReadLE32(p, 16);
    pOut->nFlags = ReadLE32(p, 20);
    for (int i = 0; i < 4; i++)
        pOut->anCodes[i] = ReadLE32(p, 24 + 4 * i);
    return 1;
}

CMahJongObj::CMahJongObj()
    : m_InitParam()
    , m_nConfigWord(0)
    , m_bConfigFlag(0)
    , m_nConfigValue(0)
    , m_nMinFans(0)
    , m_nAllowancePerHand(0)
    , m_apPlayer()
    , m_pJudge(nullptr)
    , m_nFanTreeVersion(0)
    , m_nFanTreeSum(0)
    , m_apTile()
    , m_nWallLength(0)
    , m_aKind()
    , m_anShown()
    , m_apWall()
    , m_nFront(-1)
    , m_nBack(-1)
    , m_nLastMark(-1)
    , m_nWallReserve(0)
    , m_anClientWords()
    , m_nBreakSeat(-1)
    , m_nBreakDice(-1)
    , m_nWildCode(0)
    , m_nClientTurnWord(0)
    , m_nLastDiscarder(-1)
    , m_pLastDiscard(nullptr)
    , m_nCurSeat(-1)
    , m_nLastDrawKind(0)
    , m_nKongSeat(-1)
    , m_pKongTile(nullptr)
    , m_nKongFlags(0)
    , m_nKongFromSeat(-1)
    , m_nWildKongSeat(-1)
    , m_nBanker(-1)
    , m_nPrevailingWind(0)
    , m_bWallExhausted(0)
    , m_abFirstTurn()
{
    // A valid count from the start lets PlayerCount and the loops built on it work before
    // InitInstance; the player pointers they meet are then still null.
    m_InitParam.nPlayerCount = OBJ_MAX_PLAYERS;
    for (int& b : m_abFirstTurn)
        b = 1;
}

// The object owns the judge, the tiles and the players. The wall slots, the last discard and the
// kong tile are further pointers to tiles and are not deleted through those fields.
CMahJongObj::~CMahJongObj()
{
    delete m_pJudge;
    m_pJudge = nullptr;
    for (CMahJongTile*& pTile : m_apTile) {
        delete pTile;
        pTile = nullptr;
    }
    for (CMahJongPlayer*& pPlayer : m_apPlayer) {
        delete pPlayer;
        pPlayer = nullptr;
    }
}

// A count outside 1 to OBJ_MAX_PLAYERS becomes 0, so loops over the seats do nothing and lookups
// give null instead of running past m_apPlayer.
int CMahJongObj::PlayerCount() const
{
    int n = m_InitParam.nPlayerCount;
    return n >= 1 && n <= OBJ_MAX_PLAYERS ? n : 0;
}

CMahJongTile* CMahJongObj::CreateTile(int nIndex)
{
    (void)nIndex;
    CMahJongTile* pTile = new (std::nothrow) CMahJongTile(this);
    if (!pTile)
        theLog.Printf("【CMahJongObj::CreateTile】malloc failed!");
    return pTile;
}

// Returns null when memory runs out. The caller keeps the object: InitInstance stores it in
// m_apPlayer and the destructor deletes it.
CMahJongPlayer* CMahJongObj::CreatePlayer(int nSeat, int nPlayerCount)
{
    CMahJongPlayer* pPlayer = new (std::nothrow) CMahJongPlayer(nSeat, nPlayerCount);
    if (!pPlayer)
        theLog.Printf("【CMahJongObj::CreatePlayer】malloc failed!");
    return pPlayer;
}

int CMahJongObj::InitInstance(MahJongInitParam* pParam)
{
    if (!pParam) {
        theLog.Printf("【CMahJongObj::InitInstance】NULL == pMahJongInitParam");
        return 0;
    }
    int count = pParam->nPlayerCount;
    if (count < 1 || count > OBJ_MAX_PLAYERS) {
        theLog.Printf("【CMahJongObj::InitInstance】player count %d is not 1 to %d", count, OBJ_MAX_PLAYERS);
        return 0;
    }
    // Creating again would lose the objects already held. This also refuses a second call after
    // one that failed with player 0 already made; what was created then stays until the
    // destructor.
    if (m_apPlayer[0] || m_apTile[0]) {
        theLog.Printf("【CMahJongObj::InitInstance】already initialised");
        return 0;
    }
    for (int i = 0; i < count; i++) {
        m_apPlayer[i] = CreatePlayer(i, count);
        if (!m_apPlayer[i]) {
            theLog.Printf("【CMahJongObj::InitInstance】create %d player failed!", i);
            return 0;
        }
    }
    for (int j = 0; j < OBJ_MAX_TILES; j++) {
        m_apTile[j] = CreateTile(j);
        if (!m_apTile[j]) {
            theLog.Printf("【CMahJongObj::InitInstance】create %d tile failed!", j);
            return 0;
        }
    }
    if (!OnInitInstance(pParam)) {
        theLog.Printf("【CMahJongObj::InitInstance】call OnInitInstance() failed!");
        return 0;
    }
    return 1;
}

// Needs the players and tiles that InitInstance made only in so far as it runs after them; it
// takes over the parameters, replaces the judge and works out the wall length from the tile sets
// in use.
int CMahJongObj::OnInitInstance(MahJongInitParam* pParam)
{
    if (!pParam) {
        theLog.Printf("【CMahJongObj::OnInitInstance】NULL == pMahJongInitParam");
        return 0;
    }
    m_InitParam = *pParam;
    delete m_pJudge;
    m_pJudge = new (std::nothrow) CMahJongJudge(0);
    if (!m_pJudge || !m_pJudge->Init()) {
        theLog.Printf("【CMahJongObj::OnInitInstance】m_pJudge=0x%08X",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pJudge)));
        return 0;
    }
    if (m_InitParam.nGameType == 2 || m_InitParam.nGameType == 5)
        m_pJudge->SetParams(1, m_InitParam.nJudgeParam);
    // A missing file or key gives version 1000, and GetFileSum gives 0 for a file that cannot be
    // opened, so an absent fan tree does not stop the start here.
    m_nFanTreeVersion = static_cast<int>(GetPrivateProfileInt("Info", "Version", 1000, FAN_FILE));
    m_nFanTreeSum = GetFileSum(FAN_FILE);
    m_nBanker = -1;
    m_nPrevailingWind = 0;
    int sum = 0;
    for (const RowSet& set : s_aRowSets) {
        if (!(m_InitParam.nTileSets & set.nFlag))
            continue;
        for (int r = 0; r < set.nCount; r++) {
            TileKindRow& row = m_aKind[set.nFirst + r];
            row.nType = set.nType;
            row.nRank = r;
            row.nUsed = 0;
            row.nCopies = set.nCopies;
        }
    }
    // Rows of sets not in use hold 0 copies from the constructor and add nothing. Suits, winds and
    // dragons alone give 108 + 16 + 12 = 136 positions.
    for (const TileKindRow& row : m_aKind)
        sum += row.nCopies;
    m_nWallLength = sum;
    m_nWallReserve = 12;
    return 1;
}

int CMahJongObj::OnExitInstance() { return 1; }

int CMahJongObj::ExitInstance() { return OnExitInstance(); }

// Unlike the loop in OnInitInstance, this also writes the rows of sets not in use, giving them 0
// copies. Type and rank do not change during a hand and are left alone.
void CMahJongObj::RestoreKindRows()
{
    for (const RowSet& set : s_aRowSets) {
        bool on = (m_InitParam.nTileSets & set.nFlag) != 0;
        for (int r = 0; r < set.nCount; r++) {
            TileKindRow& row = m_aKind[set.nFirst + r];
            row.nUsed = 0;
            row.nCopies = on ? set.nCopies : 0;
        }
    }
}

// Prepares the next hand. The banker, the prevailing wind, the judge and the fan tree values are
// kept. The tile objects stay too and only the wall slots pointing at them are emptied, so the
// wall must be filled and SetWallBreak called before ApplyDraw can find a tile.
void CMahJongObj::Reset()
{
    for (CMahJongPlayer* pPlayer : m_apPlayer) {
        if (!pPlayer)
            continue;
        pPlayer->Reset();
        pPlayer->AddAllowance(m_nAllowancePerHand);
    }
    for (CMahJongTile* pTile : m_apTile)
        if (pTile)
            pTile->Reset();
    m_nBreakSeat = -1;
    m_nBreakDice = -1;
    for (CMahJongTile*& pPos : m_apWall)
        pPos = nullptr;
    m_nFront = -1;
    m_nBack = -1;
    m_nLastMark = -1;
    RestoreKindRows();
    std::memset(m_anShown, 0, sizeof(m_anShown));
    std::memset(m_anClientWords, 0, sizeof(m_anClientWords));
    m_nWildCode = 0;
    m_nClientTurnWord = 0;
    m_nLastDiscarder = -1;
    m_pLastDiscard = nullptr;
    m_nCurSeat = -1;
    m_nLastDrawKind = 0;
    ClearKongState();
    // Cleared separately because ClearKongState also runs on each flower and discard, where the
    // seat of a wild kong has to survive.
    m_nWildKongSeat = -1;
    m_bWallExhausted = 0;
    for (int& b : m_abFirstTurn)
        b = 1;
}

// Seats beyond the count wrap round: with four players seat 5 is seat 1. Seats taken from move
// frames go through SeatPlayer instead, which does not wrap.
CMahJongPlayer* CMahJongObj::GetPlayer(int nSeat)
{
    int count = PlayerCount();
    if (nSeat < 0 || count == 0)
        return nullptr;
    return m_apPlayer[nSeat % count];
}

// Searches by m_nOrder, which is separate from the seat index. The position wraps, so callers such
// as SetWind may pass an order plus an offset. Null when no player has that order.
CMahJongPlayer* CMahJongObj::GetPlayerByOrder(int nPos)
{
    int count = PlayerCount();
    if (nPos < 0 || count == 0)
        return nullptr;
    int order = nPos % count;
    for (int i = 0; i < count; i++)
        if (m_apPlayer[i] && m_apPlayer[i]->m_nOrder == order)
            return m_apPlayer[i];
    return nullptr;
}

CMahJongPlayer* CMahJongObj::GetPlayerByName(const char* pszName)
{
    if (!pszName)
        return nullptr;
    int count = PlayerCount();
    for (int i = 0; i < count; i++)
        if (m_apPlayer[i] && SameNameNoCase(m_apPlayer[i]->m_szUserName, pszName))
            return m_apPlayer[i];
    return nullptr;
}

// Turns run towards lower seats: with four players 2 is followed by 1, and 0 by 3. An invalid seat
// gives -1.
int CMahJongObj::GetNextSeat(int nSeat)
{
    int count = PlayerCount();
    if (nSeat < 0 || nSeat >= count)
        return -1;
    return nSeat == 0 ? count - 1 : nSeat - 1;
}

// Dropping the tile makes DiscarderHolding refuse claims until ApplyDiscard records a new one.
void CMahJongObj::SetDiscarder(int nSeat)
{
    m_nLastDiscarder = nSeat;
    m_pLastDiscard = nullptr;
}

int CMahJongObj::IsKongTile(int nCode) const { return m_pKongTile && m_pKongTile->IsCode(nCode) ? 1 : 0; }

// The prevailing wind is stored even when 0 is returned because the banker is missing. Each
// player's own wind is the distance from the banker in order: with four players and a banker of
// order 2, orders 2, 3, 0, 1 get winds 0, 1, 2, 3.
int CMahJongObj::SetWind(int nPrevailingWind)
{
    m_nPrevailingWind = nPrevailingWind;
    if (m_nBanker == -1) {
        theLog.Printf("【CMahJongObj::SetWind(%d)】,banker=-1", nPrevailingWind);
        return 0;
    }
    int count = PlayerCount();
    CMahJongPlayer* pBanker = m_nBanker >= 0 && m_nBanker < count ? m_apPlayer[m_nBanker] : nullptr;
    if (!pBanker) {
        theLog.Printf("【CMahJongObj::SetWind(%d)】,banker=%d has no player", nPrevailingWind, m_nBanker);
        return 0;
    }
    for (int i = 0; i < count; i++) {
        CMahJongPlayer* pPlayer = GetPlayerByOrder(pBanker->m_nOrder + i);
        if (pPlayer)
            pPlayer->m_nWind = i;
    }
    return 1;
}

// The wall is a ring of stacks, each an even position and the odd one after it. NextBackPos and
// the marks count on that pairing, so an odd length is refused with 0 and a log line.
int CMahJongObj::UsableWallLength(const char* pszCaller) const
{
    int len = m_nWallLength;
    if (len < 2 || len > OBJ_MAX_TILES || len % 2 != 0) {
        theLog.Printf(
            "【CMahJongObj::%s】wall length %d is not an even number from 2 to %d", pszCaller, len, OBJ_MAX_TILES);
        return 0;
    }
    return len;
}

// From the back a stack is taken even position first, then odd, and then the stack before it: 6,
// 7, 4, 5, 2, 3, 0, 1 and on to length - 2. The step from odd to the previous even position is
// therefore 3 down.
int CMahJongObj::NextBackPos(int nPos) const
{
    if (nPos % 2 == 0)
        return nPos + 1;
    return nPos > 1 ? nPos - 3 : m_nWallLength - 2;
}

// The walls lie along the ring in falling order after that of order 0, so a wall starts behind
// those of order 0 and of all higher orders. With 18 stacks each and four players, order 3 starts
// at 2 * 18 = 36 and order 1 at 2 * 54 = 108. Order 0, null and unknown orders give 0.
int CMahJongObj::GetWallStart(CMahJongPlayer* pPlayer)
{
    int count = PlayerCount();
    if (!pPlayer || pPlayer->m_nOrder <= 0 || pPlayer->m_nOrder >= count)
        return 0;
    long long stacks = 0;
    for (int p = pPlayer->m_nOrder + 1; p < count; p++) {
        CMahJongPlayer* pOther = GetPlayerByOrder(p);
        stacks += pOther ? pOther->m_nWallStacks : 0;
    }
    CMahJongPlayer* pFirst = GetPlayerByOrder(0);
    stacks += pFirst ? pFirst->m_nWallStacks : 0;
    long long start = 2 * stacks;
    // The stack counts come from the players, so the sum is made in 64 bits and clamped rather
    // than cut off.
    return start > INT_MAX ? INT_MAX : start < INT_MIN ? INT_MIN : static_cast<int>(start);
}

// Seat -1 is passed over in silence, while other bad values are logged; in both cases the wall
// stays as it was. The banker must be set before, since play starts at m_nBanker.
void CMahJongObj::SetWallBreak(int nSeat, int nDice)
{
    if (nSeat == -1)
        return;
    if (nSeat < 0 || nDice < 0) {
        theLog.Printf("【CMahJongObj::SetWallBreak】seat %d, dice %d refused", nSeat, nDice);
        return;
    }
    int len = UsableWallLength("SetWallBreak");
    if (!len)
        return;
    CMahJongPlayer* pPlayer = GetPlayer(nSeat);
    if (!pPlayer) {
        theLog.Printf("【CMahJongObj::SetWallBreak】seat %d has no player", nSeat);
        return;
    }
    m_nBreakSeat = nSeat;
    m_nBreakDice = nDice;
    long long front = static_cast<long long>(GetWallStart(pPlayer)) + 2LL * nDice;
    // With 144 tiles, a wall start of 36 and dice 7, the front is 36 + 14 = 50, the back 48, and
    // the mark (48 + 144 - 15) % 144 = 33. A front outside the wall falls back to 0. Front and
    // back are both even, each the first position of a stack.
    m_nFront = front >= len || front < 0 ? 0 : static_cast<int>(front);
    m_nBack = m_nFront - 2 < 0 ? len - 2 : m_nFront - 2;
    m_nCurSeat = m_nBanker;
    m_nLastMark = PosMod(static_cast<long long>(m_nBack) + len - 15, len);
}

// Walks from one end past nSkip tiles. Empty slots are stepped over without counting, but the slot
// it stops at may itself be empty, so the caller has to look. A skip of 0 or less gives the end
// itself.
int CMahJongObj::FindWallPos(int bFromFront, int nSkip)
{
    int len = UsableWallLength("FindWallPos");
    if (!len)
        return -1;
    int pos = bFromFront ? m_nFront : m_nBack;
    if (pos < 0 || pos >= len)
        return -1; // the wall is not broken yet
    int steps = 0;
    while (nSkip > 0 && steps < len) {
        if (m_apWall[pos])
            nSkip--;
        pos = bFromFront ? (pos + 1) % len : NextBackPos(pos);
        steps++;
    }
    // A full round means that the wall holds too few tiles for the skip; the step limit also ends
    // the loop when the wall is empty.
    if (steps == len) {
        theLog.Printf("【CMahJongObj::FindWallPos】skip goes round the whole wall");
        return -1;
    }
    return pos;
}

// Empties the slot and, if it was one of the ends, moves that end to the next slot still holding a
// tile. A tile taken from further inside leaves a gap that the end jumps over later. The final
// tile can be both ends, hence two tests made before either end moves.
CMahJongTile* CMahJongObj::TakeWallTile(int bFromFront, int nSkip)
{
    int pos = FindWallPos(bFromFront, nSkip);
    if (pos < 0)
        return nullptr;
    int len = m_nWallLength;
    CMahJongTile* pTile = m_apWall[pos];
    m_apWall[pos] = nullptr;
    bool atFront = pos == m_nFront;
    bool atBack = pos == m_nBack;
    if (atFront) {
        // Compared with the position just taken, before the front moves on. From the front, only
        // drawing the marked tile itself sets the flag.
        if (pos == m_nLastMark)
            m_bWallExhausted = 1;
        int p = pos;
        // Coming back to the start means that no tile is left; the front then stays on the slot
        // just emptied.
        do
            p = (p + 1) % len;
        while (p != pos && !m_apWall[p]);
        m_nFront = p;
    }
    if (atBack) {
        int old = m_nBack;
        int p = old;
        do
            p = NextBackPos(p);
        while (p != old && !m_apWall[p]);
        m_nBack = p;
        // The marked tile may have gone earlier, so for the back it is the empty slot that counts,
        // not the position just taken.
        if (m_nLastMark >= 0 && m_nLastMark < len && !m_apWall[m_nLastMark])
            m_bWallExhausted = 1;
    }
    return pTile;
}

// The strict check for seats from frames: no wrapping, and a null result is logged under the name
// of the calling move. A non-null result also means that nSeat may index the per-seat arrays.
CMahJongPlayer* CMahJongObj::SeatPlayer(int nSeat, const char* pszCaller)
{
    CMahJongPlayer* pPlayer = nSeat >= 0 && nSeat < PlayerCount() ? m_apPlayer[nSeat] : nullptr;
    if (!pPlayer)
        theLog.Printf("【CMahJongObj::%s】seat %d refused", pszCaller, nSeat);
    return pPlayer;
}

// pCount names the player's counter to test, so one function serves hand, discards, flowers and
// melds. Checking here, before any change, keeps the later append within its array.
CMahJongPlayer* CMahJongObj::SeatPlayerWithRoom(
    int nSeat, int CMahJongPlayer::*pCount, int nLimit, const char* pszWhat, const char* pszCaller)
{
    CMahJongPlayer* pPlayer = SeatPlayer(nSeat, pszCaller);
    if (pPlayer && pPlayer->*pCount >= nLimit) {
        theLog.Printf("【CMahJongObj::%s】seat %d has no room for %s", pszCaller, nSeat, pszWhat);
        return nullptr;
    }
    return pPlayer;
}

namespace {

// A move frame decoded, or a log line for one too short.
template <class Move>
bool DecodeMove(
    int (*pfnDecode)(const void*, size_t, Move*), const void* pFrame, size_t nSize, Move* pMove, const char* pszCaller)
{
    if (pfnDecode(pFrame, nSize, pMove))
        return true;
    theLog.Printf("【CMahJongObj::%s】frame too short", pszCaller);
    return false;
}

// The object's move lock for one move.
class CMoveLock {
public:
    explicit CMoveLock(CMahJongObj* pObj)
        : m_pObj(pObj)
    {
        m_pObj->LockMoves();
    }
    ~CMoveLock() { m_pObj->UnlockMoves(); }
    CMoveLock(const CMoveLock&) = delete;
    CMoveLock& operator=(const CMoveLock&) = delete;

private:
    CMahJongObj* m_pObj;
};

// The hand tile a flower or discard shows, its code set when the hand is hidden.
CMahJongTile* ShownHandTile(CMahJongPlayer* pPlayer, int nSeat, int nCode, const char* pszCaller)
{
    CMahJongTile* pTile = pPlayer->FindHandTile(nCode, 1);
    if (!pTile) {
        theLog.Printf("【CMahJongObj::%s】seat %d holds no tile 0x%03X", pszCaller, nSeat, nCode);
        return nullptr;
    }
    if (!pPlayer->m_bHandKnown)
        pTile->SetCode(nCode);
    return pTile;
}

} // namespace

CMahJongTile* CMahJongObj::ApplyFlower(const void* pFrame, size_t nSize)
{
    const CMoveLock lock(this);
    FlowerMove m;
    if (!DecodeMove(&DecodeFlowerMove, pFrame, nSize, &m, "ApplyFlower"))
        return nullptr;
    CMahJongPlayer* pPlayer
        = SeatPlayerWithRoom(m.nSeat, &CMahJongPlayer::m_nFlowerCount, PLAYER_MAX_FLOWERS, "a flower", "ApplyFlower");
    CMahJongTile* pTile = pPlayer ? ShownHandTile(pPlayer, m.nSeat, m.nCode, "ApplyFlower") : nullptr;
    if (!pTile)
        return nullptr;
    // A shown flower ends the kong situation, so a later win no longer gets the own-kong or
    // robbed-kong flag.
    ClearKongState();
    pPlayer->AddFlower(pTile);
    return pTile;
}

// The kong state is left as it is, so GetWinFlags can still see the winner's own kong when the
// tile drawn after it completes the hand.
CMahJongTile* CMahJongObj::ApplyDraw(const void* pFrame, size_t nSize)
{
    const CMoveLock lock(this);
    DrawMove m;
    if (!DecodeMove(&DecodeDrawMove, pFrame, nSize, &m, "ApplyDraw"))
        return nullptr;
    CMahJongPlayer* pPlayer
        = SeatPlayerWithRoom(m.nSeat, &CMahJongPlayer::m_nHandCount, PLAYER_MAX_HAND, "a tile", "ApplyDraw");
    if (!pPlayer)
        return nullptr;
    int pos = FindWallPos(m.bFromFront, m.nSkip);
    // Looked at before TakeWallTile, which would move an end of the wall even for an empty slot.
    // Nothing has changed when the draw is refused here.
    if (pos < 0 || !m_apWall[pos]) {
        theLog.Printf("【CMahJongObj::ApplyDraw】no wall tile (front %d, skip %d)", m.bFromFront, m.nSkip);
        return nullptr;
    }
    CMahJongTile* pTile = TakeWallTile(m.bFromFront, m.nSkip);
    if (!pTile)
        return nullptr;
    pTile->SetCode(m.nCode);
    // Kind 1 draws leave the current seat alone; all other kinds make the drawing seat the current
    // one.
    if (m.nKind != 1)
        m_nCurSeat = m.nSeat;
    m_nLastDrawKind = m.nKind;
    pPlayer->DrawTile(pTile, m.nKind);
    return pTile;
}

CMahJongTile* CMahJongObj::ApplyDiscard(const void* pFrame, size_t nSize)
{
    const CMoveLock lock(this);
    DiscardMove m;
    if (!DecodeMove(&DecodeDiscardMove, pFrame, nSize, &m, "ApplyDiscard"))
        return nullptr;
    CMahJongPlayer* pPlayer = SeatPlayerWithRoom(
        m.nSeat, &CMahJongPlayer::m_nDiscardCount, PLAYER_MAX_DISCARDS, "a discard", "ApplyDiscard");
    CMahJongTile* pTile = pPlayer ? ShownHandTile(pPlayer, m.nSeat, m.nCode, "ApplyDiscard") : nullptr;
    if (!pTile)
        return nullptr;
    // These two fields are what DiscarderHolding later compares with the end of the discarder's
    // pile when someone claims the tile.
    m_nLastDiscarder = m.nSeat;
    m_pLastDiscard = pTile;
    ClearKongState();
    pPlayer->Discard(pTile, m.nFlag);
    // The discard is counted as shown here, once. ApplyClaim and ApplyKong therefore count only
    // the tiles that come from the hand, and IsLastOfKind relies on it.
    AddShownTiles(pTile->m_nCode, 1);
    // A discard ends the first turn of this seat only, whereas a meld or kong ends it for all
    // seats.
    m_abFirstTurn[m.nSeat] = 0;
    return pTile;
}

// Shared by chow and pung. The seat, the discard, the room for a meld, the claimed tile and both
// hand tiles are checked before anything is moved. Returns the claimed tile, or null when refused.
CMahJongTile* CMahJongObj::ApplyClaim(const ClaimMove& m, int bPung)
{
    const CMoveLock lock(this);
    const char* name = bPung ? "ApplyPung" : "ApplyChow";
    CMahJongPlayer* pPlayer = SeatPlayer(m.nSeat, name);
    if (!pPlayer)
        return nullptr;
    CMahJongPlayer* pFrom = DiscarderHolding(this, name);
    if (!pFrom || !SeatPlayerWithRoom(m.nSeat, &CMahJongPlayer::m_nMeldCount, PLAYER_MAX_MELDS, "a meld", name))
        return nullptr;
    int claimedAt = -1;
    // Only the low 16 bits are compared, and the first match is taken. In a pung of three equal
    // codes that is index 0, leaving indexes 1 and 2 to come from the hand.
    for (int i = 0; i < 3 && claimedAt < 0; i++)
        if ((m.anCodes[i] & 0xFFFF) == (m.nClaimed & 0xFFFF))
            claimedAt = i;
    if (claimedAt < 0) {
        theLog.Printf("【CMahJongObj::%s】claimed tile 0x%03X is not in the meld", name, m.nClaimed);
        return nullptr;
    }
    int handCodes[2];
    int n = 0;
    for (int i = 0; i < 3; i++)
        if (i != claimedAt)
            handCodes[n++] = m.anCodes[i];
    CMahJongTile* picked[2];
    if (!PickHandTiles(pPlayer, handCodes, 2, picked)) {
        theLog.Printf("【CMahJongObj::%s】seat %d lacks 0x%03X or 0x%03X", name, m.nSeat, handCodes[0], handCodes[1]);
        return nullptr;
    }
    CMahJongTile* tiles[3];
    n = 0;
    for (int i = 0; i < 3; i++) {
        // The meld keeps the order of the frame: with the claim at index 1, tiles becomes hand
        // tile, discard, hand tile.
        if (i == claimedAt) {
            tiles[i] = m_pLastDiscard;
            continue;
        }
        CMahJongTile* pTile = picked[n++];
        if (!pPlayer->m_bHandKnown)
            pTile->SetCode(m.anCodes[i]);
        pPlayer->RemoveFromHand(pTile);
        AddShownTiles(pTile->m_nCode, 1);
        tiles[i] = pTile;
    }
    int from = m_nLastDiscarder;
    CMahJongTile* pPopped = pFrom->PopLastDiscard();
    if (bPung)
        pPlayer->Pung(pPopped, tiles, from);
    else
        pPlayer->Chow(pPopped, tiles, from);
    // A meld breaks the first round, so none of the first-turn win flags can be given after it,
    // whoever wins.
    for (int& b : m_abFirstTurn)
        b = 0;
    m_nLastDrawKind = 0;
    return pPopped;
}

CMahJongTile* CMahJongObj::ApplyChow(const void* pFrame, size_t nSize)
{
    ClaimMove m;
    return DecodeMove(&DecodeClaimMove, pFrame, nSize, &m, "ApplyChow") ? ApplyClaim(m, 0) : nullptr;
}

CMahJongTile* CMahJongObj::ApplyPung(const void* pFrame, size_t nSize)
{
    ClaimMove m;
    return DecodeMove(&DecodeClaimMove, pFrame, nSize, &m, "ApplyPung") ? ApplyClaim(m, 1) : nullptr;
}

// Does nothing before the wall is broken. The two offsets keep the mark on an odd position
// whichever tile of a stack is next at the back: with 144 tiles, back 48 gives 33, as SetWallBreak
// does, and back 49 gives 175 - 144 = 31.
void CMahJongObj::RecomputeMarkAfterKong()
{
    int len = m_nWallLength;
    if (len < 2 || len > OBJ_MAX_TILES || len % 2 != 0 || m_nBack < 0 || m_nBack >= len)
        return;
    int behind = m_nBack % 2 == 0 ? 15 : 18;
    m_nLastMark = PosMod(static_cast<long long>(len) + m_nBack - behind, len);
}

// Handles three forms: a tile added to a pung, four tiles from the hand, and a claimed discard
// with three from the hand. Only the last returns a tile; the other two return null on success as
// well as on refusal, so null is no sign of failure here. The added flag is tested first and wins
// if both flags are set.
CMahJongTile* CMahJongObj::ApplyKong(const void* pFrame, size_t nSize)
{
    const CMoveLock lock(this);
    KongMove m;
    if (!DecodeMove(&DecodeKongMove, pFrame, nSize, &m, "ApplyKong"))
        return nullptr;
    CMahJongPlayer* pPlayer = SeatPlayer(m.nSeat, "ApplyKong");
    if (!pPlayer)
        return nullptr;
    CMahJongTile* tiles[4] = {};
    CMahJongTile* pResult = nullptr;
    if (m.nFlags & KONG_FLAG_ADDED) {
        bool hasPung = false;
        {
            CAutoCriticalSection lock(&pPlayer->m_csLock);
            // An added kong needs a pung of the same kind already laid out by this player; the
            // hand must then supply the fourth tile.
            for (int i = 0; i < pPlayer->m_nMeldCount && !hasPung; i++) {
                CMahJongTile* pFirst = pPlayer->m_apMeld[i][0];
                hasPung = pPlayer->m_anMeldType[i] == MELD_PUNG && pFirst && IsSameTileKind(pFirst->m_nCode, m.nCode);
            }
        }
        if (!hasPung || !PickHandTiles(pPlayer, &m.nCode, 1, tiles)) {
            theLog.Printf("【CMahJongObj::ApplyKong】seat %d cannot add 0x%03X to a pung", m.nSeat, m.nCode);
            return nullptr;
        }
        CMahJongTile* pTile = tiles[0];
        if (!pPlayer->m_bHandKnown)
            pTile->SetCode(m.nCode);
        pPlayer->RemoveFromHand(pTile);
        m_nKongSeat = m.nSeat;
        m_nKongFlags = m.nFlags;
        m_pKongTile = pTile;
        m_nKongFromSeat = m.nSeat;
        // The count of 1 says that tiles holds just the added tile; the other two forms pass 4.
        pPlayer->Kong(pTile, tiles, 1, m.nSeat);
        AddShownTiles(pTile->m_nCode, 1);
    } else if (m.nFlags & KONG_FLAG_CONCEALED) {
        // The concealed form fills a new meld place, so it checks for room, which the added form
        // does not need.
        if (pPlayer->m_nMeldCount >= PLAYER_MAX_MELDS || !PickHandTiles(pPlayer, m.anCodes, 4, tiles)) {
            theLog.Printf("【CMahJongObj::ApplyKong】seat %d cannot make a concealed kong of 0x%03X", m.nSeat, m.nCode);
            return nullptr;
        }
        for (int i = 0; i < 4; i++) {
            if (!pPlayer->m_bHandKnown)
                tiles[i]->SetCode(m.anCodes[i]);
            pPlayer->RemoveFromHand(tiles[i]);
        }
        m_nKongSeat = m.nSeat;
        m_nKongFlags = m.nFlags;
        m_nKongFromSeat = m.nSeat;
        if (tiles[3]->IsWild())
            m_nWildKongSeat = m.nSeat;
        m_pKongTile = tiles[3];
        pPlayer->Kong(nullptr, tiles, 4, m.nSeat);
        // None of the four was shown before, so all are counted at once under the frame's code.
        AddShownTiles(m.nCode, 4);
    } else {
        CMahJongPlayer* pFrom = DiscarderHolding(this, "ApplyKong");
        if (!pFrom)
            return nullptr;
        int claimedAt = -1;
        for (int i = 0; i < 4 && claimedAt < 0; i++)
            if ((m.anCodes[i] & 0xFFFF) == (m.nCode & 0xFFFF))
                claimedAt = i;
        int handCodes[3];
        int n = 0;
        // When the claimed code is not among the four, all of them would qualify; the bound of 3
        // keeps handCodes from overflowing until the test below refuses the move.
        for (int i = 0; i < 4; i++)
            if (i != claimedAt && n < 3)
                handCodes[n++] = m.anCodes[i];
        CMahJongTile* picked[3];
        if (claimedAt < 0 || pPlayer->m_nMeldCount >= PLAYER_MAX_MELDS
            || !PickHandTiles(pPlayer, handCodes, 3, picked)) {
            theLog.Printf("【CMahJongObj::ApplyKong】seat %d cannot make an exposed kong of 0x%03X", m.nSeat, m.nCode);
            return nullptr;
        }
        n = 0;
        for (int i = 0; i < 4; i++) {
            if (i == claimedAt) {
                tiles[i] = m_pLastDiscard;
                continue;
            }
            CMahJongTile* pTile = picked[n++];
            if (!pPlayer->m_bHandKnown)
                pTile->SetCode(m.anCodes[i]);
            pPlayer->RemoveFromHand(pTile);
            // Three hand tiles are counted here and the fourth was counted when it was discarded,
            // which makes four shown.
            AddShownTiles(pTile->m_nCode, 1);
            tiles[i] = pTile;
        }
        int from = m_nLastDiscarder;
        CMahJongTile* pPopped = pFrom->PopLastDiscard();
        m_nKongSeat = m.nSeat;
        m_nKongFlags = m.nFlags;
        m_nKongFromSeat = from;
        m_pKongTile = pPopped;
        pPlayer->Kong(pPopped, tiles, 4, from);
        pResult = pPopped;
    }
    // Reached by all three forms once the kong is laid out. The mark is set anew from where the
    // back of the wall stands now.
    RecomputeMarkAfterKong();
    for (int& b : m_abFirstTurn)
        b = 0;
    m_nLastDrawKind = 0;
    return pResult;
}

// The socket built each frame from its header's length, so the header tells the size.
static size_t SizeFromHeader(const void* pFrame)
{
    // Size 0 makes the decoder refuse a null frame as too short. For other frames the buffer must
    // really hold the bytes its header announces, as the size is taken from that same header.
    if (!pFrame)
        return 0;
    return MOVE_FRAME_HEADER + static_cast<DWORD>(ReadLE32(static_cast<const BYTE*>(pFrame), 4));
}

CMahJongTile* CMahJongObj::ApplyFlower(const void* pFrame) { return ApplyFlower(pFrame, SizeFromHeader(pFrame)); }
CMahJongTile* CMahJongObj::ApplyDraw(const void* pFrame) { return ApplyDraw(pFrame, SizeFromHeader(pFrame)); }
CMahJongTile* CMahJongObj::ApplyDiscard(const void* pFrame) { return ApplyDiscard(pFrame, SizeFromHeader(pFrame)); }
CMahJongTile* CMahJongObj::ApplyChow(const void* pFrame) { return ApplyChow(pFrame, SizeFromHeader(pFrame)); }
CMahJongTile* CMahJongObj::ApplyPung(const void* pFrame) { return ApplyPung(pFrame, SizeFromHeader(pFrame)); }
CMahJongTile* CMahJongObj::ApplyKong(const void* pFrame) { return ApplyKong(pFrame, SizeFromHeader(pFrame)); }

// An unknown type is treated as type 0, but a rank that does not fit the type gives null. Type 3
// with rank 2 is row 27 + 2 = 29. The pointer leads into m_aKind, so changes made through it are
// changes to the table.
TileKindRow* CMahJongObj::GetTileKind(int nType, int nRank)
{
    static const int s_anFirstRow[] = { 0, 9, 18, 27, 31, 34, 38 };
    if (nType < 0 || nType > TILE_TYPE_SEASON)
        nType = 0;
    if (!IsValidTileKind(nType, nRank))
        return nullptr;
    return &m_aKind[s_anFirstRow[nType] + nRank];
}

// Seats are searched from 0 upwards and the first hit is returned, so with several equal discards
// the lowest seat wins, not the latest discard.
CMahJongTile* CMahJongObj::FindDiscard(int nCode)
{
    int count = PlayerCount();
    for (int i = 0; i < count; i++) {
        CMahJongTile* pTile = m_apPlayer[i] ? m_apPlayer[i]->FindDiscardTile(nCode) : nullptr;
        if (pTile)
            return pTile;
    }
    return nullptr;
}

CMahJongTile* CMahJongObj::FindMeldTile(int nCode)
{
    int count = PlayerCount();
    for (int i = 0; i < count; i++) {
        CMahJongTile* pTile = m_apPlayer[i] ? m_apPlayer[i]->FindMeldTile(nCode) : nullptr;
        if (pTile)
            return pTile;
    }
    return nullptr;
}

int CMahJongObj::GetKindIndex(int nCode) { return TileKindIndexOfCode(nCode); }

namespace {

// The kind index for a 34-entry table, or -1: flowers and seasons alias onto other kinds there.
int ShownIndex(int nCode)
{
    if (nCode == 0)
        return -1;
    // Type and rank are tested before the index is computed, as an index made from a flower or
    // season would look like a valid one.
    int type = TileCodeType(nCode);
    if (type > TILE_TYPE_DRAGON || !IsValidTileKind(type, TileCodeRank(nCode)))
        return -1;
    int k = TileKindIndexOfCode(nCode);
    return k >= 0 && k < OBJ_SHOWN_KINDS ? k : -1;
}

} // namespace

// Returns 0 and counts nothing for flowers, seasons, code 0 and invalid codes. The counts run
// until Reset clears them.
int CMahJongObj::AddShownTiles(int nCode, int n)
{
    int k = ShownIndex(nCode);
    if (k < 0)
        return 0;
    m_anShown[k] += n;
    return 1;
}

int CMahJongObj::IsLastOfKind(int nCode, int bSelfDrawn) const
{
    int k = ShownIndex(nCode);
    if (k < 0)
        return 0;
    // A discarded winning tile has already been counted by ApplyDiscard, so the last one makes 4.
    // A self-drawn tile is still uncounted in the hand, so 3 shown elsewhere are enough.
    return m_anShown[k] >= (bSelfDrawn ? 3 : 4) ? 1 : 0;
}

void CMahJongObj::ClearKongState()
{
    m_nKongSeat = -1;
    m_pKongTile = nullptr;
    m_nKongFlags = 0;
    m_nKongFromSeat = -1;
}

// Reads the state left by the moves and changes nothing, so it must be called before the next
// flower or discard clears the kong state. nSource equal to nWinner means a self-drawn win. An
// invalid winner gives 0.
int CMahJongObj::GetWinFlags(int nWinner, int nSource, int nCode)
{
    CMahJongPlayer* pWinner = SeatPlayer(nWinner, "GetWinFlags");
    if (!pWinner)
        return 0;
    bool selfDrawn = nWinner == nSource;
    int flags = 0;
    // A kong still open belongs either to the winner, who completed the hand after it, or to
    // another seat, whose kong is then robbed.
    if (m_nKongSeat != -1)
        flags |= m_nKongSeat == nWinner ? WIN_OWN_KONG : WIN_ROB_KONG;
    if (IsLastOfKind(nCode, selfDrawn))
        flags |= WIN_LAST_OF_KIND;
    if (m_bWallExhausted)
        flags |= WIN_WALL_EXHAUSTED;
    if (selfDrawn)
        flags |= WIN_SELF_DRAWN;
    // The banker gets the banker flag whatever the source, and the discard flag as well when the
    // tile was not self-drawn. Another seat gets exactly one flag, for its own draw or for the
    // discard.
    if (m_abFirstTurn[nWinner]) {
        if (nWinner == m_nBanker)
            flags |= WIN_FIRST_TURN_BANKER;
        else if (selfDrawn)
            flags |= WIN_FIRST_TURN_SELF_DRAWN;
        if (!selfDrawn)
            flags |= WIN_FIRST_TURN_DISCARD;
    }
    // State 2 sets both flags, its own and the general ready flag; state 1 sets only the general
    // one.
    if (pWinner->m_nReadyState == 2)
        flags |= WIN_READY_STATE_2;
    if (pWinner->m_nReadyState == 1 || pWinner->m_nReadyState == 2)
        flags |= WIN_READY;
    // ApplyDiscard leaves m_nLastDrawKind alone, so a tile discarded right after a kong draw is
    // still recognised when another seat wins on it.
    if (!selfDrawn && m_nLastDrawKind == DRAW_KIND_KONG)
        flags |= WIN_AFTER_KONG_DRAW;
    return flags;
}

// Passing null restores the default exit. The previous hook is returned so that the caller can put
// it back later.
CMahJongObj::PFN_FATAL_EXIT CMahJongObj::SetFatalExitHook(PFN_FATAL_EXIT pfn)
{
    PFN_FATAL_EXIT old = s_pfnFatalExit;
    s_pfnFatalExit = pfn ? pfn : DefaultFatalExit;
    return old;
}

namespace {

// The temporary names a store makes: the prefix, hexadecimal process and serial numbers
// joined by '-', ".tmp" (any case).
bool IsFanTempName(const char* name)
{
    const size_t prefix = std::strlen(FAN_FILE_TEMP_PREFIX);
    if (_strnicmp(name, FAN_FILE_TEMP_PREFIX, prefix) != 0)
        return false;
    const char* p = name + prefix;
    for (int part = 0; part < 2; ++part) {
        const char* start = p;
        // isxdigit is undefined for negative values, which a plain char above 0x7F could give;
        // hence the cast.
        while (std::isxdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p == start || *p != (part == 0 ? '-' : '.'))
            return false;
        ++p;
    }
    return _stricmp(p, "tmp") == 0;
}

} // namespace

// Returns how many files were removed. One that cannot be deleted is logged and the search goes
// on.
int CMahJongObj::RemoveStaleFanTemps()
{
    // File times count units of 100 ns from 1601, while time() counts seconds from 1970; the two
    // starts lie 11644473600 seconds apart.
    const uint64_t now = (static_cast<uint64_t>(std::time(nullptr)) + 11644473600ull) * 10000000ull;
    const uint64_t stale = static_cast<uint64_t>(FAN_FILE_TEMP_STALE_SECONDS) * 10000000ull;
    const std::string folder = std::string(FAN_FILE_FOLDER) + "\\";
    WIN32_FIND_DATA fd;
    HANDLE find = FindFirstFile((folder + FAN_FILE_TEMP_PREFIX + "*.tmp").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        const uint64_t written
            = static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32 | fd.ftLastWriteTime.dwLowDateTime;
        // The age is tested by adding to the write time rather than subtracting from now, so a
        // file dated in the future cannot wrap round to a huge age. With 60 seconds the margin is
        // 600000000 units.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsFanTempName(fd.cFileName) || written + stale > now)
            continue;
        if (DeleteFile((folder + fd.cFileName).c_str()))
            ++removed;
        else
            theLog.Printf("【CMahJongObj::RemoveStaleFanTemps】cannot remove %s (error %u)", fd.cFileName,
                static_cast<unsigned>(GetLastError()));
    } while (FindNextFile(find, &fd));
    FindClose(find);
    if (removed)
        theLog.Printf("【CMahJongObj::RemoveStaleFanTemps】removed %d stale temporaries of %s", removed, FAN_FILE);
    return removed;
}

// 1: stored and read; 0: a try that failed; -1: the tree as written holds no list.
int CMahJongObj::WriteFanTreeOnce(const void* pData, int nLength)
{
    char temp[MAX_PATH];
    // The temporary lies in the same folder as the target, so the later move is a rename on one
    // volume. Each failing return after this point and before the move deletes the temporary.
    if (!GetTempFileName(FAN_FILE_FOLDER, FAN_FILE_TEMP_PREFIX, 0, temp)) {
        theLog.Printf("【CMahJongObj::SetFanTree】no temporary file beside %s (error %u)", FAN_FILE,
            static_cast<unsigned>(GetLastError()));
        return 0;
    }
    HANDLE h = CreateFile(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        theLog.Printf(
            "【CMahJongObj::SetFanTree】cannot create %s (error %u)", temp, static_cast<unsigned>(GetLastError()));
        DeleteFile(temp);
        return 0;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(h, pData, static_cast<DWORD>(nLength), &written, nullptr);
    // A short write counts as a failure, and the data is flushed before the file may take the
    // place of the old one.
    ok = ok && written == static_cast<DWORD>(nLength) && FlushFileBuffers(h);
    // Read before CloseHandle, which may overwrite the last error.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFile(temp);
        theLog.Printf("【CMahJongObj::SetFanTree】wrote %u of %d bytes (error %u)", static_cast<unsigned>(written),
            nLength, static_cast<unsigned>(err));
        return 0;
    }
    {
        // Read back through the judge's own reader before it replaces the file in use.
        CMahJongJudge check(0);
        // A tree that was written whole but gives no list will not improve with another try, so
        // this returns -1 and SetFanTree stops at once. The old file is still in place.
        if (!check.LoadFanTree(temp) || !JudgeHasList(check)) {
            DeleteFile(temp);
            theLog.Printf("【CMahJongObj::SetFanTree】the tree gives no fan list, refused");
            return -1;
        }
    }
    if (!MoveFileEx(temp, FAN_FILE, MOVEFILE_REPLACE_EXISTING)) {
        theLog.Printf(
            "【CMahJongObj::SetFanTree】cannot replace %s (error %u)", FAN_FILE, static_cast<unsigned>(GetLastError()));
        DeleteFile(temp);
        return 0;
    }
    // The judge in use is reloaded only after the file has been replaced. If that fails the new
    // file stays and the whole store is tried again. Without a judge, storing the file is enough.
    if (m_pJudge && !m_pJudge->LoadFanTree(FAN_FILE)) {
        theLog.Printf("【CMahJongObj::SetFanTree】the judge read no list from %s", FAN_FILE);
        return 0;
    }
    return 1;
}

// Returns 1 once the tree is stored and read. A tree without a list is refused with 0 and no
// retry, while failures of the file system are tried again and in the end reach the fatal exit
// hook.
int CMahJongObj::SetFanTree(int nVersion, int nByteSum, const void* pData, int nLength)
{
    if (!pData || nLength <= 0 || !FanTreeHasList(static_cast<const char*>(pData), static_cast<size_t>(nLength))) {
        theLog.Printf(
            "【CMahJongObj::SetFanTree】tree of %d bytes (version %d) holds no fan list, refused", nLength, nVersion);
        return 0;
    }
    for (int nTry = 1; nTry <= FAN_TREE_TRIES; nTry++) {
        int r = 0;
        try {
            r = WriteFanTreeOnce(pData, nLength);
        } catch (...) {
            // An exception counts as a failed try like any other, so it neither leaves this method
            // nor ends the retries.
            theLog.Printf("[exception]set fan tree");
            r = 0;
        }
        if (r == 1) {
            // Version and sum change only after success, so until then they go on describing the
            // tree stored before.
            m_nFanTreeVersion = nVersion;
            m_nFanTreeSum = nByteSum;
            return 1;
        }
        if (r < 0)
            return 0;
        if (nTry < FAN_TREE_TRIES)
            Sleep(FAN_TREE_PAUSE_MS);
    }
    theLog.Printf(
        "【CMahJongObj::SetFanTree】%s not stored after %d tries, the program ends", FAN_FILE, FAN_TREE_TRIES);
    // The default hook does not return. A hook that does return leads to the plain failure result
    // below.
    s_pfnFatalExit(FAN_TREE_EXIT_CODE);
    return 0;
}

// The bytes 01 FF 80 give 1 - 1 - 128 = -128. A null path or a file that cannot be opened gives 0,
// the same as an empty file.
int CMahJongObj::GetFileSum(const char* pszPath)
{
    if (!pszPath)
        return 0;
    FILE* f = WinFopen(pszPath, "rb");
    if (!f)
        return 0;
    // Each byte counts as a signed value; the total wraps in 32 bits.
    DWORD sum = 0;
    signed char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        for (size_t i = 0; i < n; i++)
            sum += static_cast<DWORD>(static_cast<int>(buf[i]));
    fclose(f);
    return static_cast<int>(sum);
}
