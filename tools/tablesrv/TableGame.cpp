/*
 * Runs the server side of a four-seat mahjong table, with one client at its own seat and robots at
 * the others, while m_obj holds the wall, hands and melds. Serve takes frames, OnFrame admits them
 * by the current phase, and handlers queue the next move with Then for RunSteps. A hand goes from
 * StartHand through an optional multiplier, Deal, DealTiles and BeginPlay to Turn, then through
 * discards, claims, kongs and draws until FinishHand. A request to the own seat leaves its id in
 * m_nPendingId, and a move must carry that id to count. PlayAlone runs the same steps without a
 * client.
 */
#include "tools/tablesrv/TableGame.h"

#include "platform/LogFile.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <time.h>

namespace tavktest {

namespace {

// The table this server keeps: game type 0, the four kinds of suits and honours (flowers and
// seasons when asked for), the standard deal of three passes of two stacks and the banker's extra
// tile four places on.
const int kPlayers = 4;
const int kTileSets = TILESET_SUIT0 | TILESET_SUIT1 | TILESET_SUIT2 | TILESET_WINDS | TILESET_DRAGONS;
const int kFlowerSets = TILESET_FLOWERS | TILESET_SEASONS;
// Two stacks are four tiles, so three passes bring every seat to 12. The last round adds one tile
// a seat and a second for the banker, which gives 14 for the banker and 13 for the others.
const int kStacksPerGrab = 2;
const int kGrabPasses = 3;
// Used as the skip for the banker's second single tile, which is taken straight after its first.
// The three tiles passed over stay in the wall for the single takes of the other three seats.
const int kBankerSkip = 3;
const int kRefusedShowMs = 2000;
// The part of a loser's payment that does not depend on the hand. EndWithWin adds the fans for
// some losers and then multiplies by the stake.
const int kBaseScore = 8;
// An index i stands for kMultiplierBase << i, so index 2 is x4. The two limits below are highest
// indexes, not numbers of choices: a limit of 2 allows the three indexes 0, 1 and 2.
const int kMultiplierBase = 1;
const int kMultiplierShown = 4; // x1 to x16 shown
const int kMultiplierChoices = 2; // x1 to x4 chosen
const int kChoiceGraceMs = 2000; // beyond the offer's countdown

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// The wild kind after the indicator: the next rank of its suit, wind or dragon, round again.
int WildAfter(int indicator)
{
    // Ranks start at 0, so the modulus is the highest rank plus one: if that is 8, rank 8 gives (8
    // + 1) % 9 = 0. The copy 0xF marks a kind rather than a tile, since the copies on this table
    // stop at 4.
    const int type = TileCodeType(indicator);
    const int rank = (TileCodeRank(indicator) + 1) % (MaxTileRank(type) + 1);
    return MakeTileCode(type, rank, 0xF);
}

} // namespace

// The deadlines for the multiplier and the dice are set and compared with this clock, so a change
// of the system's date or time neither shortens nor stretches them.
long long MonotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool IsFlower(int code) { return TileCodeType(code) >= TILE_TYPE_FLOWER; }

TableOptions TableOptions::Full()
{
    TableOptions o;
    o.flowers = true;
    o.wild = true;
    o.countdownSeconds = 15;
    o.multiplier = true;
    o.minFans = 1;
    o.robots = Robots::Sensible;
    return o;
}

TableGame::TableGame(const TableOptions& options)
    : m_options(options)
    , m_robot(m_obj)
    , m_nRandom(options.seed)
{
}

TableGame::~TableGame() { m_obj.ExitInstance(); }

// Every call moves m_nRandom on, so the order of the calls is part of what a seed means. The dice,
// the shuffle and the multiplier choices draw from the same sequence; one more draw anywhere
// changes what comes after it.
uint64_t TableGame::Random()
{
    // splitmix64: the same hands from the same seed on every machine.
    uint64_t z = (m_nRandom += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The 34 kinds of suits, winds and dragons come four times, 34 * 4 = 136, and the eight flowers
// and seasons once. The total must divide by eight for equal walls: 136 gives 17 stacks a seat,
// 144 gives 18.
int TableGame::WallTiles() const { return 136 + (m_options.flowers ? 8 : 0); }

bool TableGame::IsTableCode(int code) const
{
    int type = 0;
    int rank = 0;
    // A code with a bit above the low 12 is refused before it is decoded. The flower test below
    // then needs both the option and copy 1, because a flower or season exists once.
    if ((code & ~0xFFF) != 0 || !CMahJongTile::DecodeCode(code, &type, &rank))
        return false;
    if (type >= TILE_TYPE_FLOWER)
        return m_options.flowers && TileCodeCopy(code) == 1;
    return TileCodeCopy(code) <= 4;
}

// Every tile of the table, suits first.
std::vector<int> TableGame::AllCodes() const
{
    // The order of this list is fixed, and the shuffle in LayWall starts from it. Another order
    // would give other hands for the same seed.
    std::vector<int> codes;
    const int last = m_options.flowers ? TILE_TYPE_SEASON : TILE_TYPE_DRAGON;
    for (int type = 0; type <= last; ++type)
        for (int rank = 0; rank <= MaxTileRank(type); ++rank)
            for (int copy = 1; copy <= (type >= TILE_TYPE_FLOWER ? 1 : 4); ++copy)
                codes.push_back(MakeTileCode(type, rank, copy));
    return codes;
}

bool TableGame::Init(std::string& why)
{
    // One set serves both lists, so a code that stands in the deal and again among the back tiles
    // is refused as well. LayWall relies on this: it leaves the fixed codes out of the shuffled
    // rest, and a double one would upset the count.
    std::set<int> seen;
    for (const std::vector<int>* list : { &m_options.deal, &m_options.back })
        for (int code : *list) {
            if (!IsTableCode(code) || !seen.insert(code).second) {
                why = "the wall's code " + Hex(static_cast<uint32_t>(code)) + " is not a tile or comes twice";
                return false;
            }
        }
    // Zero means that StartHand rolls the dice itself; another value is used for every hand and
    // must be a sum two dice can show.
    if (m_options.dice != 0 && (m_options.dice < 2 || m_options.dice > 12)) {
        why = "dice " + std::to_string(m_options.dice) + " is not 2 to 12";
        return false;
    }
    // The value -1 is allowed and leaves the choice open: OnLogin then makes the client's seat the
    // first banker, and PlayAlone takes seat 0.
    if (m_options.firstBanker < -1 || m_options.firstBanker >= kPlayers) {
        why = "banker " + std::to_string(m_options.firstBanker) + " is not a seat";
        return false;
    }
    if (m_options.countdownSeconds < 0 || m_options.countdownSeconds > 99 || m_options.minFans < 0
        || m_options.hands < 0 || m_options.multiplierSeconds < 1 || m_options.multiplierSeconds > 99) {
        why = "a countdown, a fan count or a hand count out of range";
        return false;
    }
    MahJongInitParam p = {};
    p.nPlayerCount = kPlayers;
    p.nTileSets = kTileSets | (m_options.flowers ? kFlowerSets : 0);
    p.nStacksPerGrab = kStacksPerGrab;
    p.nGrabPasses = kGrabPasses;
    p.nBankerSkip = kBankerSkip;
    if (!m_obj.InitInstance(&p)) {
        why = "the game object cannot start (is .\\fans.dat in the current folder?)";
        return false;
    }
    // LayWall runs over m_apTile and m_apWall with WallTiles() as its bound, so the game object
    // must have built a wall of exactly that length before a hand may start.
    if (m_obj.m_nWallLength != WallTiles()) {
        why = "the wall holds " + std::to_string(m_obj.m_nWallLength) + " tiles";
        return false;
    }
    m_obj.m_nMinFans = m_options.minFans;
    InitExtras();
    for (int s = 0; s < kPlayers; ++s)
        Player(s)->m_bHandKnown = 1; // the server knows every hand
    theLog.Printf("tablesrv: seed %u, %zu tiles of the wall fixed", m_options.seed,
        m_options.deal.size() + m_options.back.size());
    return true;
}

// ---- The steps -------------------------------------------------------------------------------------

void TableGame::Then(std::function<void()> step) { m_next = std::move(step); }

// Runs queued moves until none is left, which is the normal state while the own seat has a request
// to answer or a hand is over. A stop, a failed send or a closed connection also ends the loop and
// leaves the queued step unrun.
void TableGame::RunSteps()
{
    while (m_next && !m_bStopped && !m_bSendFailed && !m_bClosed) {
        // A client that lost its connection may come back between the steps.
        if (m_bAway && m_pPeer && m_pPeer->AcceptAgain(0))
            ClientBack();
        // What the client sent meanwhile (auto-play switched off while the server plays its seat)
        // is taken between the steps; nothing it sends then answers a request.
        WireFrame f;
        // The wait is zero, so this empties what has already arrived and goes on. A frame taken
        // here may queue another step through its handler, which then replaces the one that was
        // waiting.
        while (m_pPeer && !m_bAlone && !m_bClosed && !m_bAway) {
            const ScriptPeer::Next got = m_pPeer->NextFrame(0, f);
            if (got == ScriptPeer::Next::Frame)
                OnFrame(f);
            else if (got == ScriptPeer::Next::Closed)
                m_bClosed = true;
            else if (got == ScriptPeer::Next::Stopped)
                m_bStopped = true;
            if (got != ScriptPeer::Next::Frame)
                break;
        }
        // The steps wait for a client that came back until it is set up again.
        if (m_bStopped || m_bClosed || !m_next || m_bRejoining)
            break;
        // The step is moved out and m_next cleared before the call, because the step usually
        // queues its successor with Then. Clearing it afterwards would throw that successor away
        // and stop the hand.
        std::function<void()> step = std::move(m_next);
        m_next = nullptr;
        step();
    }
}

// Returns true when the client has closed and the table does not wait for it, and false with the
// reason in why when it was stopped or the client takes no more frames. The peer is kept by
// address, so it must outlive the call.
bool TableGame::Serve(ScriptPeer& peer, std::string& why)
{
    m_pPeer = &peer;
    for (;;) {
        GraceOver();
        // No frame is read in this branch; RunSteps looks for the returning client between its
        // steps. Only when no step is left does the loop wait in AwaitClient, and an end of that
        // wait without a reason counts as a normal end.
        if (m_bAway) {
            // The table plays on while it has steps, else waits for the client to come back.
            if (!m_next && !AwaitClient(why))
                return why.empty();
            RunSteps();
            if (m_bStopped) {
                why = "stopped";
                return false;
            }
            continue;
        }
        WireFrame f;
        // The exchange page's visits are taken between the frames, so the wait is short then.
        switch (peer.NextFrame(m_bSendFailed ? 2000 : m_strExchangeUrl.empty() ? 1000 : 200, f)) {
        case ScriptPeer::Next::Frame:
            if (!m_bSendFailed)
                OnFrame(f);
            break;
        case ScriptPeer::Next::Timeout:
            // After a failed send the frames still coming in are read and dropped, which gives the
            // client the chance to close in the usual way. Two seconds without a frame end the
            // wait.
            if (m_bSendFailed) {
                why = "the client takes no more frames";
                return false;
            }
            break;
        case ScriptPeer::Next::Closed:
            m_bClosed = true;
            break;
        case ScriptPeer::Next::Stopped:
            why = "stopped";
            return false;
        }
        if (m_bClosed) {
            // A true answer from ClientLost means the table goes on without the connection, so the
            // loop starts again instead of returning.
            if (ClientLost())
                continue;
            Say("the client closed");
            return true;
        }
        // The deadlines are looked at after NextFrame returns, so they may be noticed late by up
        // to its wait of a second, or 200 ms with an exchange page. The choice itself stays at the
        // index 0 that OfferMultiplier stored.
        if (m_phase == Phase::Choosing && MonotonicMs() > m_nChoiceDeadlineMs) {
            theLog.Printf("tablesrv: no multiplier chosen in time, x%d kept", m_anMultiplier[m_nOwnSeat]);
            Then([this] { EndMultiplier(); });
        }
        if (m_phase == Phase::Rolling && MonotonicMs() > m_nRollDeadlineMs) {
            theLog.Printf("tablesrv: no word from the client after the dice: the deal goes on");
            Then([this] { DealTiles(); });
        }
        // The counter is compared with the last value seen, so several visits during one wait lead
        // to one call of OnExchangeVisit.
        if (m_nExchangeVisits.load() != m_nExchangesSeen) {
            m_nExchangesSeen = m_nExchangeVisits.load();
            OnExchangeVisit();
        }
        RunSteps();
        if (m_bClosed) {
            if (ClientLost())
                continue;
            Say("the client closed");
            return true;
        }
        if (m_bStopped) {
            why = "stopped";
            return false;
        }
    }
}

// Plays whole hands in one go with no peer: Send reports success without sending, Pace does not
// wait, and DealTiles answers its own deal. The figures are written through the caller's pointer,
// which must stay valid meanwhile.
void TableGame::PlayAlone(int hands, RobotFigures* figures)
{
    m_bAlone = true;
    m_pFigures = figures;
    m_nOwnSeat = 0;
    m_nBanker = m_options.firstBanker >= 0 ? m_options.firstBanker : 0;
    m_obj.m_nBanker = m_nBanker;
    for (int h = 0; h < hands && !m_bStopped; ++h) {
        // The random state is set anew for each hand, so its numbers do not depend on how many the
        // earlier hands drew. With seed 100 the third hand, h = 2, starts from 102.
        m_nRandom = m_options.seed + static_cast<uint32_t>(h);
        Then([this] { StartHand(); });
        RunSteps();
        // RunSteps came back with no step left, yet FinishHand was not reached. Going on would
        // start a hand over a broken one, so the run ends here and the figures show fewer hands
        // than were asked for.
        if (m_phase != Phase::Over && m_phase != Phase::GameOver) {
            theLog.Printf("【TableGame::PlayAlone】hand %d stopped before its end", m_nHand);
            return;
        }
    }
}

// Success is reported when nobody listens, so that the moves go on alike with and without a
// client. A failed send sets m_bSendFailed, after which later frames are refused and RunSteps
// stops.
bool TableGame::Send(const Bytes& frame)
{
    // Nobody hears the table while the client is away.
    if (m_bAlone || m_bAway)
        return true;
    if (m_bSendFailed || !m_pPeer)
        return false;
    // The outgoing hook may turn one frame into several, or into none, before they reach the peer.
    // They are sent in its order, and the first failure drops the rest.
    std::vector<Bytes> frames = m_options.outgoing ? m_options.outgoing(frame) : std::vector<Bytes> { frame };
    for (const Bytes& b : frames) {
        if (!m_pPeer->SendNow(b)) {
            theLog.Printf("【TableGame::Send】frame of %zu bytes not sent", b.size());
            m_bSendFailed = true;
            return false;
        }
    }
    return true;
}

void TableGame::Pace()
{
    if (!m_bAlone && m_options.paceMs > 0 && m_pPeer && !m_pPeer->Pause(m_options.paceMs))
        m_bStopped = true;
}

// The log gets every line, but the report callback stays silent in PlayAlone, where many hands may
// run in a row.
void TableGame::Say(const std::string& line)
{
    theLog.Printf("tablesrv: %s", line.c_str());
    if (m_options.report && !m_bAlone)
        m_options.report(line);
}

// ---- What the client sends ---------------------------------------------------------------------

void TableGame::OnFrame(const WireFrame& f)
{
    // A case that returns has dealt with its frame, while a break leads to the log line at the
    // end. A frame that comes in the wrong phase is therefore noted and dropped without touching
    // the hand.
    switch (f.id) {
    case TBL_LOGIN:
        if (m_phase == Phase::Login || m_bRejoining)
            return OnLogin(f);
        break;
    case TBL_STARTUP:
        if (m_phase == Phase::Setup || m_bRejoining)
            return OnStartup();
        break;
    case TBL_LEAVE:
        m_bLeft = true;
        return;
    case TBL_PLAYER_VOICE:
        if (m_phase != Phase::Login && m_phase != Phase::Setup && !m_bSetUpReported) {
            m_bSetUpReported = true;
            Say("table set up");
        }
        return;
    case TBL_PHRASE:
        // A voice phrase goes to the whole table as it came, its sayer's own client too.
        if (m_phase != Phase::Login && m_phase != Phase::Setup) {
            Send(EncodeFrame(TBL_PHRASE, f.payload));
            return;
        }
        break;
    case TBL_READY:
        if (m_phase == Phase::Waiting || m_phase == Phase::Over || m_phase == Phase::GameOver)
            return OnReady(f);
        break;
    case TBL_AUTOPLAY_REQUEST:
        if (m_phase != Phase::Login && m_phase != Phase::Setup)
            return OnAutoPlay(f);
        break;
    case TBL_QUIT:
        if (m_phase != Phase::Login && m_phase != Phase::Setup) {
            // The leave with auto-play is confirmed; the client then closes.
            Send(EncodeQuitReply(m_strUser));
            Say("the client leaves with auto-play");
            return;
        }
        break;
    case TBL_MULTIPLIER:
        if (m_phase == Phase::Choosing)
            return OnMultiplierChoice(f);
        // After the dice the client's word that it has caught up.
        if (m_phase == Phase::Rolling)
            return Then([this] { DealTiles(); });
        break;
    case TBL_MORE_TIME:
        return OnMoreTime(f);
    case TBL_BAR_HELLO:
    case TBL_ITEM_DIRECT_USE:
    case TBL_ITEM_USE:
        if (!m_options.extras.items)
            break;
        return f.id == TBL_BAR_HELLO ? OnBarHello(f) : f.id == TBL_ITEM_USE ? OnItemUse(f) : OnItemDirectUse(f);
    case TBL_CHARGE_CONFIRMED:
        if (m_options.extras.exchange)
            return OnChargeConfirmed();
        break;
    case TBL_REPLY | TBL_DEAL:
        if (m_phase == Phase::Dealing)
            return BeginPlay(f);
        break;
    case TBL_DISCARD:
    case TBL_FLOWER:
    case TBL_CALL:
        // Ids are counted up from 0 before they are used, so the first one is 1 and a zero
        // m_nPendingId means that the own seat is not being asked.
        if (m_phase == Phase::Turn && m_nPendingId)
            return OnOwnTurnFrame(f);
        break;
    case TBL_WIN:
    case TBL_KONG:
        // A win or a kong can answer three kinds of request: the own turn, a claim on a discard
        // and, for a win, a robbed kong. The phase decides which handler reads the frame.
        if (m_phase == Phase::Turn && m_nPendingId)
            return OnOwnTurnFrame(f);
        if (m_phase == Phase::Claim)
            return OnClaimAnswer(f);
        if (m_phase == Phase::Rob && f.id == TBL_WIN)
            return OnRobAnswer(f);
        break;
    case TBL_REPLY | TBL_ACTION_REQUEST:
        if (m_phase == Phase::Claim)
            return OnClaimAnswer(f);
        if (m_phase == Phase::Rob)
            return OnRobAnswer(f);
        break;
    case TBL_CHOW:
    case TBL_PUNG:
        if (m_phase == Phase::Claim)
            return OnClaimAnswer(f);
        break;
    case TBL_REPLY | TBL_HAND_RESULT:
        return;
    default:
        break;
    }
    theLog.Printf("tablesrv: frame %s of %u bytes ignored", Hex(f.id).c_str(), f.len);
}

void TableGame::OnLogin(const WireFrame& f)
{
    LoginRequest login;
    if (!DecodeLoginRequest(f, &login) || login.seat < 0 || login.seat >= kPlayers) {
        theLog.Printf("【TableGame::OnLogin】login refused: only a seated player is taken");
        Send(EncodeFrame(TBL_REPLY | TBL_LOGIN, Bytes(), 2));
        return;
    }
    // A client that comes back takes its seat again, and nobody else takes it.
    if (m_bRejoining && (login.seat != m_nOwnSeat || login.userName != m_strUser)) {
        theLog.Printf("【TableGame::OnLogin】%s at seat %d refused: the seat is %s's", login.userName.c_str(),
            login.seat, m_strUser.c_str());
        Send(EncodeFrame(TBL_REPLY | TBL_LOGIN, Bytes(), 2));
        return;
    }
    if (!m_bRejoining) {
        m_nOwnSeat = login.seat;
        m_strUser = login.userName;
        // This branch is for the first login alone. A client that comes back in the middle of a
        // game must not move the banker or rename the seats.
        m_nBanker = m_options.firstBanker >= 0 ? m_options.firstBanker : m_nOwnSeat;
        m_obj.m_nBanker = m_nBanker;
        for (int s = 0; s < kPlayers; ++s) {
            CMahJongPlayer* p = Player(s);
            const std::string user = s == m_nOwnSeat ? m_strUser : "robot" + std::to_string(s);
            const std::string nick = s == m_nOwnSeat ? m_strUser : "电脑" + std::to_string(s);
            // A name longer than the player's field is cut to fit, while m_strUser keeps the full
            // name for the comparisons with later requests.
            std::snprintf(p->m_szUserName, sizeof p->m_szUserName, "%s", user.c_str());
            std::snprintf(p->m_szNickName, sizeof p->m_szNickName, "%s", nick.c_str());
        }
    }
    std::vector<LoginSeat> seats;
    for (int s = 0; s < kPlayers; ++s)
        seats.push_back(
            LoginSeat { static_cast<uint32_t>(1001 + s), Player(s)->m_szUserName, Player(s)->m_szNickName });
    Send(EncodeLoginReply(seats, 2));
    Say("logged in " + m_strUser + " at seat " + std::to_string(m_nOwnSeat) + (m_bRejoining ? " again" : ""));
    // On a return the phase stays where the hand left it. m_bRejoining also stays set, which holds
    // the steps back until OnStartup has sent the snapshot.
    if (!m_bRejoining)
        m_phase = Phase::Setup;
}

uint32_t TableGame::Permission() const
{
    // Kongs and wins also from the own seat: its own turn's kongs and self-drawn wins.
    const uint32_t others = 0x0Fu & ~(1u << m_nOwnSeat);
    const uint32_t chow = 1u << PrevSeat(m_nOwnSeat);
    // Each byte is a mask of seats, bit s for seat s: chow in the lowest, then pung, kong and win.
    // For own seat 2 with seat 1 before it, chow is 0x02 and pung 0x0B, so the whole word is
    // 0x0F0F0B02.
    return chow | others << 8 | 0x0Fu << 16 | 0x0Fu << 24;
}

void TableGame::OnStartup()
{
    BaseInfo info;
    info.tileSets = kTileSets | (m_options.flowers ? kFlowerSets : 0);
    info.stacksPerGrab = kStacksPerGrab;
    info.grabPasses = kGrabPasses;
    info.bankerSkip = kBankerSkip;
    for (int s = 0; s < kPlayers; ++s)
        info.seats.push_back(
            TableSeat { Player(s)->m_szUserName, Player(s)->m_szNickName, 0, m_anBeans[s], m_anCoins[s], 0 });
    int order[4];
    for (int s = 0; s < kPlayers; ++s)
        order[s] = Player(s)->m_nOrder;
    // On a return the wind of the running hand must stay, so it is set to 0 only at the first
    // start. The value sent further down is read back from the game object and fits both cases.
    if (!m_bRejoining)
        m_obj.SetWind(0);
    // Auto-play is offered; the client asks its judge whether a hand is ready and offers only
    // wins that reach the minimum.
    Send(EncodeOptionWord(1));
    Send(EncodeBaseInfo(info));
    Send(EncodeGameConfig(ConfigOptions(), m_options.minFans, m_options.extras.moreTime ? kMoreTimeRequests : 0));
    Send(EncodeSeatOrder(order, m_nBanker, Permission()));
    Send(EncodeSetWind(m_obj.m_nPrevailingWind));
    SendSetupExtras();
    if (m_bRejoining) {
        // The table as it stands instead of the hands before; the server plays the seat until
        // the client takes it back.
        m_bRejoining = false;
        // With m_bRejoining cleared, RunSteps lets the queued steps go on again. The return below
        // skips Phase::Waiting, which would make the table expect a ready request in the middle of
        // a hand.
        Send(EncodeTableSnapshot(Snapshot()));
        Say("the table's snapshot sent");
        return;
    }
    m_phase = Phase::Waiting;
}

void TableGame::OnReady(const WireFrame& f)
{
    ReadyRequest r;
    if (!DecodeReadyRequest(f, &r) || r.seat != m_nOwnSeat) {
        theLog.Printf("【TableGame::OnReady】ready request refused (seat or length)");
        return;
    }
    if (m_phase == Phase::GameOver) {
        theLog.Printf("tablesrv: the game is over after %d hands; no further hand", m_nHand);
        return;
    }
    // A ready request is taken in Waiting and Over alike, so the same path starts the first hand
    // and each later one. StartHand is queued, not called, and runs in the next RunSteps.
    m_nWatchable = r.watchable;
    Then([this] { StartHand(); });
}

void TableGame::ReportAutoPlay(int kind)
{
    m_nAuto = kind;
    Send(EncodeAutoPlayReport(kind, m_strUser));
    Say(kind == AUTO_OFF ? "auto-play off" : kind == AUTO_CLIENT ? "auto-play on" : "auto-play on: the time ran out");
}

void TableGame::OnAutoPlay(const WireFrame& f)
{
    AutoPlayRequest a;
    if (!DecodeAutoPlayRequest(f, &a) || a.userName != m_strUser || a.mode < 0 || a.mode > 2) {
        theLog.Printf("【TableGame::OnAutoPlay】auto-play request refused (mode %d, %s)", a.mode, a.userName.c_str());
        return;
    }
    // A client that came back takes its seat again: its request once more.
    const bool held = m_bHeld;
    m_bHeld = false;
    ReportAutoPlay(a.mode);
    // Only the mode in which the server plays must settle an open request itself. In the other
    // modes the client answers, so a client that just took its seat back with auto-play off is
    // asked once more.
    if (a.mode == AUTO_SERVER)
        TakeOverOwnSeat();
    else if (held && a.mode == AUTO_OFF)
        RepeatOwnRequest();
}

// The server plays the own seat from the request it waits for on.
void TableGame::TakeOverOwnSeat()
{
    // The id and the flags are copied now because the lambda runs later, when m_nPendingId may
    // have changed. Each case queues the step that an answer of the client would have led to; a
    // claim and a robbed kong go on as if it had passed.
    const int id = m_nPendingId;
    const int flags = m_nPendingFlags;
    switch (m_phase) {
    case Phase::Turn:
        if (id)
            Then([this, id, flags] { RobotTurn(m_nOwnSeat, id | flags << 24); });
        break;
    case Phase::Claim:
        Then([this] { ResolveClaims(m_nClaimFrom, Answer::None, MoveRequest()); });
        break;
    case Phase::Rob:
        Then([this] { ResolveRob(m_nKongSeat, false); });
        break;
    case Phase::Choosing:
        Then([this] { EndMultiplier(); });
        break;
    case Phase::Rolling:
        Then([this] { DealTiles(); });
        break;
    case Phase::Dealing: {
        WireFrame reply;
        // BeginPlay checks for the seat in the client's reply, so a reply with the own seat as its
        // payload is made up here and passes the same check.
        reply.payload = U32(static_cast<uint32_t>(m_nOwnSeat));
        Then([this, reply] { BeginPlay(reply); });
        break;
    }
    default:
        break;
    }
}

// ---- A hand ------------------------------------------------------------------------------------

template <class Take> void TableGame::DealPattern(Take take)
{
    // Calls take(seat, skip) once for every tile of the deal, in the order the tiles leave the
    // wall: 3 * 4 * 4 = 48 in the passes and 5 in the last round, 53 in all. LayWall's dry run and
    // DealTiles share it, so a fixed code reaches the seat it was meant for; a change of order
    // here changes both.
    for (int pass = 0; pass < kGrabPasses; ++pass) {
        int seat = m_nBanker;
        for (int k = 0; k < kPlayers; ++k, seat = NextSeat(seat))
            for (int t = 0; t < 2 * kStacksPerGrab; ++t)
                take(seat, 0);
    }
    int seat = m_nBanker;
    for (int k = 0; k < kPlayers; ++k, seat = NextSeat(seat)) {
        take(seat, 0);
        if (k == 0)
            take(seat, kBankerSkip);
    }
}

// Builds the wall backwards from the order of play. It shuffles the codes, takes a whole wall
// apart to learn which place is reached when, resets the game object and then writes the codes
// onto the tiles at those places. The break is set twice because the reset undoes the dry run.
void TableGame::LayWall()
{
    const int wall = WallTiles();
    // The codes: the fixed front and back ones, then the rest shuffled.
    const std::set<int> fixed = [&] {
        std::set<int> s(m_options.deal.begin(), m_options.deal.end());
        s.insert(m_options.back.begin(), m_options.back.end());
        return s;
    }();
    std::vector<int> rest;
    for (int code : AllCodes())
        if (!fixed.count(code))
            rest.push_back(code);
    // Swaps each place, from the last down to the second, with a random one at or below it. With
    // four codes left the index is Random() % 4, so a tile may also stay where it is.
    for (size_t i = rest.size(); i > 1; --i)
        std::swap(rest[i - 1], rest[static_cast<size_t>(Random() % i)]);

    // A dry run on empty tiles finds the wall place of each tile in the order it leaves: the deal,
    // the back's tiles (the indicator first), then the front's draws.
    for (int i = 0; i < wall; ++i)
        m_obj.m_apWall[i] = m_obj.m_apTile[i];
    m_obj.SetWallBreak(m_nBanker, m_nDice);
    std::vector<int> front, back;
    auto take = [&](std::vector<int>& into, int fromFront, int skip) {
        // The place is looked up before the tile is taken, since it could not be found from the
        // emptied wall afterwards. A refused take adds nothing and ends the loops below.
        const int pos = m_obj.FindWallPos(fromFront, skip);
        if (pos >= 0 && m_obj.m_apWall[pos] && m_obj.TakeWallTile(fromFront, skip)) {
            into.push_back(pos);
            return true;
        }
        return false;
    };
    DealPattern([&](int, int skip) { take(front, 1, skip); });
    // With the wild option one back place is taken even when no back codes are fixed, so that the
    // indicator's place is known and can be kept free of flowers.
    const size_t backTiles = std::max(m_options.back.size(), static_cast<size_t>(m_options.wild ? 1 : 0));
    while (back.size() < backTiles && take(back, 0, 0)) { }
    // Whatever is left goes to the front list in the order of normal draws. Tiles that a kong or a
    // flower later takes from the back beyond the fixed ones come from the end of this list.
    while (take(front, 1, 0)) { }

    // The banker is carried over the reset by hand and the wall is filled again, because the dry
    // run has emptied it. The places in front and back stay valid since each wall place gets the
    // same tile object as before.
    const int banker = m_obj.m_nBanker;
    m_obj.Reset();
    m_obj.m_nBanker = banker;
    for (int i = 0; i < wall; ++i)
        m_obj.m_apWall[i] = m_obj.m_apTile[i];
    size_t r = 0;
    auto next = [&] { return r < rest.size() ? rest[r++] : 0; };
    // The first places take the fixed codes and the others the shuffled ones. With 53 fixed codes
    // the whole deal is set, and front[53], the first normal draw, is the first shuffled tile.
    for (size_t j = 0; j < front.size(); ++j)
        m_obj.m_apTile[front[j]]->SetCode(j < m_options.deal.size() ? m_options.deal[j] : next());
    for (size_t j = 0; j < back.size(); ++j)
        m_obj.m_apTile[back[j]]->SetCode(j < m_options.back.size() ? m_options.back[j] : next());
    // The indicator is never a flower: a shuffled one changes place with the last front tile
    // that is not one.
    if (m_options.wild && !back.empty() && m_options.back.empty() && IsFlower(m_obj.m_apTile[back[0]]->m_nCode))
        for (size_t j = front.size(); j-- > m_options.deal.size();)
            if (!IsFlower(m_obj.m_apTile[front[j]]->m_nCode)) {
                // The search runs from the end of the front list and stops before the fixed deal,
                // so fixed codes stay in place and the exchange touches a tile as late in the hand
                // as possible. Both codes change places, so no tile is lost or doubled.
                const int c = m_obj.m_apTile[front[j]]->m_nCode;
                m_obj.m_apTile[front[j]]->SetCode(m_obj.m_apTile[back[0]]->m_nCode);
                m_obj.m_apTile[back[0]]->SetCode(c);
                break;
            }
    m_obj.SetWallBreak(m_nBanker, m_nDice);
}

void TableGame::StartHand()
{
    ++m_nHand;
    // The banker moves on after every hand, whoever won it and also after a draw; the first hand
    // keeps the one chosen at login.
    if (m_nHand > 1)
        m_nBanker = NextSeat(m_nBanker);
    // Each die adds 0 to 5 to the 2, so the sum runs from 2 to 12. A fixed value takes no random
    // numbers, which makes the shuffle after it differ from a rolled hand of the same seed.
    m_nDice = m_options.dice ? m_options.dice : 2 + static_cast<int>(Random() % 6) + static_cast<int>(Random() % 6);
    m_obj.Reset();
    m_obj.m_nBanker = m_nBanker;
    // The prevailing wind moves on once the deal has gone round the four seats.
    const int wind = ((m_nHand - 1) / kPlayers) % 4;
    m_obj.SetWind(wind);
    // The last hand's wild tile is cleared before the new wall is laid. It stays off until
    // ShowWildTile turns the new indicator.
    m_obj.m_pJudge->SetWildTile(WILD_NONE, 0);
    m_nWild = 0;
    m_nKongSeat = -1;
    for (int s = 0; s < kPlayers; ++s)
        Player(s)->m_nWallStacks = WallTiles() / 2 / kPlayers;
    LayWall();
    ResetHandExtras();

    // Every robot is ready at once; the own seat's reply goes first, since it resets the table.
    for (int k = 0; k < kPlayers; ++k) {
        ReadyReply r;
        r.seat = (m_nOwnSeat + k) % kPlayers;
        r.banker = m_nBanker;
        r.handNumber = m_nHand - 1; // the hands played before this one: the client labels its row one more
        r.roundWind = wind;
        r.roundIndex = (m_nHand - 1) % kPlayers;
        Send(EncodeReadyReply(r));
    }
    int order[4];
    for (int s = 0; s < kPlayers; ++s)
        order[s] = Player(s)->m_nOrder;
    Send(EncodeSeatOrder(order, m_nBanker, Permission()));
    Send(EncodeSetWind(wind));
    Say("hand " + std::to_string(m_nHand) + ": banker " + std::to_string(m_nBanker) + ", dice "
        + std::to_string(m_nDice));
    if (m_options.multiplier)
        return OfferMultiplier();
    Deal();
}

void TableGame::OfferMultiplier()
{
    // An index is drawn for the own seat too. It counts when the server plays that seat; a client
    // that is asked gets 0 instead further down, so its silence means x1.
    for (int s = 0; s < kPlayers; ++s)
        m_anChoice[s] = static_cast<int>(Random() % (kMultiplierChoices + 1));
    if (!OwnPlaysItself())
        return EndMultiplier();
    Send(EncodeMultiplierOffer(
        m_nOwnSeat, kMultiplierBase, kMultiplierShown, kMultiplierChoices, m_options.multiplierSeconds));
    m_nChoiceDeadlineMs = MonotonicMs() + m_options.multiplierSeconds * 1000 + kChoiceGraceMs;
    m_anChoice[m_nOwnSeat] = 0;
    m_bOffered = true;
    m_phase = Phase::Choosing;
}

void TableGame::OnMultiplierChoice(const WireFrame& f)
{
    MultiplierChoice c;
    if (!DecodeMultiplierChoice(f, &c) || c.seat != m_nOwnSeat || c.index < 0 || c.index > kMultiplierChoices) {
        theLog.Printf("【TableGame::OnMultiplierChoice】choice %d of seat %d refused: x1", c.index, c.seat);
        // A choice that cannot be used counts as x1 instead of being dropped, so the hand goes on
        // without waiting for the deadline.
        c.index = 0;
    }
    m_anChoice[m_nOwnSeat] = c.index;
    Then([this] { EndMultiplier(); });
}

void TableGame::EndMultiplier()
{
    // The indexes 0, 1 and 2 become x1, x2 and x4.
    for (int s = 0; s < kPlayers; ++s)
        m_anMultiplier[s] = kMultiplierBase << m_anChoice[s];
    Send(EncodeMultiplierResult(m_anChoice, kMultiplierBase));
    Say("multipliers x" + std::to_string(m_anMultiplier[0]) + " x" + std::to_string(m_anMultiplier[1]) + " x"
        + std::to_string(m_anMultiplier[2]) + " x" + std::to_string(m_anMultiplier[3]));
    Deal();
}

void TableGame::Deal()
{
    Send(EncodeGameState(1, 0));
    const int stacks = WallTiles() / 2 / kPlayers;
    const int all[4] = { stacks, stacks, stacks, stacks };
    Send(EncodeShuffle(all));
    // When the dice are sent, the tiles wait for the client's word. Phase::Rolling ends with its
    // multiplier frame, with the deadline in Serve or when the server takes over the seat, and
    // each of these leads to DealTiles.
    if (SendDice()) {
        // The client shows the dice once its wall is built and says so with its multiplier.
        m_nRollDeadlineMs = MonotonicMs() + kRollGraceMs;
        m_phase = Phase::Rolling;
        return;
    }
    DealTiles();
}

void TableGame::DealTiles()
{
    // Only the own seat's codes are collected, in the order they were taken, and sent to the
    // client. The other hands stay on the server.
    std::vector<int> own;
    DealPattern([&](int seat, int skip) {
        CMahJongTile* t = m_obj.TakeWallTile(1, skip);
        if (!t)
            return;
        Player(seat)->AddToHand(t);
        if (seat == m_nOwnSeat)
            own.push_back(t->m_nCode);
    });
    Send(EncodeDeal(m_nBanker, m_nDice, own));
    // Request ids start again with each hand. That also keeps them far below the 24 bits that the
    // packed value for RobotTurn leaves for them.
    m_nRequestId = 0;
    m_nPendingId = 0;
    m_phase = Phase::Dealing;
    if (m_bAlone) {
        WireFrame reply;
        reply.payload = U32(static_cast<uint32_t>(m_nOwnSeat));
        BeginPlay(reply);
    }
}

void TableGame::BeginPlay(const WireFrame& f)
{
    int seat = -1;
    if (!DecodeSeat(f, &seat) || seat != m_nOwnSeat) {
        theLog.Printf("【TableGame::BeginPlay】deal reply refused (seat %d)", seat);
        return;
    }
    Send(EncodeNotice(NOTICE_DEAL_START, 0));
    AfterDealStart();
    // The indicator leaves the back of the wall before the first turn, so that the judge knows the
    // wild tile when the banker's hand is weighed.
    if (m_options.wild)
        ShowWildTile();
    m_phase = Phase::Turn;
    const int banker = m_nBanker;
    // The banker already holds 14 tiles from the deal and therefore starts with a turn, not with a
    // draw.
    Then([this, banker] { Turn(banker); });
}

void TableGame::ShowWildTile()
{
    CMahJongTile* t = m_obj.TakeWallTile(0, 0);
    // Without a tile the hand simply goes on with no wild kind.
    if (!t) {
        theLog.Printf("【TableGame::ShowWildTile】no tile at the wall's back");
        return;
    }
    const int indicator = t->m_nCode;
    m_nIndicator = indicator;
    // The wild code goes to the game object, to its judge and to the client. The three must agree,
    // or a win would be weighed by other rules than the client shows.
    m_nWild = WildAfter(indicator);
    m_obj.m_nWildCode = m_nWild;
    m_obj.m_pJudge->SetWildTile(m_nWild, 0);
    m_obj.AddShownTiles(indicator, 1);
    Send(EncodeWildTile(0, 0, indicator, m_nWild));
    Say("wild tile " + Hex(static_cast<uint32_t>(m_nWild)) + " (indicator " + Hex(static_cast<uint32_t>(indicator))
        + ")");
}

// ---- Turns -------------------------------------------------------------------------------------

int TableGame::TurnFlags(int seat)
{
    // Works out what may be asked of a seat now. State 0 has not declared ready, 1 and 2 have, and
    // 3 is the state RefuseWin leaves after a wrong claim, which loses wins and kongs. Without a
    // drawn tile, as after a chow or a pung, neither is offered.
    CMahJongPlayer* p = Player(seat);
    const bool drawn = p->m_pCurTile != nullptr;
    int flags = ASK_TURN;
    if (drawn && p->m_nReadyState != 3)
        flags |= ASK_WIN | (m_obj.m_bWallExhausted ? 0 : ASK_KONG);
    if (p->m_nReadyState == 0 && !m_obj.m_bWallExhausted)
        flags |= ASK_CALL;
    for (int i = 0; i < p->m_nHandCount; ++i)
        if (IsFlower(p->m_apHand[i]->m_nCode))
            flags |= ASK_FLOWER;
    return flags;
}

// Every turn gets a new id, also when the same seat is asked again, so a late answer to the
// earlier request no longer matches. The request is sent for robots as well, which lets the client
// follow whose turn it is.
void TableGame::Turn(int seat)
{
    const int flags = TurnFlags(seat);
    const int id = ++m_nRequestId;
    m_obj.SetDiscarder(seat);
    const Bytes request = EncodeActionRequest(seat, id, flags, Seconds());
    Send(request);
    if (seat == m_nOwnSeat)
        m_strOwnRequest = request;
    m_nPendingId = 0;
    m_phase = Phase::Turn;
    // A robot's move is queued at once. For the own seat nothing is queued, so RunSteps runs dry
    // and the table waits in Serve for the answer.
    if (IsRobot(seat))
        return Then([this, seat, id, flags] { RobotTurn(seat, id | flags << 24); });
    m_nPendingId = id;
    m_nPendingFlags = flags;
}

// The request id in the low 24 bits, its flags above them.
void TableGame::RobotTurn(int seat, int request)
{
    // Id 5 with flags 0x03 arrives as 0x03000005. The cast to unsigned keeps the shift from
    // dragging the sign along when the highest flag is set, so the flags must fit in eight bits.
    const int id = request & 0xFFFFFF;
    const int flags = static_cast<int>(static_cast<unsigned>(request) >> 24);
    m_nPendingId = 0;
    Pace();
    CMahJongPlayer* p = Player(seat);
    // Flowers go first because a flower may not be discarded. The tile drawn for it starts a new
    // turn with a new id, so several flowers are laid down one turn at a time.
    if (flags & ASK_FLOWER)
        for (int i = 0; i < p->m_nHandCount; ++i)
            if (IsFlower(p->m_apHand[i]->m_nCode))
                return DeclareFlower(seat, id, p->m_apHand[i]->m_nCode);
    const int drawn = p->m_pCurTile ? p->m_pCurTile->m_nCode : 0;
    if ((flags & ASK_WIN) && drawn && CanWin(seat, seat, drawn))
        return EndWithWin(seat, seat, drawn);
    // A declared hand must stay as it is, so the drawn tile is thrown straight away. This comes
    // after the win check, or the robot would throw away its own winning tile.
    if (p->m_nReadyState == 1 || p->m_nReadyState == 2) {
        if (drawn && Discard(seat, id, drawn))
            return;
    }
    if (flags & ASK_KONG) {
        int code = 0;
        int codes[4] = {};
        const int flag
            = Sensible() ? m_robot.ChooseOwnKong(seat, &code, codes) : m_robot.AnyOwnKong(seat, &code, codes);
        const int kind = flag == KONG_FLAG_ADDED ? KONG_ADDED : KONG_CONCEALED;
        // A refused kong does not end the turn: the robot falls through to an ordinary discard.
        if (flag > 0 && MakeKong(seat, id, code, kind, codes))
            return;
    }
    bool ready = false;
    int code = 0;
    if (Sensible()) {
        code = m_robot.ChooseDiscard(seat, &ready);
    } else {
        CMahJongTile* t = ChooseDiscardTile(p->m_apHand, p->m_nHandCount, p->m_pCurTile);
        code = t ? t->m_nCode : 0;
    }
    // Without ASK_CALL, for instance after the wall has run out, a ready hand makes a plain
    // discard.
    if (ready && (flags & ASK_CALL))
        return DeclareReady(seat, id, code, 0, 0);
    if (!Discard(seat, id, code))
        theLog.Printf("【TableGame::RobotTurn】seat %d has no discard", seat);
}

// The game object applies the very frame the client will get, and the frame is sent only once it
// has been accepted, so both sides hold the same hand. The tile drawn for the flower comes from
// the wall's back.
void TableGame::DeclareFlower(int seat, int requestId, int code)
{
    const Bytes frame = EncodeFlower(seat, requestId, code);
    if (!m_obj.ApplyFlower(frame.data(), frame.size())) {
        theLog.Printf("【TableGame::DeclareFlower】seat %d holds no 0x%03X", seat, code);
        return EndDrawn();
    }
    Send(frame);
    if (m_pFigures)
        ++m_pFigures->flowers;
    DrawFor(seat, true);
}

// On false nothing has been sent and no claim is opened, so the caller can still ask the seat
// again or try another move.
bool TableGame::Discard(int seat, int requestId, int code)
{
    const Bytes frame = EncodeDiscard(seat, requestId, code, 0);
    if (!m_obj.ApplyDiscard(frame.data(), frame.size()))
        return false;
    Send(frame);
    AfterDiscard(seat);
    return true;
}

void TableGame::DeclareReady(int seat, int requestId, int code, int selfDrawOnly, int kongAllowed)
{
    CMahJongPlayer* p = Player(seat);
    CallNotice call;
    call.seat = seat;
    call.requestId = requestId;
    call.discard = code;
    call.selfDrawOnly = selfDrawOnly;
    call.kongAllowed = kongAllowed;
    // A declaration in the seat's first turn gives state 2, a later one 1. It is worked out before
    // the discard is applied, while m_abFirstTurn still speaks of this turn.
    call.readyState = m_obj.m_abFirstTurn[seat] ? 2 : 1;
    const Bytes discard = EncodeDiscard(seat, requestId, code, 1);
    if (!m_obj.ApplyDiscard(discard.data(), discard.size())) {
        theLog.Printf("【TableGame::DeclareReady】seat %d holds no 0x%03X", seat, code);
        return;
    }
    p->SetReadyState(call.readyState, selfDrawOnly, kongAllowed);
    // The discard has just been added, so its index is the count less one: with five discards it
    // is 4.
    m_anCallIndex[seat] = p->m_nDiscardCount - 1;
    Send(EncodeCall(call));
    if (m_pFigures)
        ++m_pFigures->calls;
    Say("seat " + std::to_string(seat) + " is ready");
    AfterDiscard(seat);
}

void TableGame::AfterDiscard(int seat)
{
    // The own seat is not asked about its own discard, nor while the server plays it; the claims
    // are then settled at once. Otherwise the answer must come first, because ResolveClaims weighs
    // all seats together.
    if (seat == m_nOwnSeat || !OwnPlaysItself())
        return Then([this, seat] { ResolveClaims(seat, Answer::None, MoveRequest()); });
    // The own seat answers before any robot claims.
    int flags = ASK_WIN;
    // Once the wall has run out a discard can only be won on. A chow is offered only on the
    // discard of the seat just before the own one.
    if (!m_obj.m_bWallExhausted)
        flags |= ASK_PUNG | ASK_KONG | (seat == PrevSeat(m_nOwnSeat) ? ASK_CHOW : 0);
    const int id = ++m_nRequestId;
    m_strOwnRequest = EncodeActionRequest(m_nOwnSeat, id, flags, Seconds());
    Send(m_strOwnRequest);
    m_nPendingId = id;
    m_nPendingFlags = flags;
    m_nClaimFrom = seat;
    m_phase = Phase::Claim;
}

void TableGame::DrawFor(int seat, bool fromBack)
{
    const int fromFront = fromBack ? 0 : 1;
    // An exhausted wall and an empty place both end the hand as drawn. The tile is only looked at
    // here; ApplyDraw takes it.
    const int pos = m_obj.m_bWallExhausted ? -1 : m_obj.FindWallPos(fromFront, 0);
    if (pos < 0 || !m_obj.m_apWall[pos])
        return EndDrawn();
    const int code = m_obj.m_apWall[pos]->m_nCode;
    // A draw from the back counts as one after a kong only while the game object names this seat
    // as the last to make one. A tile drawn for a flower is otherwise a normal draw.
    const int kind = fromBack && m_obj.m_nKongSeat == seat ? DRAW_AFTER_KONG : DRAW_NORMAL;
    const Bytes frame = EncodeDraw(seat, kind, fromFront, 0, code);
    if (!m_obj.ApplyDraw(frame.data(), frame.size())) {
        theLog.Printf("【TableGame::DrawFor】seat %d cannot draw", seat);
        return EndDrawn();
    }
    if (seat != m_nOwnSeat)
        Pace();
    // The game object gets the real code, but for another seat the client gets 0 and so cannot
    // know the tile.
    Send(seat == m_nOwnSeat ? frame : EncodeDraw(seat, kind, fromFront, 0, 0));
    Turn(seat);
}

// ---- Kongs -------------------------------------------------------------------------------------

bool TableGame::IsLawfulKong(int seat, int code, int kind, const int codes[4]) const
{
    // Checks a kong against the hand without changing anything, so a refusal leaves the table as
    // it was. The count of the hand shows the moment: melds take tiles in threes, so a seat on its
    // turn holds 14, 11, 8 and so on, remainder 2, and a seat that waits holds remainder 1.
    CMahJongPlayer* p = m_obj.m_apPlayer[seat];
    if (m_obj.m_bWallExhausted || !IsTableCode(code) || IsFlower(code))
        return false;
    // After a refused win claim no kong is allowed, and after a ready declaration only if the
    // declaration kept that right.
    if (p->m_nReadyState == 3 || ((p->m_nReadyState == 1 || p->m_nReadyState == 2) && !p->m_bKongAllowed))
        return false;
    auto inHand = [p](int c, int skip) {
        for (int i = 0; i < p->m_nHandCount; ++i)
            if ((p->m_apHand[i]->m_nCode & 0xFFFF) == c && skip-- == 0)
                return true;
        return false;
    };
    if (kind == KONG_ADDED) {
        if (!inHand(code, 0) || p->m_nHandCount % 3 != 2)
            return false;
        for (int m = 0; m < p->m_nMeldCount; ++m)
            if (p->m_anMeldType[m] == MELD_PUNG && p->m_apMeld[m][0]
                && IsSameTileKind(p->m_apMeld[m][0]->m_nCode, code))
                return true;
        return false;
    }
    // The four codes must be different tiles of one kind. Without the set, one tile named twice
    // could stand in for a missing one.
    std::set<int> distinct;
    for (int i = 0; i < 4; ++i) {
        if (!IsTableCode(codes[i]) || !IsSameTileKind(codes[i], code) || !distinct.insert(codes[i]).second)
            return false;
    }
    if (kind == KONG_CONCEALED) {
        for (int i = 0; i < 4; ++i)
            if (!inHand(codes[i], 0))
                return false;
        return p->m_nHandCount % 3 == 2;
    }
    // Exposed: three from the hand and the last discard.
    const int claimed = LastDiscardCode();
    if (!claimed || !IsSameTileKind(claimed, code) || p->m_nHandCount % 3 != 1)
        return false;
    int fromHand = 0;
    bool sawClaimed = false;
    for (int i = 0; i < 4; ++i) {
        // The four codes must hold the discard itself and three tiles from the hand: with copy 2
        // discarded, copies 1, 3 and 4 must be held.
        if (codes[i] == claimed)
            sawClaimed = true;
        else if (inHand(codes[i], 0))
            ++fromHand;
    }
    return sawClaimed && fromHand == 3;
}

// Checks, applies and announces a kong, then queues what follows. False means that nothing was
// sent, so the caller may ask again, discard or try the next claim.
bool TableGame::MakeKong(int seat, int requestId, int code, int kind, const int codes[4])
{
    const int flags = kind == KONG_ADDED ? KONG_FLAG_ADDED : kind == KONG_CONCEALED ? KONG_FLAG_CONCEALED : 0;
    if (!IsLawfulKong(seat, code, kind, codes)) {
        theLog.Printf("【TableGame::MakeKong】seat %d's kong of 0x%03X (kind %d) refused", seat, code, kind);
        return false;
    }
    const Bytes frame = EncodeKong(seat, requestId, code, flags, codes);
    // The discarder is read before ApplyKong changes the state of the table, because NoteMeld
    // needs the seat the tile came from.
    const int from = m_obj.m_nLastDiscarder;
    // The result of ApplyKong decides for an exposed kong alone; the other two kinds rest on the
    // checks of IsLawfulKong above.
    if (!m_obj.ApplyKong(frame.data(), frame.size()) && kind == KONG_EXPOSED) {
        theLog.Printf("【TableGame::MakeKong】seat %d's kong of 0x%03X not applied", seat, code);
        return false;
    }
    // An added kong keeps its pung's place and source.
    if (kind != KONG_ADDED)
        NoteMeld(seat, kind == KONG_EXPOSED ? code : 0, kind == KONG_EXPOSED ? from : seat);
    if (seat != m_nOwnSeat)
        Pace();
    Send(frame);
    if (m_pFigures)
        ++m_pFigures->kongs;
    m_nKongSeat = seat;
    Then([this, seat, kind] { AfterKong(seat, kind); });
    return true;
}

void TableGame::AfterKong(int seat, int kind)
{
    // Only a tile added to an open pung can be robbed. The other kongs go straight on to the tile
    // from the wall's back that makes up the hand.
    if (kind == KONG_ADDED)
        return OfferRob(seat);
    DrawFor(seat, true);
}

// An added kong's tile may be robbed: the own seat is asked first, then every seat in turn.
void TableGame::OfferRob(int kongSeat)
{
    // With nobody to ask, the robots are weighed at once. This also covers a kong of the own seat,
    // which robots may still rob.
    if (kongSeat == m_nOwnSeat || !OwnPlaysItself())
        return ResolveRob(kongSeat, false);
    const int id = ++m_nRequestId;
    m_strOwnRequest = EncodeActionRequest(m_nOwnSeat, id, ASK_WIN, Seconds());
    Send(m_strOwnRequest);
    m_nPendingId = id;
    m_nPendingFlags = ASK_WIN;
    m_phase = Phase::Rob;
}

void TableGame::ResolveRob(int kongSeat, bool ownWins)
{
    m_phase = Phase::Turn;
    m_nPendingId = 0;
    const int code = m_obj.m_pKongTile ? m_obj.m_pKongTile->m_nCode & 0xFFFF : 0;
    // The three seats after the kong's are tried in turn and the first that can win ends the hand.
    // The own seat counts only through ownWins, which OnRobAnswer has already checked. If nobody
    // wins, the kong's seat draws from the back.
    for (int k = 0, s = kongSeat; k < 3 && code; ++k) {
        s = NextSeat(s);
        if (IsRobot(s) ? CanWin(s, kongSeat, code) : ownWins) {
            if (m_pFigures)
                ++m_pFigures->robbed;
            return EndWithWin(s, kongSeat, code);
        }
    }
    DrawFor(kongSeat, true);
}

void TableGame::OnRobAnswer(const WireFrame& f)
{
    MoveRequest m;
    WinClaim w;
    const bool win = f.id == TBL_WIN;
    const bool ok = win ? DecodeWinClaim(f, &w) : DecodePassReply(f, &m);
    if (win) {
        m.seat = w.seat;
        m.requestId = w.requestId;
    }
    if (!ok || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnRobAnswer】answer %s refused (request %d, waiting for %d)", Hex(f.id).c_str(),
            m.requestId, m_nPendingId);
        return;
    }
    const int code = m_obj.m_pKongTile ? m_obj.m_pKongTile->m_nCode & 0xFFFF : 0;
    bool robs = false;
    if (win) {
        robs = CanWin(m_nOwnSeat, m_nKongSeat, code);
        // A wrong claim marks the own seat and then counts as a pass, so the robots still get
        // their chance to rob.
        if (!robs)
            RefuseWin(m_nKongSeat, code);
    }
    const int kongSeat = m_nKongSeat;
    Then([this, kongSeat, robs] { ResolveRob(kongSeat, robs); });
}

// ---- The own seat's answers --------------------------------------------------------------------

void TableGame::AskAgain()
{
    // Goes through Turn, so the new request has a new id and fresh flags. After a refused win, for
    // example, it no longer offers a win or a kong.
    const int seat = m_nOwnSeat;
    Then([this, seat] { Turn(seat); });
}

void TableGame::OnOwnTurnFrame(const WireFrame& f)
{
    switch (f.id) {
    case TBL_DISCARD:
        return OnOwnDiscard(f);
    case TBL_FLOWER:
        return OnOwnFlower(f);
    case TBL_CALL:
        return OnOwnCall(f);
    case TBL_KONG:
        return OnOwnKong(f);
    default:
        return OnOwnSelfDrawnClaim(f);
    }
}

// Two kinds of refusal must be kept apart. A wrong seat or id is not an answer to the open
// request, which stays open; a right id with a tile that may not go uses the request up, and the
// seat is asked again.
void TableGame::OnOwnDiscard(const WireFrame& f)
{
    MoveRequest m;
    if (!DecodeDiscardRequest(f, &m) || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnOwnDiscard】discard refused (seat %d, request %d, waiting for %d)", m.seat,
            m.requestId, m_nPendingId);
        return;
    }
    CMahJongPlayer* p = Player(m_nOwnSeat);
    const bool ready = p->m_nReadyState == 1 || p->m_nReadyState == 2;
    // Once ready, the own seat may throw only the tile it has just drawn; any other discard would
    // change the declared hand.
    if (IsFlower(m.code) || (ready && (!p->m_pCurTile || p->m_pCurTile->m_nCode != m.code))) {
        theLog.Printf("【TableGame::OnOwnDiscard】0x%03X may not be discarded, asked again", m.code);
        return AskAgain();
    }
    m_nPendingId = 0;
    if (!Discard(m_nOwnSeat, m.requestId, m.code)) {
        theLog.Printf("【TableGame::OnOwnDiscard】seat %d holds no 0x%03X, asked again", m.seat, m.code);
        AskAgain();
    }
}

void TableGame::OnOwnFlower(const WireFrame& f)
{
    MoveRequest m;
    if (!DecodeFlowerRequest(f, &m) || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnOwnFlower】flower refused (seat %d, request %d, waiting for %d)", m.seat,
            m.requestId, m_nPendingId);
        return;
    }
    CMahJongPlayer* p = Player(m_nOwnSeat);
    bool held = false;
    // Codes are compared by their low 16 bits, as in the other checks of a client's tile. The
    // exact copy must be in the hand, not just the kind.
    for (int i = 0; i < p->m_nHandCount; ++i)
        held |= (p->m_apHand[i]->m_nCode & 0xFFFF) == m.code;
    if (!(m_nPendingFlags & ASK_FLOWER) || !IsFlower(m.code) || !held) {
        theLog.Printf("【TableGame::OnOwnFlower】0x%03X is no flower of the hand, asked again", m.code);
        return AskAgain();
    }
    m_nPendingId = 0;
    DeclareFlower(m_nOwnSeat, m.requestId, m.code);
}

