// The table's referee and robots on the scripted server's thread: the own game object deals and
// takes every move through the rules engine, as the client's object does with the same records.
// Each move schedules the table's next step; the steps run until the table waits for the client,
// so a hand of robots alone is a loop, not a recursion.
#pragma once

#include "rules/MahJongObj.h"
#include "rules/MahJongRecords.h"
#include "tools/tablesrv/TableExtraRecords.h"
#include "tools/tablesrv/TableRecords.h"
#include "tools/tablesrv/TableRobot.h"
#include "tools/tablesrv/TableServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMahJongPlayer;
class CMahJongTile;

namespace tavktest {

long long MonotonicMs(); // the table's own clock, for its waits
bool IsFlower(int code); // a flower or a season

class TableGame {
public:
    explicit TableGame(const TableOptions& options);
    ~TableGame();
    TableGame(const TableGame&) = delete;
    TableGame& operator=(const TableGame&) = delete;

    // The game object and its judge; false with the reason.
    bool Init(std::string& why);
    // Serves one client until it closes (true) or the server stops (false).
    bool Serve(ScriptPeer& peer, std::string& why);
    // Plays hands with the own seat a robot too and nothing sent; the figures of those hands.
    void PlayAlone(int hands, RobotFigures* figures);
    // The exchange page's address, set before serving; its visits, counted from any thread.
    void SetExchangeUrl(const std::string& url) { m_strExchangeUrl = url; }
    void NoteExchangeVisit() { ++m_nExchangeVisits; }

private:
    enum class Phase { Login, Setup, Waiting, Choosing, Rolling, Dealing, Turn, Claim, Rob, Over, GameOver };
    // The own seat's answer to a claim request.
    enum class Answer { None, Win, Pung, Chow, Kong };
    // Who plays the own seat: the client, the client's own auto-play, or the server.
    enum { AUTO_OFF = 0, AUTO_CLIENT = 1, AUTO_SERVER = 2 };
    static constexpr int kMoreTimeRequests = 2; // a hand
    static constexpr int kMoreTimeSeconds = 10;
    static constexpr int kPlayerSeats = 4;
    static constexpr int kRollGraceMs = 20000; // for the client's word after the dice

    void Then(std::function<void()> step);
    void RunSteps();
    void OnFrame(const WireFrame& f);
    void OnLogin(const WireFrame& f);
    void OnStartup();
    void OnReady(const WireFrame& f);
    void OnAutoPlay(const WireFrame& f);
    void OnMultiplierChoice(const WireFrame& f);
    void ReportAutoPlay(int kind);
    bool OwnPlaysItself() const { return m_nAuto != AUTO_SERVER && !m_bAlone; }
    bool IsRobot(int seat) const { return seat != m_nOwnSeat || !OwnPlaysItself(); }
    int Seconds() const { return m_options.countdownSeconds; }
    bool Sensible() const { return m_options.robots == TableOptions::Robots::Sensible; }

    // A hand.
    void StartHand();
    void OfferMultiplier();
    void EndMultiplier();
    void Deal();
    void DealTiles();
    void LayWall();
    template <class Take> void DealPattern(Take take);
    void BeginPlay(const WireFrame& f);
    void ShowWildTile();

