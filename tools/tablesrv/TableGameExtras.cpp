// What the table sends beyond the hands themselves: the dice, awards, more time, the fan
// calculator, the table's snapshot for a client that comes back (and the seat kept for it), the
// exchange page's answers and its charge, and the item bar's items with their effects.
#include "tools/tablesrv/TableGame.h"

#include "platform/LogFile.h"
#include "rules/MahJongJudge.h"
#include "rules/MahJongPlayer.h"
#include "rules/MahJongTile.h"

#include <algorithm>

namespace tavktest {

namespace {

const int kAwardPoints = 24; // a fan worth this much earns an award
const int kAwardRun = 3; // and so does the third win in a row
const int kStartBeans = 1000;
const int kStartCoins = 50;
const int kExchangeCoins = 10; // the exchange page and the charge: coins for beans
const int kExchangeBeans = 100;
const int kItemAccount = 100; // the item bar's points at the start
const int kItemWindowSeconds = 30;

// The items, their counts for the game, their prices in the bar's points and their pictures:
// a seat's stake doubled, one own tile or two changed for others, the drawn tile drawn again.
enum { ITEM_SWAP = 11001, ITEM_SWAP_TWO = 11002, ITEM_DOUBLE = 11004, ITEM_DRAW_AGAIN = 11005 };
const BarItem kItems[] = { { ITEM_DOUBLE, 2, 10, 0, true, "加倍" }, { ITEM_SWAP, 3, 5, 1, true, "换牌" },
    { ITEM_SWAP_TWO, 2, 8, 2, true, "换两张" }, { ITEM_DRAW_AGAIN, 2, 5, 3, false, "再摸" } };
const int kDrawTries = 2;

// Why an item use is refused (the client names each bit).
const uint32_t kNotNow = 0x2;
const uint32_t kWrongSeat = 0x4;
const uint32_t kNoPoints = 0x8;
const uint32_t kNoneLeft = 0x40;

} // namespace

TableOptions::Extras TableOptions::Extras::All()
{
    Extras e;
    e.bounce = e.awards = e.moreTime = e.refuseWins = e.calculator = e.rejoin = e.exchange = e.items = true;
    return e;
}

void TableGame::InitExtras()
{
    for (int s = 0; s < 4; ++s) {
        m_anBeans[s] = m_options.extras.exchange ? kStartBeans : 0;
        m_anCoins[s] = m_options.extras.exchange ? kStartCoins : 0;
    }
    m_vItems.assign(std::begin(kItems), std::end(kItems));
    m_anAccount[0] = kItemAccount;
    m_anAccount[1] = 0;
}

int TableGame::ConfigOptions() const
{
    // The client asks its judge whether a hand is ready; it offers only wins that reach the
    // minimum unless they are to be refused. With multipliers it holds the dice back until its
    // wall is built and then says so with its multiplier.
    const TableOptions::Extras& x = m_options.extras;
    return OPT_JUDGE_READY | (x.refuseWins ? 0 : OPT_AUTO_WIN) | (m_options.multiplier ? OPT_MULTIPLIER : 0)
        | (x.bounce && m_options.multiplier ? OPT_DEFER_BOUNCE : 0);
}

void TableGame::SendSetupExtras()
{
    if (m_options.extras.items)
        Send(EncodeItemBar(true));
    if (m_options.extras.exchange && !m_strExchangeUrl.empty())
        Send(EncodeExchangeUrl(m_strExchangeUrl));
}

void TableGame::ResetHandExtras()
{
    m_nMoreTimeLeft = kMoreTimeRequests;
    m_nIndicator = 0;
    m_use = ItemUse();
    m_nDrawTries = 0;
    for (int s = 0; s < 4; ++s) {
        m_anDoubled[s] = -1;
        m_anCallIndex[s] = -1;
        for (MeldSource& m : m_aSource[s])
            m = MeldSource();
    }
    if (m_options.extras.bounce)
        ThrowDice();
}

// Four dice: the first two count the wall's break, as the deal's dice say.
void TableGame::ThrowDice()
{
    const int lo = std::max(1, m_nDice - 6), hi = std::min(6, m_nDice - 1);
    m_anDice[0] = lo + static_cast<int>(Random() % static_cast<uint64_t>(hi - lo + 1));
    m_anDice[1] = m_nDice - m_anDice[0];
    m_anDice[2] = 1 + static_cast<int>(Random() % 6);
    m_anDice[3] = 1 + static_cast<int>(Random() % 6);
}

bool TableGame::SendDice()
{
    if (!m_options.extras.bounce || m_bAway)
        return false;
    Send(EncodeBounce(m_nBanker, BOUNCE_HOLD_LAST, { m_anDice[0], m_anDice[1], m_anDice[2], m_anDice[3] }));
    Say("dice " + std::to_string(m_anDice[0]) + " " + std::to_string(m_anDice[1]) + " " + std::to_string(m_anDice[2])
        + " " + std::to_string(m_anDice[3]));
    // A client that holds the dice back answers once it has shown them, with the multiplier it
    // chose (so only after an offer).
    return (ConfigOptions() & OPT_DEFER_BOUNCE) && m_bOffered && OwnPlaysItself();
}

void TableGame::AfterDealStart()
{
    if (m_options.extras.calculator && !m_bCalculatorOffered && OwnPlaysItself()) {
        m_bCalculatorOffered = true;
        Send(EncodeFanHelperItem(true));
    }
    if (m_options.extras.items)
        SendItemStates();
}

void TableGame::NoteMeld(int seat, int claimed, int source)
{
    const int m = Player(seat)->m_nMeldCount - 1;
    if (m >= 0 && m < static_cast<int>(std::size(m_aSource[seat])))
        m_aSource[seat][m] = MeldSource { claimed, source };
}

// ---- Awards and counts ---------------------------------------------------------------------------

void TableGame::NoteHandEnd(int winner, const HandResult& r)
{
    if (winner < 0) {
        m_nRunSeat = -1;
        m_nRun = 0;
    } else {
        m_nRun = winner == m_nRunSeat ? m_nRun + 1 : 1;
        m_nRunSeat = winner;
    }
    for (int s = 0; s < 4; ++s) {
        m_anLastScore[s] = r.scoreChange[s];
        if (winner < 0)
            ++m_anDraws[s];
        else if (s == winner)
            ++m_anWins[s];
        else if (r.discarder == winner || r.discarder == s)
            ++m_anLosses[s];
    }
}

void TableGame::SendAwards(int winner, const EvalResult& eval)
{
    if (!m_options.extras.awards)
        return;
    std::vector<FanRecord> fans;
    m_obj.m_pJudge->GetFanRecords(&eval, &fans);
    const FanRecord* best = nullptr;
    for (const FanRecord& f : fans)
        if (!best || f.points > best->points)
            best = &f;
    // The sparkle over the winner's hand for everyone, the panel for the own seat.
    if (best && best->points >= kAwardPoints) {
        Send(EncodeAward(winner, 0, 0, 0));
        if (winner == m_nOwnSeat)
            Send(EncodeAward(-1, best->points, 0, best->fanId));
        Say("award: seat " + std::to_string(winner) + " for fan " + std::to_string(best->fanId));
    }
    // The award cartoon over the seat, which holds the table, and the panel's line of wins.
    if (m_nRunSeat == winner && m_nRun >= kAwardRun) {
        Send(EncodeAward(winner, m_nRun, 1, m_nRun));
        if (winner == m_nOwnSeat)
            Send(EncodeAward(-1, m_nRun, 3, m_nRun));
        Say("award: seat " + std::to_string(winner) + " for " + std::to_string(m_nRun) + " wins in a row");
    }
}

int TableGame::Stake(int payer, int winner) const
{
    const int stake = std::max(m_anMultiplier[payer], m_anMultiplier[winner]);
    return m_anDoubled[payer] == winner || m_anDoubled[winner] == payer ? 2 * stake : stake;
}

// ---- More time -----------------------------------------------------------------------------------

void TableGame::OnMoreTime(const WireFrame& f)
{
    int seat = -1;
    if (!DecodeSeat(f, &seat) || seat != m_nOwnSeat) {
        theLog.Printf("【TableGame::OnMoreTime】a request for seat %d refused", seat);
        return;
    }
    // Granted while the own countdown runs.
    const bool asked = m_phase == Phase::Turn || m_phase == Phase::Claim || m_phase == Phase::Rob;
    const bool granted
        = m_options.extras.moreTime && Seconds() > 0 && asked && m_nPendingId != 0 && m_nMoreTimeLeft > 0;
    if (granted)
        --m_nMoreTimeLeft;
    Send(EncodeMoreTimeReply(granted, m_nOwnSeat, granted ? kMoreTimeSeconds : 0, m_nMoreTimeLeft));
    Say(granted ? "more time: " + std::to_string(kMoreTimeSeconds) + " seconds, " + std::to_string(m_nMoreTimeLeft)
                + " requests left"
                : std::string("more time refused"));
}

// ---- A client that loses its connection ------------------------------------------------------------

bool TableGame::ClientLost()
{
    // Kept from the first hand on: a table that never dealt, or whose game is over, ends.
    if (!m_options.extras.rejoin || m_bLeft || m_bAlone || m_phase == Phase::Login || m_phase == Phase::Setup
        || m_phase == Phase::GameOver || m_nHand == 0)
        return false;
    m_bClosed = false;
    m_bSendFailed = false;
    m_bAway = true;
    m_bRejoining = false;
    m_use = ItemUse();
    // Choices of no consequence go on at once; a move of the seat waits for it a while.
    if (m_phase == Phase::Choosing || m_phase == Phase::Rolling || m_phase == Phase::Dealing)
        TakeOverOwnSeat();
    m_bHeld = true;
    m_nGraceEndMs = MonotonicMs() + m_options.rejoinGraceMs;
    Say("the client lost its connection: its seat is kept");
    return true;
}

void TableGame::ClientBack()
{
    m_bAway = false;
    m_bRejoining = true;
    m_bClosed = false;
    m_bSendFailed = false;
    Say("a client came back");
}

void TableGame::GraceOver()
{
    if (!m_bHeld || MonotonicMs() < m_nGraceEndMs)
        return;
    m_bHeld = false;
    if (m_nAuto == AUTO_SERVER)
        return;
    m_nAuto = AUTO_SERVER;
    if (!m_bAway)
        Send(EncodeAutoPlayReport(AUTO_SERVER, m_strUser));
    Say("the table plays the seat");
    TakeOverOwnSeat();
}

// The own seat's request again, for a client that came back and took its seat.
void TableGame::RepeatOwnRequest()
{
    if (m_nPendingId && !m_strOwnRequest.empty())
        Send(m_strOwnRequest);
}

bool TableGame::AwaitClient(std::string& why)
{
    const long long until = MonotonicMs() + m_options.connectTimeoutMs;
    while (MonotonicMs() < until) {
        GraceOver();
        if (m_next && !m_bHeld)
            return true;
        if (m_pPeer->AcceptAgain(200)) {
            ClientBack();
            return true;
        }
        if (!m_pPeer->Pause(0)) {
            why = "stopped";
            return false;
        }
    }
    Say("the client did not come back");
    why.clear();
    return false;
}

TableSnapshot TableGame::Snapshot()
{
    TableSnapshot t;
    const bool playing = m_phase == Phase::Turn || m_phase == Phase::Claim || m_phase == Phase::Rob;
    t.phase = playing ? 4 : m_phase == Phase::Dealing ? 1 : 0;
    t.handNumber = t.phase == 0 ? m_nHand : m_nHand - 1;
    const int hand = std::max(m_nHand, 1);
    t.roundWind = ((hand - 1) / kPlayerSeats) % 4;
    t.roundIndex = (hand - 1) % kPlayerSeats;
    t.currentSeat = m_obj.m_nCurSeat >= 0 && m_obj.m_nCurSeat < kPlayerSeats ? m_obj.m_nCurSeat : m_nBanker;
    t.lastDiscard = LastDiscardCode();
    t.kongSeat = m_obj.m_pKongTile ? m_obj.m_nKongSeat : -1;
    t.kongTile = m_obj.m_pKongTile ? m_obj.m_pKongTile->m_nCode & 0xFFFF : 0;
    t.breakSeat = m_nBanker;
    t.dice = m_nDice;
    t.indicator = m_nIndicator;
    t.wild = m_nIndicator ? m_nWild : 0;
    CMahJongPlayer* own = Player(m_nOwnSeat);
    t.handShown = m_nWatchable;
    t.selfDrawOnly = own->m_bSelfDrawOnly;
    t.kongAllowed = own->m_bKongAllowed;
    const int drawn = own->m_nHandCount % 3 == 2 && own->m_pCurTile ? own->m_pCurTile->m_nCode : 0;
    t.ownHand = HandCodes(m_nOwnSeat, drawn);
    if (drawn)
        std::rotate(t.ownHand.rbegin(), t.ownHand.rbegin() + 1, t.ownHand.rend()); // the drawn tile first
    t.bankerRun = 0;
    for (int s = 0; s < kPlayerSeats; ++s) {
        CMahJongPlayer* p = Player(s);
        SnapshotSeat& x = t.seats[s];
        // The own seat is on the table's auto-play until the client takes it back.
        x.stateBits = s == m_nOwnSeat ? PLAYER_STATE_AUTOPLAY : 0;
        x.readyState = p->m_nReadyState;
        x.firstTurn = m_obj.m_abFirstTurn[s];
        x.wallStacks = p->m_nWallStacks;
        x.handCount = p->m_nHandCount;
        for (int m = 0; m < p->m_nMeldCount && m < SNAPSHOT_MELDS; ++m) {
            SnapshotMeld meld;
            meld.type = p->m_anMeldType[m];
            for (int i = 0; i < 4; ++i)
                meld.codes[i] = p->m_apMeld[m][i] ? p->m_apMeld[m][i]->m_nCode & 0xFFFF : 0;
            meld.claimed = m_aSource[s][m].claimed;
            meld.source = m_aSource[s][m].source;
            x.melds.push_back(meld);
        }
        for (int i = 0; i < p->m_nDiscardCount; ++i)
            x.discards.push_back(p->m_apDiscard[i]->m_nCode & 0xFFFF);
        for (int i = 0; i < p->m_nFlowerCount; ++i)
            x.flowers.push_back(p->m_apFlower[i]->m_nCode & 0xFFFF);
        x.lastScore = m_anLastScore[s];
        x.wins = m_anWins[s];
        x.losses = m_anLosses[s];
        x.draws = m_anDraws[s];
        x.callIndex = m_anCallIndex[s];
    }
    return t;
}

// ---- The exchange page and the charge ------------------------------------------------------------

void TableGame::OnExchangeVisit()
{
    if (!m_options.extras.exchange || m_phase == Phase::Login || m_phase == Phase::Setup || m_bAway)
        return;
    const int s = m_nOwnSeat;
    const bool done = m_anCoins[s] >= kExchangeCoins;
    if (done) {
        m_anCoins[s] -= kExchangeCoins;
        m_anBeans[s] += kExchangeBeans;
    }
    Send(EncodeExchangeReply(done ? 1 : 4, m_strUser, m_anBeans[s], m_anCoins[s]));
    Send(EncodeCharge(kExchangeCoins, kExchangeBeans));
    Say(done ? "exchanged: " + std::to_string(m_anBeans[s]) + " beans, " + std::to_string(m_anCoins[s]) + " coins"
             : std::string("no exchange: too few coins"));
}

void TableGame::OnChargeConfirmed()
{
    const int s = m_nOwnSeat;
    if (m_anCoins[s] < kExchangeCoins) {
        Send(EncodeBuyReply(2, m_strUser, m_anBeans[s], 0, m_nPurchases * kExchangeBeans));
        Say("no purchase: too few coins");
        return;
    }
    m_anCoins[s] -= kExchangeCoins;
    m_anBeans[s] += kExchangeBeans;
    ++m_nPurchases;
    Send(EncodeBuyReply(0, m_strUser, m_anBeans[s], kExchangeBeans, m_nPurchases * kExchangeBeans));
    Say("bought " + std::to_string(kExchangeBeans) + " beans: " + std::to_string(m_anBeans[s]));
}

// ---- Items ---------------------------------------------------------------------------------------

void TableGame::OnBarHello(const WireFrame& f)
{
    int version = 0;
    if (!DecodeBarHello(f, &version)) {
        theLog.Printf("【TableGame::OnBarHello】a hello of %u bytes refused", f.len);
        return;
    }
    Send(EncodeBarItems(m_vItems, m_anAccount[0], m_anAccount[1]));
}

void TableGame::SendItemStates()
{
    std::vector<int> on, off;
    for (const BarItem& i : m_vItems)
        (i.count > 0 ? on : off).push_back(i.item);
    if (!on.empty())
        Send(EncodeItemStates(1, on));
    if (!off.empty())
        Send(EncodeItemStates(0, off));
}

bool TableGame::OwnTurnWithDraw() const
{
    const CMahJongPlayer* p = m_obj.m_apPlayer[m_nOwnSeat];
    return m_phase == Phase::Turn && m_nPendingId && (m_nPendingFlags & ASK_TURN) && p->m_nHandCount % 3 == 2
        && p->m_nReadyState == 0;
}

void TableGame::RefuseItem(int item, uint32_t restriction)
{
    ItemUseResult r;
    r.userName = m_strUser;
    r.source = r.target = m_nOwnSeat;
    r.item = item;
    r.result = 1;
    r.restriction = restriction;
    Send(EncodeItemUseResult(r));
    m_use = ItemUse();
    theLog.Printf("tablesrv: item %d refused (0x%X)", item, restriction);
}

void TableGame::OnItemDirectUse(const WireFrame& f)
{
    ItemUse use;
    if (!DecodeItemDirectUse(f, &use) || use.userName != m_strUser) {
        theLog.Printf("【TableGame::OnItemDirectUse】a use of %u bytes refused", f.len);
        return;
    }
    auto it = std::find_if(m_vItems.begin(), m_vItems.end(), [&](const BarItem& i) { return i.item == use.item; });
    const bool playing = m_phase == Phase::Turn || m_phase == Phase::Claim || m_phase == Phase::Rob;
    if (it == m_vItems.end() || !playing || m_bAway)
        return RefuseItem(use.item, kNotNow);
    if (it->count <= 0)
        return RefuseItem(use.item, kNoneLeft);
    if (m_anAccount[0] < it->price)
        return RefuseItem(use.item, kNoPoints);
    // A use that was never finished gives way to this one.
    ItemUseReply reply;
    reply.item = use.item;
    reply.value = use.value;
    reply.userName = m_strUser;
    ItemStep step;
    switch (use.item) {
    case ITEM_DOUBLE:
        step.kind = 1;
        step.count = 1;
        reply.steps.push_back(step);
        reply.prompts.push_back("点一位对手的头像：和他之间的输赢加倍");
        break;
    case ITEM_SWAP:
    case ITEM_SWAP_TWO:
    case ITEM_DRAW_AGAIN:
        if (!OwnTurnWithDraw())
            return RefuseItem(use.item, kNotNow);
        if (use.item == ITEM_DRAW_AGAIN) {
            reply.window = 3;
            reply.seconds = kItemWindowSeconds;
            break;
        }
        step.kind = 3;
        step.count = use.item == ITEM_SWAP ? 1 : 2;
        reply.steps.push_back(step);
        reply.window = use.item == ITEM_SWAP ? 0 : 1;
        reply.seconds = use.item == ITEM_SWAP ? -1 : kItemWindowSeconds;
        reply.prompts.push_back("点一张要换掉的牌");
        break;
    default:
        return RefuseItem(use.item, kNotNow);
    }
    m_use = use;
    m_nDrawTries = 0;
    m_nSwaps = 0;
    Send(EncodeItemUseReply(reply));
}

// The hand tile of this code changes its code with a tile of the wall's back that is no flower:
// the table's way of giving another tile. Each swap of a use takes the next such tile, so that
// none gives back what an earlier one put there.
bool TableGame::SwapWithWall(int code, bool fromFront, int* newCode)
{
    CMahJongPlayer* p = Player(m_nOwnSeat);
    CMahJongTile* held = nullptr;
    for (int i = 0; i < p->m_nHandCount && !held; ++i)
        if ((p->m_apHand[i]->m_nCode & 0xFFFF) == code)
            held = p->m_apHand[i];
    if (!held || m_obj.m_bWallExhausted)
        return false;
    for (int skip = 0, fresh = 0; skip < WallTiles(); ++skip) {
        const int pos = m_obj.FindWallPos(fromFront ? 1 : 0, skip);
        CMahJongTile* wall = pos >= 0 ? m_obj.m_apWall[pos] : nullptr;
        if (!wall)
            return false;
        if (IsFlower(wall->m_nCode) || fresh++ < m_nSwaps)
            continue;
        *newCode = wall->m_nCode & 0xFFFF;
        wall->SetCode(code);
        held->SetCode(*newCode);
        ++m_nSwaps;
        return true;
    }
    return false;
}

void TableGame::OnItemUse(const WireFrame& f)
{
    ItemUse use;
    if (!DecodeItemUseRequest(f, &use) || use.userName != m_strUser) {
        theLog.Printf("【TableGame::OnItemUse】a use of %u bytes refused", f.len);
        return;
    }
    if (!m_use.item || use.item != m_use.item || use.value != m_use.value)
        return RefuseItem(use.item, kNotNow);
    ApplyItem(use);
}

void TableGame::ApplyItem(const ItemUse& use)
{
    auto it = std::find_if(m_vItems.begin(), m_vItems.end(), [&](const BarItem& i) { return i.item == use.item; });
    if (it == m_vItems.end())
        return RefuseItem(use.item, kNotNow);
    ItemUseResult r;
    r.userName = m_strUser;
    r.source = r.target = m_nOwnSeat;
    r.item = use.item;
    r.effects = 1;
    r.effect[0] = it->price;
    const ItemStep* step = use.steps.empty() ? nullptr : &use.steps[0];
    if (use.item == ITEM_DOUBLE) {
        const int target = step && step->kind == 1 && step->count >= 1 ? step->picks[0] : -1;
        if (target < 0 || target >= kPlayerSeats || target == m_nOwnSeat)
            return RefuseItem(use.item, kWrongSeat);
        m_anDoubled[m_nOwnSeat] = target;
        r.target = target;
    } else {
        if (!OwnTurnWithDraw())
            return RefuseItem(use.item, kNotNow);
        std::vector<int> olds, news;
        if (use.item == ITEM_DRAW_AGAIN) {
            CMahJongPlayer* p = Player(m_nOwnSeat);
            if (p->m_pCurTile)
                olds.push_back(p->m_pCurTile->m_nCode & 0xFFFF);
        } else if (step && step->kind == 3) {
            const int wanted = use.item == ITEM_SWAP ? 1 : 2;
            for (int i = 0; i < std::min(step->count, wanted); ++i)
                if (std::find(olds.begin(), olds.end(), step->picks[i]) == olds.end())
                    olds.push_back(step->picks[i]);
        }
        for (int code : olds) {
            int fresh = 0;
            if (!SwapWithWall(code, false, &fresh))
                return RefuseItem(use.item, kNotNow);
            news.push_back(fresh);
        }
        if (olds.empty())
            return RefuseItem(use.item, kNotNow);
        Send(EncodeReplaceTiles(olds, news));
    }
    // A draw again is paid for once, at its first try.
    const bool first = use.item != ITEM_DRAW_AGAIN || m_nDrawTries == 0;
    if (use.item == ITEM_DRAW_AGAIN && ++m_nDrawTries < kDrawTries)
        m_use.currentStep = m_nDrawTries;
    else
        m_use = ItemUse();
    Send(EncodeItemUseResult(r));
    if (first) {
        --it->count;
        m_anAccount[0] -= it->price;
        Send(EncodeBarUsed(it->item, it->count, -it->price, 0));
        if (it->count == 0)
            Send(EncodeItemStates(0, { it->item }));
    }
    Say("item " + std::to_string(use.item) + " used on seat " + std::to_string(r.target));
    // The own turn is asked again with the changed hand (the item windows end the client's prompt).
    if (use.item != ITEM_DOUBLE)
        AskAgain();
}

} // namespace tavktest
