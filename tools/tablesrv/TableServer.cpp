/*
 * Runs one table game behind a scripted server whose script ignores keep-alives and then hands the
 * whole connection to the game. Start builds the game before the server's thread starts, so the
 * serving step captures a finished game; Finish, Report and Received pass on what the script came
 * to.
 */
#include "tools/tablesrv/TableServer.h"

#include "platform/LogFile.h"
#include "tools/tablesrv/ExchangePage.h"
#include "tools/tablesrv/TableGame.h"
#include "tools/tablesrv/TableRecords.h"

namespace tavktest {

TableServer::TableServer(TableOptions options, uint16_t port)
    : m_options(std::move(options))
    , m_server(port)
{
}

TableServer::~TableServer() = default; // the server's thread is joined before the game goes

uint16_t TableServer::Port() const { return m_server.Port(); }

bool TableServer::Start()
{
    // m_game doubles as the started mark; a failed Init clears it, so Start can be tried again.
    if (m_game)
        return false;
    m_game = std::make_unique<TableGame>(m_options);
    std::string why;
    if (!m_game->Init(why)) {
        theLog.Printf("【TableServer::Start】%s", why.c_str());
        m_game.reset();
        return false;
    }
    TableGame* game = m_game.get();
    if (m_options.extras.exchange) {
        m_page = std::make_unique<ExchangePage>([game] { game->NoteExchangeVisit(); });
        if (m_page->Start())
            game->SetExchangeUrl(m_page->Url());
    }
    // A client that loses its connection may come back to the same port.
    if (m_options.extras.rejoin)
        m_server.KeepListening();
    // Timeout comes first: a step takes the time-out in force when it is added, and the first
    // step's also bounds the wait for the client.
    m_server.Timeout(m_options.connectTimeoutMs)
        .Ignore({ TBL_KEEPALIVE })
        .Serve([game](ScriptPeer& peer, std::string& reason) { return game->Serve(peer, reason); }, "table");
    m_server.Start();
    return true;
}

bool TableServer::Finish(int ms) { return m_game && m_server.Finish(ms); }

std::string TableServer::Report() const { return m_server.Report(); }

std::vector<WireFrame> TableServer::Received() const { return m_server.Received(); }

} // namespace tavktest
