// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/web_server.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/network/web_requests.h"

namespace starwake::host {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

// A caller must have sent his whole request within this, and a browser's
// idle connection between requests is closed after it: a page asks for its
// files at once.
constexpr auto REQUEST_TIME_LIMIT = std::chrono::seconds(5);
// An answer must have gone out within this (the .wasm over a slow link).
constexpr auto ANSWER_TIME_LIMIT = std::chrono::seconds(60);
constexpr std::size_t RELAY_CHUNK = 16384;
// Connections at once at most, so that a flood of them cannot take the
// descriptors the game's own connections need; of them, one caller address
// may hold a share only, so that one machine cannot keep the others out (a
// page loads over about six at once, and a few tabs may be open).
constexpr int CONNECTIONS_MAX = 64;
constexpr int CONNECTIONS_PER_ADDRESS = 16;
// Kit bridges at once, and from one address: a pilot needs two at most (the
// lobby's and his play port's), the lobby takes sixteen callers.
constexpr int BRIDGES_MAX = 32;
constexpr int BRIDGES_PER_ADDRESS = 4;
// A play port asked for before the lobby has heard the pilot out (his ship
// model may still be on its way) is waited for this long, looked at this
// often.
constexpr auto GRANT_WAIT = std::chrono::seconds(2);
constexpr auto GRANT_LOOK = std::chrono::milliseconds(50);
// What was turned away is told at most this often.
constexpr auto REFUSAL_REPORT_PERIOD = std::chrono::seconds(10);
// The loopback addresses given to lobby connections that are remembered
// (the lobby names its pilots by them).
constexpr std::size_t LOBBY_ADDRESSES_KEPT = 4096;

class KitBridge;

// What was turned away since the last report.
struct Refusals {
    unsigned overLimits = 0;
    unsigned tooSlow = 0;
    unsigned foreignPages = 0;
    unsigned closedPorts = 0;
    [[nodiscard]] unsigned total() const {
        return overLimits + tooSlow + foreignPages + closedPorts;
    }
};

// A play port given to a browser pilot: the loopback address his lobby
// connection came from, and the address of his browser.
struct Grant {
    std::string loopback;
    std::string caller;
};

struct Shares {
    int connections = 0;
    int bridges = 0;
};

struct Server {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    WebSite site;
    int portBase = 300;
    std::vector<std::string> allowedOrigins;
    int connections = 0;                   // HTTP sessions and kit bridges alive
    int bridges = 0;                       // kit bridges alive, or being made
    std::map<std::string, Shares> shares;  // by caller address
    std::vector<std::weak_ptr<KitBridge>> bridgeList;
    // The loopback addresses handed to lobby connections: by address, the
    // caller's address; oldest first.
    std::map<std::string, std::string> lobbyAddresses;
    std::deque<std::string> lobbyAddressOrder;
    uint32_t nextLoopback = 0;
    std::map<int, Grant> grants;  // by game port
    Refusals refusals;
    asio::steady_timer reportTimer{io};
    bool reportDue = false;
};

// The one server of the program, for the wait at its exit and the lobby's
// news.
Server* theServer = nullptr;

void reportRefusals(Server& server) {
    const Refusals r = server.refusals;
    server.refusals = {};
    server.reportDue = false;
    if (r.total() == 0) return;
    std::string parts;
    const auto part = [&](unsigned n, const char* what) {
        if (n == 0) return;
        parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    part(r.overLimits, "over the connection limits");
    part(r.tooSlow, "too slow to ask");
    part(r.foreignPages, "from other sites' pages");
    part(r.closedPorts, "for game ports not open to them");
    std::fprintf(stderr, "starwake: the web server turned away %u callers in %d seconds (%s)\n",
                 r.total(), static_cast<int>(REFUSAL_REPORT_PERIOD.count()), parts.c_str());
}

// Counts one refusal; the count is told once the period is over.
void refused(Server& server, unsigned Refusals::*kind) {
    ++(server.refusals.*kind);
    if (server.reportDue) return;
    server.reportDue = true;
    server.reportTimer.expires_after(REFUSAL_REPORT_PERIOD);
    server.reportTimer.async_wait([&server](error_code) { reportRefusals(server); });
}

// A caller's address as text: an IPv4 caller met over IPv6 as the IPv4
// address it is.
std::string callerOf(const tcp::socket& socket) {
    error_code ec;
    const tcp::endpoint end = socket.remote_endpoint(ec);
    if (ec) return "?";
    asio::ip::address address = end.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

// The next loopback address for a lobby connection: 127.a.b.c with a, b and
// c from 1 to 254, never the machine's own 127.0.0.1.
std::string nextLoopbackAddress(Server& server) {
    const uint32_t n = server.nextLoopback;
    server.nextLoopback = (n + 1) % (254u * 254u * 254u);
    return "127." + std::to_string(1 + n / (254u * 254u)) + "." +
           std::to_string(1 + n / 254u % 254u) + "." + std::to_string(1 + n % 254u);
}

void rememberLobbyAddress(Server& server, const std::string& loopback, const std::string& caller) {
    if (server.lobbyAddresses.emplace(loopback, caller).second) {
        server.lobbyAddressOrder.push_back(loopback);
    }
    while (server.lobbyAddressOrder.size() > LOBBY_ADDRESSES_KEPT) {
        server.lobbyAddresses.erase(server.lobbyAddressOrder.front());
        server.lobbyAddressOrder.pop_front();
    }
}

// One share of the server held while it lives: a connection, or a kit
// bridge, of one caller address.
class Share {
public:
    Share(Server& server, std::string caller, bool bridge)
        : server_(&server), caller_(std::move(caller)), bridge_(bridge) {
        Shares& mine = server_->shares[caller_];
        if (bridge_) {
            ++server_->bridges;
            ++mine.bridges;
        } else {
            ++server_->connections;
            ++mine.connections;
        }
    }
    ~Share() {
        if (server_ == nullptr) return;
        const auto it = server_->shares.find(caller_);
        if (bridge_) {
            --server_->bridges;
            --it->second.bridges;
        } else {
            --server_->connections;
            --it->second.connections;
        }
        if (it->second.connections == 0 && it->second.bridges == 0) server_->shares.erase(it);
    }
    Share(Share&& other) noexcept
        : server_(std::exchange(other.server_, nullptr)),
          caller_(std::move(other.caller_)),
          bridge_(other.bridge_) {}
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    Share& operator=(Share&&) = delete;

    // Whether one more of this kind may come from this address.
    static bool room(const Server& server, const std::string& caller, bool bridge) {
        const auto it = server.shares.find(caller);
        const Shares mine = it == server.shares.end() ? Shares{} : it->second;
        return bridge ? server.bridges < BRIDGES_MAX && mine.bridges < BRIDGES_PER_ADDRESS
                      : server.connections < CONNECTIONS_MAX &&
                            mine.connections < CONNECTIONS_PER_ADDRESS;
    }

private:
    Server* server_;
    std::string caller_;
    bool bridge_;
};

// One browser pilot's TCP connection: the WebSocket on one side, the game's
// port on the other, every byte passed on as it comes. When either side
// ends, both do: the game sees the pilot go as when a machine's connection
// breaks.
class KitBridge : public std::enable_shared_from_this<KitBridge> {
public:
    KitBridge(Share connection, Share bridge, websocket::stream<beast::tcp_stream> ws,
              tcp::socket game)
        : connection_(std::move(connection)),
          bridge_(std::move(bridge)),
          ws_(std::move(ws)),
          game_(std::move(game)) {}

    void start(Server& server) {
        server.bridgeList.push_back(weak_from_this());
        ws_.binary(true);
        readBrowser();
        readGame();
    }

    // Whether everything the game wrote has gone on to the browser.
    bool passedOn() {
        error_code ec;
        return ended_ || (!writing_ && game_.available(ec) == 0);
    }

private:
    void readBrowser() {
        ws_.async_read(fromBrowser_, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->end();
            asio::async_write(self->game_, self->fromBrowser_.data(),
                              [self](error_code ec2, std::size_t) {
                                  self->fromBrowser_.clear();
                                  if (ec2) return self->end();
                                  self->readBrowser();
                              });
        });
    }

    void readGame() {
        game_.async_read_some(asio::buffer(fromGame_),
                              [self = shared_from_this()](error_code ec, std::size_t n) {
                                  if (ec) return self->end();
                                  self->writing_ = true;
                                  self->ws_.async_write(asio::buffer(self->fromGame_.data(), n),
                                                        [self](error_code ec2, std::size_t) {
                                                            self->writing_ = false;
                                                            if (ec2) return self->end();
                                                            self->readGame();
                                                        });
                              });
    }

    void end() {
        if (ended_) return;
        ended_ = true;
        error_code ignored;
        game_.shutdown(tcp::socket::shutdown_both, ignored);
        game_.close(ignored);
        if (writing_ || !ws_.is_open()) {
            // A write still under way: no closing handshake beside it.
            beast::get_lowest_layer(ws_).socket().close(ignored);
        } else {
            ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {
                error_code ignore;
                beast::get_lowest_layer(self->ws_).socket().close(ignore);
            });
        }
    }

    Share connection_;
    Share bridge_;
    websocket::stream<beast::tcp_stream> ws_;
    tcp::socket game_;
    beast::flat_buffer fromBrowser_;
    std::array<uint8_t, RELAY_CHUNK> fromGame_{};
    bool ended_ = false;
    bool writing_ = false;
};

// One browser's HTTP connection: requests answered one after another until
// one becomes a kit connection or the browser is done.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server& server, tcp::socket socket, std::string caller)
        : server_(server),
          caller_(std::move(caller)),
          share_(server, caller_, false),
          stream_(std::move(socket)),
          game_(server.io),
          grantTimer_(server.io) {}

