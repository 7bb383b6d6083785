// SPDX-License-Identifier: GPL-2.0-or-later
// What the game's web server answers: the files of the web build, the sign
// that a Starwake server is behind the page, and the way into the game's
// own ports for the kit of a browser pilot. Everything here works on a
// request already read; the sockets are the server's (host/network/web_server.h).
#pragma once
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace starwake::host {

namespace http = boost::beast::http;
using WebRequest = http::request<http::string_body>;
using WebResponse = http::response<http::string_body>;

// The game ports a browser's kit may reach: the lobby's and the players'.
constexpr int WEB_FIRST_GAME_PORT = 300;
constexpr int WEB_LAST_GAME_PORT = 309;
// What a request may be at most: a browser's asks for little.
constexpr std::size_t WEB_HEADER_MAX = 8192;
constexpr std::size_t WEB_BODY_MAX = 1024;
// A kit's message at most: the game's largest block is far smaller.
constexpr std::size_t WEB_MESSAGE_MAX = 1 << 16;

struct WebFile {
    std::string name;  // as asked for: "index.html"
    std::string contentType;
    std::string body;
    std::string gzipBody;  // the same, compressed when the build was made; empty: none
    std::string etag;      // the validator of body: a quoted hash of its bytes
};

// A file of the web build with its validator.
WebFile makeWebFile(std::string name, std::string contentType, std::string body,
                    std::string gzipBody = {});

// The files of the web build, read once when the server starts.
struct WebSite {
    std::vector<WebFile> files;
};

// The files the web build is made of.
const std::vector<std::string>& webBuildFiles();

// Reads the web build from a folder; false, with the reason, when a file is
// missing or unreadable. Beside each file its gzip form (NAME.gz, made with
// the build) is taken when it is there and no older than the file.
bool loadWebSite(const std::string& folder, WebSite* site, std::string* error);

enum class WebTarget { FILE, GAME_SERVER, KIT, NONE };

struct WebRoute {
    WebTarget target = WebTarget::NONE;
    const WebFile* file = nullptr;  // FILE
    int gamePort = 0;               // KIT: 300 to 309
};

// Where a request's target leads: "/" and "/index.html" to the page, the
// build's other files by name, "/game-server" to the sign, "/kit/P" to game
// port P. A query is ignored; anything else leads nowhere.
WebRoute routeTarget(const WebSite& site, std::string_view target);

// The target of a request ("/index.html?x"), as it was sent.
inline std::string_view targetOf(const WebRequest& request) {
    return {request.target().data(), request.target().size()};
}

// The TCP port of a game port under the port base.
int kitTcpPort(int gamePort, int portBase);

// The answer to a request that does not become a kit connection: a file, the
// sign, or an HTTP error (404 nowhere, 405 not GET or HEAD, 426 a kit path
// without the WebSocket upgrade). A file goes compressed when the browser
// accepts gzip and the build has the file's gzip form; it carries an ETag
// (one for each form) and is answered 304 Not Modified, without a body, when
// If-None-Match names that ETag.
WebResponse answerRequest(const WebSite& site, const WebRequest& request);

// Whether an Accept-Encoding value lets gzip be sent (gzip, or *, with a
// quality above 0).
bool acceptsGzip(std::string_view acceptEncoding);

// Whether a WebSocket upgrade may join the game: one without an Origin (a
// program, not a page: no page can send such a request), one whose Origin is
// the page's own server ("http://" and the Host header's value), or one whose
// Origin the host allows (allowed, each as "scheme://host[:port]"). Letters
// are compared without case. Any other page, and an Origin of "null" (a page
// opened as a file, a sandbox), is refused: a site the player visits must
// not take a seat in his game behind his back.
bool originAllowed(const WebRequest& request, const std::vector<std::string>& allowed);

// An HTTP error with a short text saying what is wrong.
WebResponse errorResponse(http::status status, unsigned version, std::string_view why);

}  // namespace starwake::host