void TableGame::OnOwnCall(const WireFrame& f)
{
    CallRequest c;
    if (!DecodeCallRequest(f, &c) || c.seat != m_nOwnSeat || c.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnOwnCall】declaration refused (seat %d, request %d, waiting for %d)", c.seat,
            c.requestId, m_nPendingId);
        return;
    }
    CMahJongPlayer* p = Player(m_nOwnSeat);
    bool held = false;
    for (int i = 0; i < p->m_nHandCount; ++i)
        held |= (p->m_apHand[i]->m_nCode & 0xFFFF) == c.code;
    // Waits gives the tiles that would complete the hand once this one is gone, so an empty list
    // means the hand is not ready. A second declaration fails on the ready state.
    if (!(m_nPendingFlags & ASK_CALL) || p->m_nReadyState != 0 || !held || IsFlower(c.code)
        || m_robot.Waits(m_nOwnSeat, c.code).empty()) {
        theLog.Printf("【TableGame::OnOwnCall】the hand is not ready after 0x%03X, asked again", c.code);
        return AskAgain();
    }
    m_nPendingId = 0;
    DeclareReady(m_nOwnSeat, c.requestId, c.code, c.option1 ? 1 : 0, c.option2 ? 1 : 0);
}

void TableGame::OnOwnKong(const WireFrame& f)
{
    KongRequest k;
    if (!DecodeKongRequest(f, &k) || k.seat != m_nOwnSeat || k.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnOwnKong】kong refused (seat %d, request %d, waiting for %d)", k.seat, k.requestId,
            m_nPendingId);
        return;
    }
    // A kong in the own turn is added or concealed. An exposed one, kind 0, needs a discard to
    // claim and ends up as -1 here.
    const int kind = k.kind == KONG_FLAG_ADDED ? KONG_ADDED : k.kind == KONG_FLAG_CONCEALED ? KONG_CONCEALED : -1;
    if (!(m_nPendingFlags & ASK_KONG) || kind < 0) {
        theLog.Printf("【TableGame::OnOwnKong】kong kind %d refused, asked again", k.kind);
        return AskAgain();
    }
    m_nPendingId = 0;
    if (!MakeKong(m_nOwnSeat, k.requestId, k.code & 0xFFFF, kind, k.codes))
        AskAgain();
}