    void start() { readRequest(); }

private:
    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(WEB_HEADER_MAX));
        parser_->body_limit(WEB_BODY_MAX);
        stream_.expires_after(REQUEST_TIME_LIMIT);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, std::size_t) {
                             self->onRequest(ec);
                         });
    }

    void onRequest(error_code ec) {
        if (ec == beast::error::timeout) {
            // A caller who began a request and did not finish it is turned
            // away; an idle browser connection only closes.
            if (parser_->got_some() || buffer_.size() > 0) refused(server_, &Refusals::tooSlow);
            return close();
        }
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset) {
            return close();
        }
        if (ec) {
            // Not HTTP, or more than a browser sends: told so, then closed.
            send(errorResponse(ec == http::error::header_limit || ec == http::error::body_limit
                                   ? http::status::payload_too_large
                                   : http::status::bad_request,
                               11, "the request could not be read"),
                 false);
            return;
        }
        request_ = parser_->release();
        const WebRoute route = routeTarget(server_.site, targetOf(request_));
        if (route.target == WebTarget::KIT && websocket::is_upgrade(request_) &&
            request_.method() == http::verb::get) {
            return joinGame(route.gamePort);
        }
        WebResponse response = answerRequest(server_.site, request_);
        const bool keep = response.keep_alive();
        send(std::move(response), keep);
    }

    void send(WebResponse response, bool keepAlive) {
        auto held = std::make_shared<WebResponse>(std::move(response));
        held->keep_alive(keepAlive);
        stream_.expires_after(ANSWER_TIME_LIMIT);
        http::async_write(stream_, *held,
                          [self = shared_from_this(), held, keepAlive](error_code ec, std::size_t) {
                              if (ec || !keepAlive) return self->close();
                              self->readRequest();
                          });
    }

    void refuse(http::status status, const char* why) {
        send(errorResponse(status, request_.version(), why), false);
    }

    // A WebSocket for the game: from a page of this server (or one the host
    // lets in), within the bridges' limits, to the lobby's port or to a
    // play port of this caller's.
    void joinGame(int gamePort) {
        if (!originAllowed(request_, server_.allowedOrigins)) {
            refused(server_, &Refusals::foreignPages);
            return refuse(http::status::forbidden, "a page of another site may not join the game");
        }
        if (!Share::room(server_, caller_, true)) {
            refused(server_, &Refusals::overLimits);
            return refuse(http::status::service_unavailable, "too many game connections");
        }
        bridgeShare_.emplace(server_, caller_, true);
        if (gamePort == WEB_FIRST_GAME_PORT) {
            const std::string loopback = nextLoopbackAddress(server_);
            rememberLobbyAddress(server_, loopback, caller_);
            return joinGamePort(gamePort, loopback);
        }
        grantWaitEnds_ = Clock::now() + GRANT_WAIT;
        awaitPlayPort(gamePort);
    }

    // A play port goes to the browser pilot the lobby gave its number to,
    // from the loopback address his lobby connection had.
    void awaitPlayPort(int gamePort) {
        const auto grant = server_.grants.find(gamePort);
        if (grant != server_.grants.end() && grant->second.caller == caller_) {
            return joinGamePort(gamePort, grant->second.loopback);
        }
        if (Clock::now() >= grantWaitEnds_) {
            refused(server_, &Refusals::closedPorts);
            return refuse(http::status::forbidden, "that game port is not open to this browser");
        }
        grantTimer_.expires_after(GRANT_LOOK);
        grantTimer_.async_wait([self = shared_from_this(), gamePort](error_code ec) {
            if (ec) return self->close();
            self->awaitPlayPort(gamePort);
        });
    }

    // The WebSocket is accepted only once the game's port has taken the
    // connection: a game that is not listening refuses the browser as it
    // would refuse a native client.
    void joinGamePort(int gamePort, const std::string& loopback) {
        const int port = kitTcpPort(gamePort, server_.portBase);
        if (port < 0) return refuse(http::status::not_found, "no such game port");
        error_code ec;
        game_.open(tcp::v4(), ec);
        if (!ec) {
            // From the pilot's own loopback address; where the machine has
            // no such address, from its usual one.
            error_code bound;
            game_.bind(tcp::endpoint(asio::ip::make_address_v4(loopback, bound), 0), bound);
            if (bound) {
                game_.close(ec);
                game_.open(tcp::v4(), ec);
            }
        }
        const tcp::endpoint gameEnd(asio::ip::address_v4::loopback(),
                                    static_cast<unsigned short>(port));
        game_.async_connect(gameEnd, [self = shared_from_this()](error_code ec2) {
            if (ec2) {
                return self->refuse(http::status::bad_gateway,
                                    "the game does not take connections on that port now");
            }
            error_code ignored;
            self->game_.set_option(tcp::no_delay(true), ignored);
            self->acceptWebSocket();
        });
    }

    void acceptWebSocket() {
        stream_.expires_never();
        auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream_));
        ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws->read_message_max(WEB_MESSAGE_MAX);
        ws->async_accept(request_, [self = shared_from_this(), ws](error_code ec) {
            if (ec) {
                error_code ignored;
                self->game_.close(ignored);
                return;
            }
            std::make_shared<KitBridge>(std::move(self->share_), std::move(*self->bridgeShare_),
                                        std::move(*ws), std::move(self->game_))
                ->start(self->server_);
        });
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
        game_.close(ignored);
    }

    Server& server_;
    std::string caller_;
    Share share_;
    std::optional<Share> bridgeShare_;
    beast::tcp_stream stream_;
    tcp::socket game_;
    asio::steady_timer grantTimer_;
    Clock::time_point grantWaitEnds_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    WebRequest request_;
};

