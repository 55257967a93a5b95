#include "tools/tablesrv/TableGame.h"

#include "platform/LogFile.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tavktest {

namespace {

// The table this server keeps: game type 0, the four kinds of suits and honours, the standard
// deal of three passes of two stacks and the banker's extra tile four places on.
const int kPlayers = 4;
const int kTileSets = TILESET_SUIT0 | TILESET_SUIT1 | TILESET_SUIT2 | TILESET_WINDS | TILESET_DRAGONS;
const int kStacksPerSeat = 17;
const int kStacksPerGrab = 2;
const int kGrabPasses = 3;
const int kBankerSkip = 3;
const int kWallTiles = 136;
const int kRefusedShowMs = 2000;
const int kBaseScore = 8;

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

bool IsTableCode(int code)
{
    int type = 0;
    int rank = 0;
    return CMahJongTile::DecodeCode(code, &type, &rank) && type <= TILE_TYPE_DRAGON && TileCodeCopy(code) <= 4
        && (code & ~0xFFF) == 0;
}

// Every tile of the table, suits first.
std::vector<int> AllCodes()
{
    std::vector<int> codes;
    for (int type = 0; type <= TILE_TYPE_DRAGON; ++type)
        for (int rank = 0; rank <= MaxTileRank(type); ++rank)
            for (int copy = 1; copy <= 4; ++copy)
                codes.push_back(MakeTileCode(type, rank, copy));
    return codes;
}

} // namespace

TableGame::TableGame(const TableOptions& options)
    : m_options(options)
    , m_nRandom(options.seed)
{
}

TableGame::~TableGame() { m_obj.ExitInstance(); }