void TableGame::OnOwnSelfDrawnClaim(const WireFrame& f)
{
    WinClaim w;
    if (!DecodeWinClaim(f, &w) || w.seat != m_nOwnSeat || w.requestId != m_nPendingId) {
        theLog.Printf(
            "【TableGame::OnOwnSelfDrawnClaim】claim refused (request %d, waiting for %d)", w.requestId, m_nPendingId);
        return;
    }
    m_nPendingId = 0;
    CMahJongPlayer* p = Player(m_nOwnSeat);
    // A self-drawn win is weighed on the tile just drawn. Without one the code is 0 and the claim
    // is refused.
    const int code = p->m_pCurTile ? p->m_pCurTile->m_nCode : 0;
    if ((m_nPendingFlags & ASK_WIN) && code && CanWin(m_nOwnSeat, m_nOwnSeat, code))
        return EndWithWin(m_nOwnSeat, m_nOwnSeat, code);
    // The hand goes on after a wrong claim, but in state 3, so the turn asked for next leaves a
    // discard and perhaps a flower.
    RefuseWin(m_nOwnSeat, code);
    AskAgain();
}

// Brings four kinds of answer into one MoveRequest and checks it before any step is queued. An
// answer to the right request that breaks the rules counts as a pass, so a bad claim cannot hold
// up the table.
void TableGame::OnClaimAnswer(const WireFrame& f)
{
    MoveRequest m;
    WinClaim w;
    KongRequest k;
    bool ok = false;
    if (f.id == TBL_WIN) {
        ok = DecodeWinClaim(f, &w);
        m.seat = w.seat;
        m.requestId = w.requestId;
    } else if (f.id == TBL_CHOW || f.id == TBL_PUNG) {
        ok = DecodeMeldRequest(f, &m);
    } else if (f.id == TBL_KONG) {
        ok = DecodeKongRequest(f, &k);
        m.seat = k.seat;
        m.requestId = k.requestId;
    } else {
        ok = DecodePassReply(f, &m);
    }
    if (!ok || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnClaimAnswer】answer %s refused (request %d, waiting for %d)", Hex(f.id).c_str(),
            m.requestId, m_nPendingId);
        return;
    }
    Answer answer = Answer::None;
    const int code = LastDiscardCode();
    if (f.id == TBL_WIN) {
        if ((m_nPendingFlags & ASK_WIN) && CanWin(m_nOwnSeat, m_nClaimFrom, code))
            answer = Answer::Win;
        else
            RefuseWin(m_nClaimFrom, code);
    } else if (f.id == TBL_CHOW || f.id == TBL_PUNG) {
        if (IsLawfulMeld(f.id, m))
            answer = f.id == TBL_PUNG ? Answer::Pung : Answer::Chow;
        else
            theLog.Printf("【TableGame::OnClaimAnswer】%s of 0x%03X 0x%03X 0x%03X on 0x%03X refused, a pass",
                f.id == TBL_PUNG ? "pung" : "chow", m.codes[0], m.codes[1], m.codes[2], m.code);
    } else if (f.id == TBL_KONG) {
        if ((m_nPendingFlags & ASK_KONG) && k.kind == 0
            && IsLawfulKong(m_nOwnSeat, k.code & 0xFFFF, KONG_EXPOSED, k.codes)) {
            answer = Answer::Kong;
            m.code = k.code & 0xFFFF;
            std::copy(k.codes, k.codes + 3, m.codes);
            // A MoveRequest has room for three codes of a meld, so the fourth of a kong is kept in
            // m_anOwnKong until ResolveClaims puts the four together again.
            m_anOwnKong[3] = k.codes[3];
        } else {
            theLog.Printf("【TableGame::OnClaimAnswer】kong of 0x%03X refused, a pass", k.code);
        }
    }
    const int from = m_nClaimFrom;
    Then([this, from, answer, m] { ResolveClaims(from, answer, m); });
}