void acceptBrowsers(Server& server) {
    server.acceptor.async_accept([&server](error_code ec, tcp::socket socket) {
        if (ec) {
            // Out of descriptors or the like: again shortly, without spinning.
            auto timer =
                std::make_shared<asio::steady_timer>(server.io, std::chrono::milliseconds(100));
            timer->async_wait([&server, timer](error_code) { acceptBrowsers(server); });
            return;
        }
        std::string caller = callerOf(socket);
        if (Share::room(server, caller, false)) {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(server, std::move(socket), std::move(caller))->start();
        } else {
            // Beyond the limits a connection is closed at once (by its
            // socket's end here).
            refused(server, &Refusals::overLimits);
        }
        acceptBrowsers(server);
    });
}

// Whether every bridge has passed on all the game wrote (on the server's
// thread).
bool allPassedOn(Server& server) {
    bool all = true;
    auto& bridges = server.bridgeList;
    for (auto it = bridges.begin(); it != bridges.end();) {
        if (auto bridge = it->lock()) {
            all = all && bridge->passedOn();
            ++it;
        } else {
            it = bridges.erase(it);
        }
    }
    return all;
}

// At the program's exit the game's last words (the final scoreboard) may
// still be on their way through a bridge, whose thread ends with the
// program: wait, a second at most, until two looks in a row find nothing
// left to pass on.
void passOnBeforeExit() {
    if (theServer == nullptr) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int quietLooks = 0;
    while (quietLooks < 2 && std::chrono::steady_clock::now() < until) {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> passed = answer->get_future();
        asio::post(theServer->io, [answer] { answer->set_value(allPassedOn(*theServer)); });
        if (passed.wait_until(until) != std::future_status::ready) break;
        quietLooks = passed.get() ? quietLooks + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The address given, or every interface, IPv6 and IPv4 alike where the
// machine has IPv6: the friends the page is for are on other machines.
bool listenOn(Server& server, const std::string& where, int port, std::string* error) {
    error_code ec;
    std::vector<asio::ip::address> addresses;
    if (where.empty()) {
        addresses = {asio::ip::address_v6::any(), asio::ip::address_v4::any()};
    } else {
        addresses = {asio::ip::make_address(where, ec)};
        if (ec) {
            *error = "cannot serve the web build on " + where + ": not an address of this machine";
            return false;
        }
    }
    for (const auto& address : addresses) {
        ec = {};
        server.acceptor.close(ec);
        const tcp::endpoint end(address, static_cast<unsigned short>(port));
        server.acceptor.open(end.protocol(), ec);
        if (ec) continue;
        server.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (address.is_v6() && where.empty())
            server.acceptor.set_option(asio::ip::v6_only(false), ec);
        server.acceptor.bind(end, ec);
        if (!ec) server.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) return true;
        if (ec != asio::error::address_family_not_supported) break;
    }
    *error = "cannot serve the web build on TCP port " + std::to_string(port) +
             (where.empty() ? "" : " of " + where) + ": " + ec.message();
    return false;
}

}  // namespace

