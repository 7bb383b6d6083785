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
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "host/network/web_requests.h"

namespace starwake::host {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// A request must arrive within this; a kit connection then has no limit.
constexpr auto REQUEST_TIME_LIMIT = std::chrono::seconds(15);
constexpr std::size_t RELAY_CHUNK = 16384;
// Browsers' connections at once at most, so that a flood of them cannot take
// the descriptors the game's own connections need.
constexpr int CONNECTIONS_MAX = 64;

class KitBridge;

struct Server {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    WebSite site;
    int portBase = 300;
    int connections = 0;  // HTTP sessions and kit bridges alive
    std::vector<std::weak_ptr<KitBridge>> bridges;
};

// The one server of the program, for the wait at its exit.
Server* theServer = nullptr;

// Counts a connection while it lives.
class Counted {
public:
    explicit Counted(Server& server) : server_(server) { ++server_.connections; }
    ~Counted() { --server_.connections; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

protected:
    Server& server_;
};

// One browser pilot's TCP connection: the WebSocket on one side, the game's
// port on the other, every byte passed on as it comes. When either side
// ends, both do: the game sees the pilot go as when a machine's connection
// breaks.
class KitBridge : public std::enable_shared_from_this<KitBridge>, Counted {
public:
    KitBridge(Server& server, websocket::stream<beast::tcp_stream> ws, tcp::socket game)
        : Counted(server), ws_(std::move(ws)), game_(std::move(game)) {}

    void start() {
        server_.bridges.push_back(weak_from_this());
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

    websocket::stream<beast::tcp_stream> ws_;
    tcp::socket game_;
    beast::flat_buffer fromBrowser_;
    std::array<uint8_t, RELAY_CHUNK> fromGame_{};
    bool ended_ = false;
    bool writing_ = false;
};

// One browser's HTTP connection: requests answered one after another until
// one becomes a kit connection or the browser is done.
class HttpSession : public std::enable_shared_from_this<HttpSession>, Counted {
public:
    HttpSession(Server& server, tcp::socket socket)
        : Counted(server), stream_(std::move(socket)), game_(server.io) {}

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
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset) {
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
            return joinGamePort(route.gamePort);
        }
        WebResponse response = answerRequest(server_.site, request_);
        const bool keep = response.keep_alive();
        send(std::move(response), keep);
    }

    void send(WebResponse response, bool keepAlive) {
        auto held = std::make_shared<WebResponse>(std::move(response));
        held->keep_alive(keepAlive);
        stream_.expires_after(REQUEST_TIME_LIMIT);
        http::async_write(stream_, *held,
                          [self = shared_from_this(), held, keepAlive](error_code ec, std::size_t) {
                              if (ec || !keepAlive) return self->close();
                              self->readRequest();
                          });
    }

    // The WebSocket is accepted only once the game's port has taken the
    // connection: a game that is not listening refuses the browser as it
    // would refuse a native client.
    void joinGamePort(int gamePort) {
        const int port = kitTcpPort(gamePort, server_.portBase);
        if (port < 0) {
            send(errorResponse(http::status::not_found, request_.version(), "no such game port"),
                 false);
            return;
        }
        const tcp::endpoint gameEnd(asio::ip::address_v4::loopback(),
                                    static_cast<unsigned short>(port));
        game_.async_connect(gameEnd, [self = shared_from_this()](error_code ec) {
            if (ec) {
                self->send(errorResponse(http::status::bad_gateway, self->request_.version(),
                                         "the game does not take connections on that port now"),
                           false);
                return;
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
            std::make_shared<KitBridge>(self->server_, std::move(*ws), std::move(self->game_))
                ->start();
        });
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    tcp::socket game_;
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
        if (server.connections < CONNECTIONS_MAX) {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(server, std::move(socket))->start();
        }
        // Beyond the limit a connection is closed at once (by its socket's
        // end here).
        acceptBrowsers(server);
    });
}

// Whether every bridge has passed on all the game wrote (on the server's
// thread).
bool allPassedOn(Server& server) {
    bool all = true;
    auto& bridges = server.bridges;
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

// Every interface, IPv6 and IPv4 alike where the machine has IPv6: the
// friends the page is for are on other machines.
bool listenOn(Server& server, int port, std::string* error) {
    error_code ec;
    for (const auto& address : {asio::ip::address(asio::ip::address_v6::any()),
                                asio::ip::address(asio::ip::address_v4::any())}) {
        ec = {};
        server.acceptor.close(ec);
        const tcp::endpoint end(address, static_cast<unsigned short>(port));
        server.acceptor.open(end.protocol(), ec);
        if (ec) continue;
        server.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (address.is_v6()) server.acceptor.set_option(asio::ip::v6_only(false), ec);
        server.acceptor.bind(end, ec);
        if (!ec) server.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) return true;
        if (ec != asio::error::address_family_not_supported) break;
    }
    *error = "cannot serve the web build on TCP port " + std::to_string(port) + ": " + ec.message();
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
    if (!loadWebSite(settings.folder, &server->site, error) ||
        !listenOn(*server, settings.port, error)) {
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

}  // namespace starwake::host