bool TableGame::IsLawfulMeld(uint32_t id, const MoveRequest& m) const
{
    const int claimed = LastDiscardCode();
    const CMahJongPlayer* p = m_obj.m_apPlayer[m_nOwnSeat];
    // The client must name the tile that really was discarded last, and a hand that has declared
    // ready, or lost its right to win, may not take a chow or a pung.
    if (m_obj.m_bWallExhausted || !claimed || (m.code & 0xFFFF) != claimed || p->m_nReadyState != 0)
        return false;
    if (id == TBL_CHOW && !(m_nPendingFlags & ASK_CHOW))
        return false;
    int ranks[3];
    int atClaimed = 0;
    for (int i = 0; i < 3; ++i) {
        if (!IsTableCode(m.codes[i]) || TileCodeType(m.codes[i]) != TileCodeType(claimed))
            return false;
        atClaimed += (m.codes[i] & 0xFFFF) == claimed ? 1 : 0;
        ranks[i] = TileCodeRank(m.codes[i]);
    }
    // The discard must be among the three tiles exactly once, so a meld made of the hand's own
    // tiles alone, or one naming the discard twice, is refused.
    if (atClaimed != 1)
        return false;
    // Sorted ranks make both tests short. Equal ends mean three alike, a pung; 6, 4, 5 becomes 4,
    // 5, 6 and passes as a chow, which must lie in one of the three suits.
    std::sort(ranks, ranks + 3);
    if (id == TBL_PUNG)
        return ranks[0] == ranks[2] && ranks[0] == TileCodeRank(claimed);
    return TileCodeType(claimed) <= TILE_TYPE_SUIT2 && ranks[1] == ranks[0] + 1 && ranks[2] == ranks[1] + 1;
}