std::vector<std::string> webBuildFolders(const std::string& dataDir) {
    std::vector<std::string> folders;
    if (const char* dir = std::getenv("STARWAKE_WEB_DIR"); dir != nullptr && dir[0] != '\0') {
        folders.emplace_back(dir);
    }
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        folders.push_back(dir + "../build-web");
        folders.push_back(dir + "web");
        // An installation's, from bin/ or games/ wherever it was unpacked.
        folders.push_back(dir + "../share/starwake/web");
    }
    folders.push_back(dataDir + "/web");
    return folders;
}

bool startWebServer(const WebServerSettings& settings, std::string* error) {
    // Never destroyed: the thread serves until the program exits.
    auto* server = new Server;
    server->portBase = settings.portBase;
    server->allowedOrigins = settings.allowedOrigins;
    if (!loadWebSite(settings.folder, &server->site, error) ||
        !listenOn(*server, settings.address, settings.port, error)) {
        delete server;
        return false;
    }
    acceptBrowsers(*server);
    theServer = server;
    std::atexit(passOnBeforeExit);
    // The game's signals are for the game's own thread.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([server] {
        for (;;) {
            try {
                server->io.run();
                return;
            } catch (const std::exception&) {
                // One connection's trouble ends that connection only.
            }
        }
    }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void webPlayPortGiven(int port, const char* address) {
    Server* server = theServer;
    if (server == nullptr) return;
    std::string given = address != nullptr ? address : "";
    asio::post(server->io, [server, port, given = std::move(given)] {
        server->grants.erase(port);
        if (given.empty()) return;
        // A pilot who came in through this server: his browser may open
        // that port, from the loopback address the lobby knows him by.
        const auto lobby = server->lobbyAddresses.find(given);
        if (lobby != server->lobbyAddresses.end()) {
            server->grants[port] = Grant{given, lobby->second};
        }
    });
}

}  // namespace starwake::host
