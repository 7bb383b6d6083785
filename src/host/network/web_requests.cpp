// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/web_requests.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <fstream>
#include <sstream>

namespace starwake::host {

namespace {

constexpr std::string_view KIT_PREFIX = "/kit/";
constexpr std::size_t WEB_FILE_MAX = 16u << 20;  // the .wasm is far smaller

std::string contentTypeOf(const std::string& name) {
    const auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".wasm")) return "application/wasm";
    return "application/octet-stream";
}

// A game port written as plain decimal digits; 0 when it is not one of the
// game's own.
int gamePortOf(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return 0;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port >= WEB_FIRST_GAME_PORT && port <= WEB_LAST_GAME_PORT ? port : 0;
}

WebResponse baseResponse(http::status status, unsigned version, const std::string& type,
                         std::string body) {
    WebResponse response{status, version};
    response.set(http::field::server, "Starwake");
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-cache");
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

}  // namespace

const std::vector<std::string>& webBuildFiles() {
    static const std::vector<std::string> files = {"index.html",          "page.js",
                                                   "starwake.js",         "starwake.wasm",
                                                   "starwake_synth.wasm", "synth_worklet.js"};
    return files;
}

bool loadWebSite(const std::string& folder, WebSite* site, std::string* error) {
    site->files.clear();
    for (const std::string& name : webBuildFiles()) {
        const std::string path = folder + "/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = "the web build has no " + path + " (build it with scripts/web.sh)";
            return false;
        }
        std::ostringstream body;
        body << in.rdbuf();
        if (!in.good() && !in.eof()) {
            *error = "cannot read " + path;
            return false;
        }
        std::string bytes = body.str();
        if (bytes.size() > WEB_FILE_MAX) {
            *error = path + " is too large for a file of the web build";
            return false;
        }
        site->files.push_back(WebFile{name, contentTypeOf(name), std::move(bytes)});
    }
    return true;
}

WebRoute routeTarget(const WebSite& site, std::string_view target) {
    const std::size_t query = target.find('?');
    if (query != std::string_view::npos) target = target.substr(0, query);
    WebRoute route;
    if (target == "/game-server") {
        route.target = WebTarget::GAME_SERVER;
        return route;
    }
    if (target.substr(0, KIT_PREFIX.size()) == KIT_PREFIX) {
        route.gamePort = gamePortOf(target.substr(KIT_PREFIX.size()));
        if (route.gamePort != 0) route.target = WebTarget::KIT;
        return route;
    }
    if (target == "/") target = "/index.html";
    if (target.empty() || target[0] != '/') return route;
    // Only the build's own files, by their exact names: no path leads
    // anywhere else on this machine.
    for (const WebFile& file : site.files) {
        if (target.substr(1) == file.name) {
            route.target = WebTarget::FILE;
            route.file = &file;
            return route;
        }
    }
    return route;
}

int kitTcpPort(int gamePort, int portBase) {
    const int port = gamePort - WEB_FIRST_GAME_PORT + portBase;
    return port >= 1 && port <= 65535 ? port : -1;
}

WebResponse errorResponse(http::status status, unsigned version, std::string_view why) {
    std::string body(http::obsolete_reason(status));
    body += ": ";
    body += why;
    body += '\n';
    return baseResponse(status, version, "text/plain; charset=utf-8", std::move(body));
}

WebResponse answerRequest(const WebSite& site, const WebRequest& request) {
    const unsigned version = request.version();
    const WebRoute route = routeTarget(site, targetOf(request));
    if (route.target == WebTarget::NONE) {
        return errorResponse(http::status::not_found, version, "no such page here");
    }
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head) {
        WebResponse response =
            errorResponse(http::status::method_not_allowed, version, "only GET and HEAD");
        response.set(http::field::allow, "GET, HEAD");
        return response;
    }
    if (route.target == WebTarget::KIT) {
        WebResponse response = errorResponse(http::status::upgrade_required, version,
                                             "the kit's paths take WebSocket connections only");
        response.set(http::field::upgrade, "websocket");
        return response;
    }
    WebResponse response =
        route.target == WebTarget::GAME_SERVER
            ? baseResponse(http::status::ok, version, "text/plain; charset=utf-8", "starwake\n")
            : baseResponse(http::status::ok, version, route.file->contentType, route.file->body);
    if (head) {
        const std::size_t length = response.body().size();
        response.body().clear();
        response.content_length(length);
    }
    response.keep_alive(request.keep_alive());
    return response;
}

}  // namespace starwake::host