void TableGame::ResolveClaims(int discarder, Answer answer, const MoveRequest& meld)
{
    m_phase = Phase::Turn; // nothing of the client's is waited for while the claims are weighed
    m_nPendingId = 0;
    const int code = LastDiscardCode();
    // The seats in turn after the discarder, who is never among them. This order settles equal
    // claims: of two seats that can win, the nearer one does.
    int order[3];
    for (int k = 0, s = discarder; k < 3; ++k)
        order[k] = s = NextSeat(s);

    // A win goes first, then a kong or a pung, then the chow of the seat next in turn.
    for (int s : order) {
        if (IsRobot(s) ? CanWin(s, discarder, code) : answer == Answer::Win) {
            if (s != m_nOwnSeat)
                Pace();
            return EndWithWin(s, discarder, code);
        }
    }
    // With the wall run out no meld may follow, and DrawFor finds nothing to draw and ends the
    // hand as drawn.
    if (m_obj.m_bWallExhausted)
        return DrawFor(NextSeat(discarder), false);
    int kinds[4] = {};
    int codes[4][4] = {};
    for (int s : order) {
        // The own seat's answer was checked in OnClaimAnswer and is only translated here, while
        // the robots choose now. Gathering the wishes first lets a pung two seats on go before the
        // chow of the next seat.
        if (!IsRobot(s)) {
            kinds[s] = answer == Answer::Kong ? CLAIM_KONG
                : answer == Answer::Pung      ? CLAIM_PUNG
                : answer == Answer::Chow      ? CLAIM_CHOW
                                              : 0;
            std::copy(meld.codes, meld.codes + 3, codes[s]);
            codes[s][3] = m_anOwnKong[3];
        } else {
            kinds[s] = Sensible() ? m_robot.ChooseClaim(s, code, s == order[0], codes[s])
                                  : m_robot.AnyPung(s, code, codes[s]);
        }
    }
    // A claim that cannot be applied is passed over and the next seat's is tried. The seat that
    // melds gets its turn without a draw, so the seats between it and the discarder miss theirs.
    for (int s : order) {
        if (kinds[s] == CLAIM_KONG) {
            if (IsRobot(s))
                Pace();
            if (MakeKong(s, m_nRequestId, code, KONG_EXPOSED, codes[s]))
                return;
        }
        if (kinds[s] == CLAIM_PUNG) {
            if (IsRobot(s))
                Pace();
            if (ApplyMeld(TBL_PUNG, s, IsRobot(s) ? m_nRequestId : meld.requestId, code, codes[s])) {
                if (m_pFigures)
                    ++m_pFigures->pungs;
                return Turn(s);
            }
        }
    }
    const int next = order[0];
    if (kinds[next] == CLAIM_CHOW) {
        if (IsRobot(next))
            Pace();
        if (ApplyMeld(TBL_CHOW, next, IsRobot(next) ? m_nRequestId : meld.requestId, code, codes[next])) {
            if (m_pFigures)
                ++m_pFigures->chows;
            return Turn(next);
        }
    }
    DrawFor(next, false);
}

