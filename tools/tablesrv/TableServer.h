// The local table server: a demo and test peer on 127.0.0.1 that logs one client in, seats it
// with three robots, deals and referees hands through the rules engine and plays the robots.
// Not part of the client; it links the rules and the scripted server only.
#pragma once

#include "tools/testserver/ScriptedServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavktest {

struct TableOptions {
    uint32_t seed = 1; // the wall order and the dice of every hand
    // Tile codes in the order the tiles leave the wall's front (the deal in the deal's order, then
    // the draws); every hand starts with them and the seed orders the rest. Each code at most once.
    std::vector<int> deal;
    // Tile codes in the order the tiles leave the wall's back: the wild tile's indicator first
    // (when the wild tile is played), then the replacement draws after flowers and kongs.
    std::vector<int> back;
    int dice = 0; // 2 to 12; 0: from the seed
    int firstBanker = -1; // -1: the client's seat
    int paceMs = 0; // pause before each robot move
    int connectTimeoutMs = 60000; // the server ends when no client comes in this time

    // How the robots play: Simple for fixed walls whose moves a test foresees (discard the most
    // isolated tile, pung any pair, kong any four, win when the judge allows, declare flowers);
    // Sensible weighs every discard and claim, chows and declares ready as well.
    enum class Robots { Simple, Sensible };
    Robots robots = Robots::Simple;

    // The game.
    bool flowers = false; // the four flowers and the four seasons, replaced from the wall's back
    bool wild = false; // a tile from the back indicates the wild tile: the next kind in its order
    int countdownSeconds = 0; // every request comes with this countdown (0: none)
    bool multiplier = false; // before each deal every seat chooses a multiplier of its stake
    int multiplierSeconds = 8;
    int minFans = 0; // a win needs this many fans, flowers not counted
    int hands = 0; // the game ends after this many hands (0: it goes on)
    // Every preset option at once and sensible robots, as the run script plays.
    static TableOptions Full();

    // What a game server sends beyond the hands themselves, each on its own.
    struct Extras {
        bool bounce = false; // the banker's four dice at every deal
        bool awards = false; // for a fan of 24 points or more, and for a third win in a row
        bool moreTime = false; // two requests a hand for 10 more seconds of the countdown
        bool refuseWins = false; // the client offers wins below the minimum, which are refused
        bool calculator = false; // the fan calculator offered at the first deal
        bool rejoin = false; // a client that loses its connection may come back to its seat
        bool exchange = false; // an exchange page on loopback, and a charge offer
        bool items = false; // the item bar's items
        static Extras All();
    };
    Extras extras;
    // How long the table waits for a client that lost its connection before it plays its seat.
    int rejoinGraceMs = 30000;

    // Sees every frame before it goes and returns what goes instead (faults for tests).
    std::function<std::vector<Bytes>(const Bytes&)> outgoing;
    // Progress lines for a person ("table set up", "hand 1 over").
    std::function<void(const std::string&)> report;
};

// What the robots made of a number of hands played alone (the own seat a robot as well).
struct RobotFigures {
    int hands = 0;
    int won = 0;
    int drawn = 0;
    int selfDrawn = 0;
    int robbed = 0;
    int kongs = 0;
    int flowers = 0;
    int calls = 0;
    int chows = 0;
    int pungs = 0;
};
// Plays hands with four robots and no client, each hand on a wall from its own seed
// (options.seed + hand); false with the reason when the table cannot be built.
bool PlayRobotHands(const TableOptions& options, int hands, RobotFigures* out, std::string& why);

class TableGame;
class ExchangePage;

class TableServer {
public:
    explicit TableServer(TableOptions options = TableOptions(), uint16_t port = 0);
    ~TableServer();
    TableServer(const TableServer&) = delete;
    TableServer& operator=(const TableServer&) = delete;

    uint16_t Port() const; // 0 when the port could not be bound
    // Builds the table (the judge reads ".\fans.dat" in the current folder) and starts serving;
    // false with a log line when the table cannot be built.
    bool Start();
    // Waits up to ms for the end. True when a client was served and closed.
    bool Finish(int ms);
    std::string Report() const;
    std::vector<WireFrame> Received() const;

private:
    TableOptions m_options;
    std::unique_ptr<TableGame> m_game;
    ScriptedServer m_server;
    std::unique_ptr<ExchangePage> m_page; // stopped before the server and the game go
};

} // namespace tavktest