    // Turns and moves.
    void Turn(int seat);
    int TurnFlags(int seat);
    void RobotTurn(int seat, int requestId);
    void DeclareFlower(int seat, int requestId, int code);
    bool Discard(int seat, int requestId, int code);
    void DeclareReady(int seat, int requestId, int code, int selfDrawOnly, int kongAllowed);
    void AfterDiscard(int seat);
    void DrawFor(int seat, bool fromBack);
    bool MakeKong(int seat, int requestId, int code, int kind, const int codes[4]);
    void AfterKong(int seat, int kind);
    void OfferRob(int seat);
    void ResolveRob(int kongSeat, bool ownWins);
    void OnOwnTurnFrame(const WireFrame& f);
    void OnOwnDiscard(const WireFrame& f);
    void OnOwnFlower(const WireFrame& f);
    void OnOwnCall(const WireFrame& f);
    void OnOwnKong(const WireFrame& f);
    void OnOwnSelfDrawnClaim(const WireFrame& f);
    void OnClaimAnswer(const WireFrame& f);
    void OnRobAnswer(const WireFrame& f);
    void AskAgain();
    void ResolveClaims(int discarder, Answer answer, const MoveRequest& meld);
    Answer RobotClaimAnswer(int discarder, MoveRequest* meld);
    bool ApplyMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3]);
    bool IsLawfulMeld(uint32_t id, const MoveRequest& m) const;
    bool IsLawfulKong(int seat, int code, int kind, const int codes[4]) const;

    // The end of a hand.
    bool CanWin(int seat, int source, int code);
    void RefuseWin(int source, int code);
    void EndWithWin(int winner, int source, int code);
    void EndDrawn();
    void FinishHand(HandResult& result);

    // The extras (TableGameExtras.cpp).
    void InitExtras();
    int ConfigOptions() const;
    void SendSetupExtras();
    void ResetHandExtras();
    void ThrowDice();
    bool SendDice();
    void AfterDealStart();
    void NoteMeld(int seat, int claimed, int source);
    void SendAwards(int winner, const EvalResult& eval);
    void NoteHandEnd(int winner, const HandResult& result);
    int Stake(int payer, int winner) const;
    void OnMoreTime(const WireFrame& f);
    void TakeOverOwnSeat();
    bool ClientLost();
    void ClientBack();
    void GraceOver();
    void RepeatOwnRequest();
    bool AwaitClient(std::string& why);
    TableSnapshot Snapshot();
    void OnExchangeVisit();
    void OnChargeConfirmed();
    void OnBarHello(const WireFrame& f);
    void OnItemDirectUse(const WireFrame& f);
    void OnItemUse(const WireFrame& f);
    void RefuseItem(int item, uint32_t restriction);
    void ApplyItem(const ItemUse& use);
    bool SwapWithWall(int code, bool fromFront, int* newCode);
    void SendItemStates();
    bool OwnTurnWithDraw() const;

    bool Send(const Bytes& frame);
    void Pace();
    void Say(const std::string& line);
    CMahJongPlayer* Player(int seat) { return m_obj.m_apPlayer[seat]; }
    int NextSeat(int seat) { return m_obj.GetNextSeat(seat); }
    int PrevSeat(int seat) const { return (seat + 1) % 4; }
    std::vector<int> HandCodes(int seat, int last = 0);
    int LastDiscardCode() const;
    uint32_t Permission() const;
    uint64_t Random();
    std::vector<int> AllCodes() const;
    bool IsTableCode(int code) const;
    int WallTiles() const;

    TableOptions m_options;
    CMahJongObj m_obj;
    TableRobot m_robot;
    ScriptPeer* m_pPeer = nullptr;
    std::function<void()> m_next;
    bool m_bAlone = false;
    bool m_bSendFailed = false;
    bool m_bStopped = false;
    bool m_bClosed = false; // the client ended the stream while the table played on
    bool m_bSetUpReported = false;
    uint64_t m_nRandom = 0;
    Phase m_phase = Phase::Login;
    int m_nOwnSeat = 0;
    std::string m_strUser;
    int m_nAuto = AUTO_OFF;
    int m_nHand = 0;
    int m_nBanker = 0;
    int m_nDice = 0;
    int m_nWild = 0; // the wild kind of this hand, 0 for none
    int m_nRequestId = 0;
    int m_nPendingId = 0;
    int m_nPendingFlags = 0;
    int m_nClaimFrom = -1;
    int m_nKongSeat = -1;
    int m_anTotal[4] = {};
    int m_anOwnKong[4] = {}; // the fourth code of the own kong on a discard
    int m_anChoice[4] = {};
    int m_anMultiplier[4] = { 1, 1, 1, 1 };
    long long m_nChoiceDeadlineMs = 0; // on the monotonic clock
    RobotFigures* m_pFigures = nullptr;
    bool m_bLeft = false; // the client said it leaves: its close ends the table

    // The extras' state.
    int m_anDice[4] = {};
    bool m_bOffered = false; // the own seat was offered a multiplier in this game
    long long m_nRollDeadlineMs = 0;
    int m_nMoreTimeLeft = 0;
    bool m_bCalculatorOffered = false;
    int m_nRunSeat = -1; // the seat that won the last hands in a row, and how many
    int m_nRun = 0;
    int m_anLastScore[4] = {};
    int m_anWins[4] = {};
    int m_anLosses[4] = {};
    int m_anDraws[4] = {};
    int m_nIndicator = 0;
    int m_nWatchable = 0;
    int m_anCallIndex[4] = { -1, -1, -1, -1 };
    struct MeldSource {
        int claimed = 0;
        int source = 0;
    };
    MeldSource m_aSource[4][8];
    bool m_bAway = false; // the client's connection is gone; the table keeps its seat
    bool m_bRejoining = false; // a client came back and is not set up yet
    bool m_bHeld = false; // the own seat's moves wait for the client until the grace ends
    long long m_nGraceEndMs = 0;
    Bytes m_strOwnRequest; // the last request to the own seat, for a client that came back
    std::string m_strExchangeUrl;
    std::atomic<int> m_nExchangeVisits { 0 };
    int m_nExchangesSeen = 0;
    int m_anBeans[4] = {};
    int m_anCoins[4] = {};
    int m_nPurchases = 0;
    std::vector<BarItem> m_vItems;
    int m_anAccount[2] = {};
    ItemUse m_use; // the use in progress (item 0: none)
    int m_nDrawTries = 0;
    int m_nSwaps = 0; // the wall's tiles the use in progress has given
    int m_anDoubled[4] = { -1, -1, -1, -1 }; // the seat each seat doubled its stake with this hand
};

} // namespace tavktest