bool TableGame::ApplyMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3])
{
    const Bytes frame = EncodeMeld(id, seat, requestId, claimed, codes);
    // The discarder is read first, since taking the tile may clear it, and NoteMeld needs it for
    // the meld's source.
    const int from = m_obj.m_nLastDiscarder;
    CMahJongTile* t
        = id == TBL_PUNG ? m_obj.ApplyPung(frame.data(), frame.size()) : m_obj.ApplyChow(frame.data(), frame.size());
    if (!t) {
        theLog.Printf("【TableGame::ApplyMeld】seat %d's meld on 0x%03X refused, a pass", seat, claimed);
        return false;
    }
    NoteMeld(seat, claimed, from);
    Send(frame);
    return true;
}

int TableGame::LastDiscardCode() const { return m_obj.m_pLastDiscard ? m_obj.m_pLastDiscard->m_nCode & 0xFFFF : 0; }

// ---- The end of a hand -------------------------------------------------------------------------

bool TableGame::CanWin(int seat, int source, int code)
{
    // Two rules come before the judge: a seat whose claim was refused cannot win in this hand, and
    // a hand declared for self-drawn wins only cannot win on another seat's tile. The judge's
    // answer 0 means the win stands.
    const CMahJongPlayer* p = Player(seat);
    if (p->m_nReadyState == 3 || !code)
        return false;
    if (p->m_bSelfDrawOnly && (p->m_nReadyState == 1 || p->m_nReadyState == 2) && source != seat)
        return false;
    return m_robot.Judge(seat, source, code) == 0;
}