uint64_t TableGame::Random()
{
    // splitmix64: the same hands from the same seed on every machine.
    uint64_t z = (m_nRandom += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool TableGame::Init(std::string& why)
{
    std::set<int> seen;
    for (int code : m_options.deal) {
        if (!IsTableCode(code) || !seen.insert(code).second) {
            why = "the deal's code " + Hex(static_cast<uint32_t>(code)) + " is not a tile or comes twice";
            return false;
        }
    }
    if (m_options.dice != 0 && (m_options.dice < 2 || m_options.dice > 12)) {
        why = "dice " + std::to_string(m_options.dice) + " is not 2 to 12";
        return false;
    }
    if (m_options.firstBanker < -1 || m_options.firstBanker >= kPlayers) {
        why = "banker " + std::to_string(m_options.firstBanker) + " is not a seat";
        return false;
    }
    MahJongInitParam p = {};
    p.nPlayerCount = kPlayers;
    p.nTileSets = kTileSets;
    p.nStacksPerGrab = kStacksPerGrab;
    p.nGrabPasses = kGrabPasses;
    p.nBankerSkip = kBankerSkip;
    if (!m_obj.InitInstance(&p)) {
        why = "the game object cannot start (is .\\fans.dat in the current folder?)";
        return false;
    }
    if (m_obj.m_nWallLength != kWallTiles) {
        why = "the wall holds " + std::to_string(m_obj.m_nWallLength) + " tiles";
        return false;
    }
    for (int s = 0; s < kPlayers; ++s) {
        Player(s)->m_nWallStacks = kStacksPerSeat;
        Player(s)->m_bHandKnown = 1; // the server knows every hand
    }
    theLog.Printf("tablesrv: seed %u, %zu tiles of the deal fixed", m_options.seed, m_options.deal.size());
    return true;
}

bool TableGame::Serve(ScriptPeer& peer, std::string& why)
{
    m_pPeer = &peer;
    for (;;) {
        WireFrame f;
        switch (peer.NextFrame(m_bSendFailed ? 2000 : 1000, f)) {
        case ScriptPeer::Next::Frame:
            if (!m_bSendFailed)
                OnFrame(f);
            break;
        case ScriptPeer::Next::Timeout:
            if (m_bSendFailed) {
                why = "the client takes no more frames";
                return false;
            }
            break;
        case ScriptPeer::Next::Closed:
            Say("the client closed");
            return true;
        case ScriptPeer::Next::Stopped:
            why = "stopped";
            return false;
        }
        if (m_bStopped) {
            why = "stopped";
            return false;
        }
    }
}

bool TableGame::Send(const Bytes& frame)
{
    if (m_bSendFailed || !m_pPeer)
        return false;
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
    if (m_options.paceMs > 0 && m_pPeer && !m_pPeer->Pause(m_options.paceMs))
        m_bStopped = true;
}

void TableGame::Say(const std::string& line)
{
    theLog.Printf("tablesrv: %s", line.c_str());
    if (m_options.report)
        m_options.report(line);
}

void TableGame::OnFrame(const WireFrame& f)
{
    switch (f.id) {
    case TBL_LOGIN:
        if (m_phase == Phase::Login)
            return OnLogin(f);
        break;
    case TBL_STARTUP:
        if (m_phase == Phase::Setup)
            return OnStartup();
        break;
    case TBL_PLAYER_VOICE:
        if (m_phase != Phase::Login && m_phase != Phase::Setup && !m_bSetUpReported) {
            m_bSetUpReported = true;
            Say("table set up");
        }
        return;
    case TBL_READY:
        if (m_phase == Phase::Waiting || m_phase == Phase::Over) {
            ReadyRequest r;
            if (DecodeReadyRequest(f, &r) && r.seat == m_nOwnSeat)
                return StartHand();
            theLog.Printf("【TableGame::OnFrame】ready request refused (seat or length)");
            return;
        }
        break;
    case TBL_REPLY | TBL_DEAL:
        if (m_phase == Phase::Dealing)
            return BeginPlay(f);
        break;
    case TBL_DISCARD:
        if (m_phase == Phase::Turn)
            return OnOwnDiscard(f);
        break;
    case TBL_WIN:
        if (m_phase == Phase::Turn)
            return OnOwnSelfDrawnClaim(f);
        if (m_phase == Phase::Claim)
            return OnClaimAnswer(f);
        break;
    case TBL_REPLY | TBL_ACTION_REQUEST:
    case TBL_CHOW:
    case TBL_PUNG:
    case TBL_KONG:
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
    m_nOwnSeat = login.seat;
    m_strUser = login.userName;
    m_nBanker = m_options.firstBanker >= 0 ? m_options.firstBanker : m_nOwnSeat;
    m_obj.m_nBanker = m_nBanker;
    std::vector<LoginSeat> seats;
    for (int s = 0; s < kPlayers; ++s) {
        CMahJongPlayer* p = Player(s);
        const std::string user = s == m_nOwnSeat ? m_strUser : "robot" + std::to_string(s);
        const std::string nick = s == m_nOwnSeat ? m_strUser : "电脑" + std::to_string(s);
        std::snprintf(p->m_szUserName, sizeof p->m_szUserName, "%s", user.c_str());
        std::snprintf(p->m_szNickName, sizeof p->m_szNickName, "%s", nick.c_str());
        seats.push_back(LoginSeat { static_cast<uint32_t>(1001 + s), p->m_szUserName, p->m_szNickName });
    }
    Send(EncodeLoginReply(seats, 2));
    m_phase = Phase::Setup;
    Say("logged in " + m_strUser + " at seat " + std::to_string(m_nOwnSeat));
}

uint32_t TableGame::Permission() const
{
    const uint32_t others = 0x0Fu & ~(1u << m_nOwnSeat);
    const uint32_t chow = 1u << PrevSeat(m_nOwnSeat);
    return chow | others << 8 | 0x0Fu << 24; // no kongs
}

void TableGame::OnStartup()
{
    BaseInfo info;
    info.tileSets = kTileSets;
    info.stacksPerGrab = kStacksPerGrab;
    info.grabPasses = kGrabPasses;
    info.bankerSkip = kBankerSkip;
    for (int s = 0; s < kPlayers; ++s)
        info.seats.push_back(TableSeat { Player(s)->m_szUserName, Player(s)->m_szNickName, 0, 0, 0, 0 });
    int order[4];
    for (int s = 0; s < kPlayers; ++s)
        order[s] = Player(s)->m_nOrder;
    m_obj.SetWind(0);
    Send(EncodeBaseInfo(info));
    Send(EncodeGameConfig(0, 0));
    Send(EncodeSeatOrder(order, m_nBanker, Permission()));
    Send(EncodeSetWind(m_obj.m_nPrevailingWind));
    m_phase = Phase::Waiting;
}

template <class Take> void TableGame::DealPattern(Take take)
{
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

void TableGame::LayWall()
{
    // The order the tiles leave the wall: the fixed deal, then the rest shuffled.
    std::vector<int> order = m_options.deal;
    std::vector<int> rest;
    const std::set<int> fixed(order.begin(), order.end());
    for (int code : AllCodes())
        if (!fixed.count(code))
            rest.push_back(code);
    for (size_t i = rest.size(); i > 1; --i)
        std::swap(rest[i - 1], rest[static_cast<size_t>(Random() % i)]);
    order.insert(order.end(), rest.begin(), rest.end());

    // A dry run of the deal and the draws on empty tiles finds the wall place of each of them.
    for (int i = 0; i < kWallTiles; ++i)
        m_obj.m_apWall[i] = m_obj.m_apTile[i];
    m_obj.SetWallBreak(m_nBanker, m_nDice);
    std::vector<int> places;
    auto take = [&](int, int skip) {
        const int pos = m_obj.FindWallPos(1, skip);
        if (pos >= 0 && m_obj.m_apWall[pos] && m_obj.TakeWallTile(1, skip))
            places.push_back(pos);
    };
    DealPattern(take);
    while (places.size() < static_cast<size_t>(kWallTiles)) {
        const size_t before = places.size();
        take(0, 0);
        if (places.size() == before)
            break;
    }

    const int banker = m_obj.m_nBanker;
    m_obj.Reset();
    m_obj.m_nBanker = banker;
    for (int i = 0; i < kWallTiles; ++i)
        m_obj.m_apWall[i] = m_obj.m_apTile[i];
    for (size_t j = 0; j < places.size(); ++j)
        m_obj.m_apTile[places[j]]->SetCode(order[j]);
    m_obj.SetWallBreak(m_nBanker, m_nDice);
}

void TableGame::StartHand()
{
    ++m_nHand;
    if (m_nHand > 1)
        m_nBanker = NextSeat(m_nBanker);
    m_nDice = m_options.dice ? m_options.dice : 2 + static_cast<int>(Random() % 6) + static_cast<int>(Random() % 6);
    m_obj.Reset();
    m_obj.m_nBanker = m_nBanker;
    const int wind = ((m_nHand - 1) / kPlayers) % 4;
    m_obj.SetWind(wind);
    LayWall();

    // Every robot is ready at once; the own seat's reply goes first, since it resets the table.
    for (int k = 0; k < kPlayers; ++k) {
        ReadyReply r;
        r.seat = (m_nOwnSeat + k) % kPlayers;
        r.banker = m_nBanker;
        r.handNumber = m_nHand;
        r.roundWind = wind;
        r.roundIndex = (m_nHand - 1) % kPlayers;
        Send(EncodeReadyReply(r));
    }
    int order[4];
    for (int s = 0; s < kPlayers; ++s)
        order[s] = Player(s)->m_nOrder;
    Send(EncodeSeatOrder(order, m_nBanker, Permission()));
    Send(EncodeSetWind(wind));
    Send(EncodeGameState(1, 0));
    const int stacks[4] = { kStacksPerSeat, kStacksPerSeat, kStacksPerSeat, kStacksPerSeat };
    Send(EncodeShuffle(stacks));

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
    m_nRequestId = 0;
    m_phase = Phase::Dealing;
    Say("hand " + std::to_string(m_nHand) + ": banker " + std::to_string(m_nBanker) + ", dice "
        + std::to_string(m_nDice));
}

void TableGame::BeginPlay(const WireFrame& f)
{
    int seat = -1;
    if (!DecodeSeat(f, &seat) || seat != m_nOwnSeat) {
        theLog.Printf("【TableGame::BeginPlay】deal reply refused (seat %d)", seat);
        return;
    }
    Send(EncodeNotice(NOTICE_DEAL_START, 0));
    Turn(m_nBanker, ASK_TURN | ASK_WIN);
}

void TableGame::Turn(int seat, int flags)
{
    const int id = ++m_nRequestId;
    Send(EncodeActionRequest(seat, id, flags, 0));
    if (seat != m_nOwnSeat)
        return RobotTurn(seat, id, flags);
    m_nPendingId = id;
    m_nPendingFlags = flags;
    m_phase = Phase::Turn;
}

void TableGame::RobotTurn(int seat, int requestId, int flags)
{
    Pace();
    CMahJongPlayer* p = Player(seat);
    if ((flags & ASK_WIN) && p->m_pCurTile) {
        const int code = p->m_pCurTile->m_nCode;
        if (Judge(seat, seat, code, nullptr, nullptr) == 0)
            return EndWithWin(seat, seat, code);
    }
    CMahJongTile* t = ChooseDiscardTile(p->m_apHand, p->m_nHandCount, p->m_pCurTile);
    if (!t || !Discard(seat, requestId, t->m_nCode))
        theLog.Printf("【TableGame::RobotTurn】seat %d has no discard", seat);
}

bool TableGame::Discard(int seat, int requestId, int code)
{
    const Bytes frame = EncodeDiscard(seat, requestId, code, 0);
    if (!m_obj.ApplyDiscard(frame.data(), frame.size()))
        return false;
    Send(frame);
    AfterDiscard(seat);
    return true;
}

void TableGame::AfterDiscard(int seat)
{
    if (seat == m_nOwnSeat)
        return ResolveClaims(seat, Answer::None, MoveRequest());
    // The own seat answers before any robot claims.
    int flags = ASK_WIN;
    if (!m_obj.m_bWallExhausted)
        flags |= ASK_PUNG | (seat == PrevSeat(m_nOwnSeat) ? ASK_CHOW : 0);
    const int id = ++m_nRequestId;
    Send(EncodeActionRequest(m_nOwnSeat, id, flags, 0));
    m_nPendingId = id;
    m_nPendingFlags = flags;
    m_nClaimFrom = seat;
    m_phase = Phase::Claim;
}

void TableGame::DrawFor(int seat)
{
    const int pos = m_obj.m_bWallExhausted ? -1 : m_obj.FindWallPos(1, 0);
    if (pos < 0 || !m_obj.m_apWall[pos])
        return EndDrawn();
    const int code = m_obj.m_apWall[pos]->m_nCode;
    const Bytes frame = EncodeDraw(seat, 0, 1, 0, code);
    if (!m_obj.ApplyDraw(frame.data(), frame.size())) {
        theLog.Printf("【TableGame::DrawFor】seat %d cannot draw", seat);
        return EndDrawn();
    }
    if (seat != m_nOwnSeat)
        Pace();
    Send(seat == m_nOwnSeat ? frame : EncodeDraw(seat, 0, 1, 0, 0));
    Turn(seat, ASK_TURN | ASK_WIN);
}

void TableGame::OnOwnDiscard(const WireFrame& f)
{
    MoveRequest m;
    if (!DecodeDiscardRequest(f, &m) || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnOwnDiscard】discard refused (seat %d, request %d, waiting for %d)", m.seat,
            m.requestId, m_nPendingId);
        return;
    }
    if (!Discard(m_nOwnSeat, m.requestId, m.code)) {
        theLog.Printf("【TableGame::OnOwnDiscard】seat %d holds no 0x%03X, asked again", m.seat, m.code);
        Turn(m_nOwnSeat, m_nPendingFlags);
    }
}

void TableGame::OnOwnSelfDrawnClaim(const WireFrame& f)
{
    WinClaim w;
    if (!DecodeWinClaim(f, &w) || w.seat != m_nOwnSeat || w.requestId != m_nPendingId) {
        theLog.Printf(
            "【TableGame::OnOwnSelfDrawnClaim】claim refused (request %d, waiting for %d)", w.requestId, m_nPendingId);
        return;
    }
    CMahJongPlayer* p = Player(m_nOwnSeat);
    const int code = p->m_pCurTile ? p->m_pCurTile->m_nCode : 0;
    if ((m_nPendingFlags & ASK_WIN) && code && p->m_nReadyState != 3
        && Judge(m_nOwnSeat, m_nOwnSeat, code, nullptr, nullptr) == 0)
        return EndWithWin(m_nOwnSeat, m_nOwnSeat, code);
    RefuseWin(m_nOwnSeat, code);
    Turn(m_nOwnSeat, ASK_TURN);
}

void TableGame::OnClaimAnswer(const WireFrame& f)
{
    MoveRequest m;
    WinClaim w;
    bool ok = false;
    if (f.id == TBL_WIN) {
        ok = DecodeWinClaim(f, &w);
        m.seat = w.seat;
        m.requestId = w.requestId;
    } else if (f.id == TBL_CHOW || f.id == TBL_PUNG) {
        ok = DecodeMeldRequest(f, &m);
    } else {
        ok = DecodePassReply(f, &m); // a kong's answer starts the same way
    }
    if (!ok || m.seat != m_nOwnSeat || m.requestId != m_nPendingId) {
        theLog.Printf("【TableGame::OnClaimAnswer】answer %s refused (request %d, waiting for %d)", Hex(f.id).c_str(),
            m.requestId, m_nPendingId);
        return;
    }
    Answer answer = Answer::None;
    const int code = LastDiscardCode();
    if (f.id == TBL_WIN) {
        if ((m_nPendingFlags & ASK_WIN) && Player(m_nOwnSeat)->m_nReadyState != 3
            && Judge(m_nOwnSeat, m_nClaimFrom, code, nullptr, nullptr) == 0)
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
        theLog.Printf("【TableGame::OnClaimAnswer】kongs are not played here, a pass");
    }
    ResolveClaims(m_nClaimFrom, answer, m);
}

bool TableGame::IsLawfulMeld(uint32_t id, const MoveRequest& m) const
{
    const int claimed = LastDiscardCode();
    if (m_obj.m_bWallExhausted || !claimed || (m.code & 0xFFFF) != claimed)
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
    if (atClaimed != 1)
        return false;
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
    int order[3];
    for (int k = 0, s = discarder; k < 3; ++k)
        order[k] = s = NextSeat(s);

    // A win goes first, then a pung, then the own chow; among equals the seat next in turn.
    for (int s : order) {
        if (s == m_nOwnSeat ? answer == Answer::Win : Judge(s, discarder, code, nullptr, nullptr) == 0) {
            if (s != m_nOwnSeat)
                Pace();
            return EndWithWin(s, discarder, code);
        }
    }
    if (!m_obj.m_bWallExhausted) {
        for (int s : order) {
            if (s == m_nOwnSeat) {
                if (answer == Answer::Pung && ApplyMeld(TBL_PUNG, s, meld.requestId, code, meld.codes))
                    return Turn(s, ASK_TURN);
                continue;
            }
            int codes[3];
            if (RobotPungCodes(s, code, codes)) {
                Pace();
                if (ApplyMeld(TBL_PUNG, s, m_nRequestId, code, codes))
                    return Turn(s, ASK_TURN);
            }
        }
        if (answer == Answer::Chow && ApplyMeld(TBL_CHOW, m_nOwnSeat, meld.requestId, code, meld.codes))
            return Turn(m_nOwnSeat, ASK_TURN);
    }
    DrawFor(NextSeat(discarder));
}

bool TableGame::ApplyMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3])
{
    const Bytes frame = EncodeMeld(id, seat, requestId, claimed, codes);
    CMahJongTile* t
        = id == TBL_PUNG ? m_obj.ApplyPung(frame.data(), frame.size()) : m_obj.ApplyChow(frame.data(), frame.size());
    if (!t) {
        theLog.Printf("【TableGame::ApplyMeld】seat %d's meld on 0x%03X refused, a pass", seat, claimed);
        return false;
    }
    Send(frame);
    return true;
}

bool TableGame::RobotPungCodes(int seat, int claimed, int codes[3])
{
    CMahJongPlayer* p = Player(seat);
    int found[2];
    int n = 0;
    for (int i = 0; i < p->m_nHandCount && n < 2; ++i)
        if (IsSameTileKind(p->m_apHand[i]->m_nCode, claimed))
            found[n++] = p->m_apHand[i]->m_nCode;
    if (n < 2)
        return false;
    codes[0] = found[0];
    codes[1] = claimed;
    codes[2] = found[1];
    return true;
}

int TableGame::LastDiscardCode() const { return m_obj.m_pLastDiscard ? m_obj.m_pLastDiscard->m_nCode & 0xFFFF : 0; }

int TableGame::Judge(int seat, int source, int code, EvalResult* pEval, int* pFlags)
{
    CMahJongPlayer* p = Player(seat);
    HandInfo h;
    std::memset(&h, 0, sizeof h);
    p->GetHandInfo(&h);
    if (source != seat) {
        if (!m_obj.m_pLastDiscard || p->m_nHandCount % 3 != 1)
            return 2;
        m_obj.m_pLastDiscard->GetInfo(&h.tiles[0]);
        h.tileCount++;
    }
    h.winFlags = m_obj.GetWinFlags(seat, source, code);
    h.minFans = m_obj.m_nMinFans;
    h.prevailingWindCode = (m_obj.m_nPrevailingWind + 48) << 4;
    EvalResult local;
    EvalResult* e = pEval ? pEval : &local;
    std::memset(e, 0, sizeof *e);
    const int r = m_obj.m_pJudge->Evaluate(&h, e);
    if (r == 0) {
        // The situation the fan listing reads, which the judge leaves to its caller.
        e->winTileCode = code;
        e->prevailingWindCode = h.prevailingWindCode;
        e->seatWindCode = h.seatWindCode;
        e->winFlags = h.winFlags;
    }
    if (pFlags)
        *pFlags = h.winFlags;
    return r;
}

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
    Judge(winner, source, code, &r.eval, &flags);
    WinReply w;
    w.status = 1;
    w.claimer = winner;
    w.source = source;
    w.tileCode = code;
    w.winFlags = flags;
    w.handCodes = HandCodes(winner, source == winner ? code : 0);
    Send(EncodeWinReply(w));
    if (source != winner)
        Player(winner)->AddToHand(Player(source)->PopLastDiscard());

    const int fans = r.eval.fanTotal;
    for (int s = 0; s < kPlayers; ++s) {
        if (s == winner)
            continue;
        const int pays = source == winner || s == source ? kBaseScore + fans : kBaseScore;
        r.scoreChange[s] = -pays;
        r.scoreChange[winner] += pays;
    }
    r.winner = winner;
    r.discarder = source;
    r.tileCode = code;
    FinishHand(r);
    Say("hand " + std::to_string(m_nHand) + " over: seat " + std::to_string(winner) + " wins with "
        + std::to_string(fans) + " fans");
}

void TableGame::EndDrawn()
{
    HandResult r;
    r.drawn = 1;
    FinishHand(r);
    Say("hand " + std::to_string(m_nHand) + " over: drawn");
}

void TableGame::FinishHand(HandResult& r)
{
    for (int s = 0; s < kPlayers; ++s) {
        m_anTotal[s] += r.scoreChange[s];
        r.total[s] = m_anTotal[s];
        r.hands[s] = HandCodes(s, s == r.winner ? r.tileCode : 0);
    }
    Send(EncodeHandResult(r));
    Send(EncodeNotice(NOTICE_HAND_OVER, 0));
    Send(EncodeGameState(0, 1));
    m_nPendingId = 0;
    m_phase = Phase::Over;
}

} // namespace tavktest
