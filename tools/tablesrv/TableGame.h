// The table's referee and robots on the scripted server's thread: the own game object deals and
// takes every move through the rules engine, as the client's object does with the same records.
#pragma once

#include "rules/MahJongObj.h"
#include "rules/MahJongRecords.h"
#include "tools/tablesrv/TableRecords.h"
#include "tools/tablesrv/TableServer.h"

#include <cstdint>
#include <string>
#include <vector>

class CMahJongPlayer;
class CMahJongTile;

namespace tavktest {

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

private:
    enum class Phase { Login, Setup, Waiting, Dealing, Turn, Claim, Over };
    // The own seat's answer to a claim request.
    enum class Answer { None, Win, Pung, Chow };

    void OnFrame(const WireFrame& f);
    void OnLogin(const WireFrame& f);
    void OnStartup();
    void StartHand();
    void LayWall();
    template <class Take> void DealPattern(Take take);
    void BeginPlay(const WireFrame& f);
    void Turn(int seat, int flags);
    void RobotTurn(int seat, int requestId, int flags);
    bool Discard(int seat, int requestId, int code);
    void AfterDiscard(int seat);
    void DrawFor(int seat);
    void OnOwnDiscard(const WireFrame& f);
    void OnOwnSelfDrawnClaim(const WireFrame& f);
    void OnClaimAnswer(const WireFrame& f);
    void ResolveClaims(int discarder, Answer answer, const MoveRequest& meld);
    bool ApplyMeld(uint32_t id, int seat, int requestId, int claimed, const int codes[3]);
    bool IsLawfulMeld(uint32_t id, const MoveRequest& m) const;
    bool RobotPungCodes(int seat, int claimed, int codes[3]);
    // The judge on the seat's hand, with the last discard added when the tile is another seat's.
    int Judge(int seat, int source, int code, EvalResult* pEval, int* pFlags);
    void RefuseWin(int source, int code);
    void EndWithWin(int winner, int source, int code);
    void EndDrawn();
    void FinishHand(HandResult& result);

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

    TableOptions m_options;
    CMahJongObj m_obj;
    ScriptPeer* m_pPeer = nullptr;
    bool m_bSendFailed = false;
    bool m_bStopped = false;
    bool m_bSetUpReported = false;
    uint64_t m_nRandom = 0;
    Phase m_phase = Phase::Login;
    int m_nOwnSeat = 0;
    std::string m_strUser;
    int m_nHand = 0;
    int m_nBanker = 0;
    int m_nDice = 0;
    int m_nRequestId = 0;
    int m_nPendingId = 0;
    int m_nPendingFlags = 0;
    int m_nClaimFrom = -1;
    int m_anTotal[4] = {};
};

} // namespace tavktest