// Puts the tile last at the end and keeps the order of the others: a hand A B C with last B gives
// A C B. With last 0 the order stays, and a last tile that is not in the hand is not added.
std::vector<int> TableGame::HandCodes(int seat, int last)
{
    CMahJongPlayer* p = Player(seat);
    std::vector<int> codes;
    bool lastSeen = false;
    for (int i = 0; i < p->m_nHandCount; ++i) {
        const int c = p->m_apHand[i]->m_nCode;
        if (last && !lastSeen && c == last)
            lastSeen = true;
        else
            codes.push_back(c);
    }
    if (lastSeen)
        codes.push_back(last);
    return codes;
}

// Shows the claimed hand to the client as a refusal and then sets ready state 3. CanWin and
// TurnFlags read that state, so for the rest of the hand the seat can neither win nor be offered a
// win.
void TableGame::RefuseWin(int source, int code)
{
    WinReply w;
    w.status = 0;
    w.claimer = m_nOwnSeat;
    w.source = source;
    w.tileCode = code;
    w.winFlags = m_obj.GetWinFlags(m_nOwnSeat, source, code);
    w.durationMs = kRefusedShowMs;
    w.handCodes = HandCodes(m_nOwnSeat, source == m_nOwnSeat ? code : 0);
    Send(EncodeWinReply(w));
    Player(m_nOwnSeat)->SetReadyState(3, 0, 0);
    theLog.Printf("tablesrv: the own win claim on 0x%03X is refused", code);
}

void TableGame::EndWithWin(int winner, int source, int code)
{
    HandResult r;
    int flags = 0;
    // The claim was judged before, but only for yes or no. This second call fills in the fans for
    // the score and the flags for the reply, and must come before the winning tile is moved.
    m_robot.Judge(winner, source, code, &r.eval, &flags);
    WinReply w;
    w.status = 1;
    w.claimer = winner;
    w.source = source;
    w.tileCode = code;
    w.winFlags = flags;
    w.handCodes = HandCodes(winner, source == winner ? code : 0);
    Send(EncodeWinReply(w));
    // On a win from another seat the tile goes over to the winner, so that the hands collected in
    // FinishHand show it complete.
    if (source != winner) {
        CMahJongPlayer* from = Player(source);
        CMahJongTile* tile = nullptr;
        // A robbed kong gives its added tile back; else the tile is the last discard.
        for (int m = 0; m < from->m_nMeldCount && !tile; ++m)
            if (from->m_anMeldType[m] == MELD_EXPOSED_KONG && from->m_apMeld[m][3]
                && m_obj.m_pKongTile == from->m_apMeld[m][3] && (from->m_apMeld[m][3]->m_nCode & 0xFFFF) == code) {
                tile = from->m_apMeld[m][3];
                from->m_apMeld[m][3] = nullptr;
                from->m_anMeldType[m] = MELD_PUNG;
            }
        Player(winner)->AddToHand(tile ? tile : from->PopLastDiscard());
    }

    const int fans = r.eval.fanTotal;
    for (int s = 0; s < kPlayers; ++s) {
        if (s == winner)
            continue;
        // The discarder, or on a self-drawn win each loser, pays 8 plus the fans; the others pay
        // 8. With 10 fans and stakes of 1, a win on a discard brings 18 + 8 + 8 = 34 and a
        // self-drawn one 3 * 18 = 54. What the winner gains is what the others lose, so a hand
        // adds up to zero.
        const int stake = Stake(s, winner);
        const int pays = (source == winner || s == source ? kBaseScore + fans : kBaseScore) * stake;
        r.scoreChange[s] = -pays;
        r.scoreChange[winner] += pays;
    }
    r.winner = winner;
    r.discarder = source;
    r.tileCode = code;
    if (m_pFigures) {
        ++m_pFigures->won;
        m_pFigures->selfDrawn += source == winner ? 1 : 0;
    }
    Say("hand " + std::to_string(m_nHand) + " over: seat " + std::to_string(winner) + " wins with "
        + std::to_string(fans) + " fans");
    NoteHandEnd(winner, r);
    SendAwards(winner, r.eval);
    FinishHand(r);
}

// Ends a hand without a winner when the wall gives no tile, and also when the game object refuses
// a draw or a robot's flower.
void TableGame::EndDrawn()
{
    HandResult r;
    r.drawn = 1;
    if (m_pFigures)
        ++m_pFigures->drawn;
    Say("hand " + std::to_string(m_nHand) + " over: drawn");
    NoteHandEnd(-1, r);
    FinishHand(r);
}

// Both endings meet here. The score changes are added to the running totals, the four hands are
// laid open with the winner's tile last, and the table then waits for the client's ready request.
void TableGame::FinishHand(HandResult& r)
{
    for (int s = 0; s < kPlayers; ++s) {
        m_anTotal[s] += r.scoreChange[s];
        r.total[s] = m_anTotal[s];
        r.hands[s] = HandCodes(s, s == r.winner ? r.tileCode : 0);
    }
    r.countdown = m_options.countdownSeconds;
    Send(EncodeHandResult(r));
    Send(EncodeNotice(NOTICE_HAND_OVER, 0));
    Send(EncodeGameState(0, 1));
    m_nPendingId = 0;
    m_phase = Phase::Over;
    if (m_pFigures)
        ++m_pFigures->hands;
    Say("totals " + std::to_string(m_anTotal[0]) + " " + std::to_string(m_anTotal[1]) + " "
        + std::to_string(m_anTotal[2]) + " " + std::to_string(m_anTotal[3]));
    // A limit of 0 means no end. In Phase::GameOver a ready request is still read, but OnReady
    // starts no further hand.
    if (m_options.hands > 0 && m_nHand >= m_options.hands) {
        m_phase = Phase::GameOver;
        Say("game over after " + std::to_string(m_nHand) + " hands");
    }
}

// Plays on a table of its own and leaves out untouched when Init fails. Afterwards the number of
// finished hands is compared with the number asked for, since PlayAlone gives up early without
// returning an error.
bool PlayRobotHands(const TableOptions& options, int hands, RobotFigures* out, std::string& why)
{
    TableGame game(options);
    if (!game.Init(why))
        return false;
    *out = RobotFigures();
    game.PlayAlone(hands, out);
    if (out->hands != hands) {
        why = "only " + std::to_string(out->hands) + " of " + std::to_string(hands) + " hands were played";
        return false;
    }
    return true;
}

} // namespace tavktest
