// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/web_requests.h"

#include <sys/stat.h>

#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace starwake::host {

namespace {

// The closing slash is part of the prefix, so what routeTarget cuts off after it is the bare port
// text: "/kit/305" leaves "305", and "/kit" alone does not match.
constexpr std::string_view KIT_PREFIX = "/kit/";
// 16 MiB, checked by readWhole after the bytes are in memory. A build file above it fails the
// whole load, a gzip form above it is only left out.
constexpr std::size_t WEB_FILE_MAX = 16u << 20;  // the .wasm is far smaller

// The suffixes are compared with case. The .wasm type matters because browsers compile WebAssembly
// while it streams in only when it comes as application/wasm.
std::string contentTypeOf(const std::string& name) {
    const auto ends = [&](std::string_view suffix) {
        // The length test must come first: without it the subtraction would wrap for a name
        // shorter than the suffix.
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
    // At most three digits keeps the sum far from overflow and turns away padded forms such as
    // "0305". "305" grows as 3, 30, 305.
    if (digits.empty() || digits.size() > 3) return 0;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    // 0 can stand for "none" because the range starts at WEB_FIRST_GAME_PORT, well above it.
    return port >= WEB_FIRST_GAME_PORT && port <= WEB_LAST_GAME_PORT ? port : 0;
}

// The quoted hash that names a file's bytes (64-bit FNV-1a): a browser that
// holds bytes of that name is told they still stand.
std::string etagOf(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would flip the hash's upper bits too. The multiplication is meant to wrap at 64 bits.
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3u;
    }
    // Two quotes, sixteen hex digits and the closing null make 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

// The ETag of a file's gzip form: its own, since its bytes differ.
std::string gzipEtagOf(const std::string& etag) {
    // The suffix goes inside the quotes: "12ab" with its quotes becomes "12ab-gz". This relies on
    // the closing quote being the last character, as etagOf leaves it.
    return etag.substr(0, etag.size() - 1) + "-gz\"";
}

// Changes ASCII letters only and does not depend on the locale, which suits header names and host
// names.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls each(item) for the comma-separated items of a header's value,
// trimmed, until it returns true; whether one did.
template <typename Each>
bool anyItem(std::string_view list, Each each) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // Without a comma, find gives npos and substr takes the whole rest as the last item. Empty
        // items, as in "gzip,,br", are skipped and never reach the callback.
        const std::string_view item = trimmed(list.substr(0, comma));
        if (!item.empty() && each(item)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// The quality of an Accept-Encoding item ("gzip;q=0.5"): 1 without one, 0
// for a malformed one.
double qualityOf(std::string_view parameters) {
    // Takes a single q parameter and nothing beside it. For "q=0.5" the 0 leaves q at 0, the point
    // switches to fractions, and the 5 adds 5 * 0.1. Another character, such as the semicolon of a
    // second parameter, makes the result 0, so the coding counts as refused.
    parameters = trimmed(parameters);
    if (parameters.empty()) return 1;
    if (parameters.size() < 2 || lower(parameters[0]) != 'q' || parameters[1] != '=') return 0;
    parameters.remove_prefix(2);
    double q = 0;
    double scale = 1;
    bool point = false;
    bool digits = false;
    for (const char c : parameters) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                scale /= 10;
                q += (c - '0') * scale;
            } else {
                q = q * 10 + (c - '0');
            }
        } else {
            return 0;
        }
    }
    // "q=" and "q=." have no digit and count as malformed.
    return digits ? q : 0;
}

// Whether If-None-Match names this ETag (weakly compared, as for a GET).
bool etagMatches(std::string_view ifNoneMatch, const std::string& etag) {
    // Splitting at commas does no harm to the tags made here, which hold only hex digits, quotes
    // and perhaps "-gz".
    return anyItem(ifNoneMatch, [&](std::string_view item) {
        if (item == "*") return true;
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        return item == etag;
    });
}

// Whether a gzip form is there and made from the file as it stands: not
// older than it.
bool freshGzip(const std::string& path, const std::string& gzipPath) {
    struct stat plain {};
    struct stat packed {};
    // A missing gzip form ends here as "not fresh", so having none is no error for loadWebSite.
    if (::stat(path.c_str(), &plain) != 0 || ::stat(gzipPath.c_str(), &packed) != 0) return false;
    if (packed.st_mtim.tv_sec != plain.st_mtim.tv_sec) {
        return packed.st_mtim.tv_sec > plain.st_mtim.tv_sec;
    }
    // Equal times count as fresh.
    return packed.st_mtim.tv_nsec >= plain.st_mtim.tv_nsec;
}

// A whole file, at most WEB_FILE_MAX bytes; false with the reason.
bool readWhole(const std::string& path, std::string* bytes, std::string* error) {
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
    *bytes = body.str();
    // The bytes are already handed over when this check fails, so on false a caller must not use
    // what the string holds.
    if (bytes->size() > WEB_FILE_MAX) {
        *error = path + " is too large for a file of the web build";
        return false;
    }
    return true;
}

// The body has to be in place before prepare_payload, which derives Content-Length from it.
// "no-cache" lets a browser keep its copy but makes it ask again before each use, and that
// question is what the ETag and the 304 answer serve.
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

// loadWebSite demands every name in this list, and only files loaded from it can be routed to, so
// a new build file must be added here to be served.
const std::vector<std::string>& webBuildFiles() {
    static const std::vector<std::string> files = {"index.html",      "page.js",
                                                   "game_worker.js",  "starwake.js",
                                                   "starwake.wasm",   "starwake_synth.wasm",
                                                   "synth_worklet.js"};
    return files;
}

WebFile makeWebFile(std::string name, std::string contentType, std::string body,
                    std::string gzipBody) {
    WebFile file;
    file.name = std::move(name);
    file.contentType = std::move(contentType);
    // The hash must be taken before body is moved from on the next line.
    file.etag = etagOf(body);
    file.body = std::move(body);
    file.gzipBody = std::move(gzipBody);
    return file;
}

bool loadWebSite(const std::string& folder, WebSite* site, std::string* error) {
    // A failed load leaves the site with the files read before the failing one, not with its
    // former content.
    site->files.clear();
    for (const std::string& name : webBuildFiles()) {
        const std::string path = folder + "/" + name;
        std::string bytes;
        if (!readWhole(path, &bytes, error)) return false;
        // A gzip form that cannot be read is only left out: the file itself
        // goes instead.
        std::string packed;
        std::string ignored;
        const std::string gzipPath = path + ".gz";
        // The clear is needed because readWhole may fill packed and then refuse it for its size.
        // The reason goes to a string of its own so that error stays untouched when the load
        // succeeds.
        if (freshGzip(path, gzipPath) && !readWhole(gzipPath, &packed, &ignored)) packed.clear();
        site->files.push_back(
            makeWebFile(name, contentTypeOf(name), std::move(bytes), std::move(packed)));
    }
    return true;
}

bool acceptsGzip(std::string_view acceptEncoding) {
    // -1 means "not named", to be told apart from a quality of 0. A named gzip outranks the star:
    // "gzip;q=0, *" gives 0 and 1 and is refused, while "br, *;q=0.5" is accepted. An empty value
    // names neither and is refused.
    double gzip = -1;
    double any = -1;
    anyItem(acceptEncoding, [&](std::string_view item) {
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmed(item.substr(0, semicolon));
        const double q =
            semicolon == std::string_view::npos ? 1 : qualityOf(item.substr(semicolon + 1));
        if (sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip")) gzip = q;
        if (coding == "*") any = q;
        // Returning false keeps anyItem going, since a later item may still name gzip or the star.
        return false;
    });
    return gzip >= 0 ? gzip > 0 : any > 0;
}

bool originAllowed(const WebRequest& request, const std::vector<std::string>& allowed) {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;
    const std::string_view given = trimmed({origin->value().data(), origin->value().size()});
    const auto host = request.find(http::field::host);
    if (host != request.end()) {
        const std::string_view hostValue = trimmed({host->value().data(), host->value().size()});
        constexpr std::string_view SCHEME = "http://";
        if (!hostValue.empty() && given.size() == SCHEME.size() + hostValue.size() &&
            sameLetters(given.substr(0, SCHEME.size()), SCHEME) &&
            sameLetters(given.substr(SCHEME.size()), hostValue)) {
            return true;
        }
    }
    for (const std::string& one : allowed) {
        // An empty entry is passed over, or it would match an empty Origin header.
        if (!one.empty() && sameLetters(given, one)) return true;
    }
    return false;
}

// The route's file points into site.files, so the site must outlive the route and its list must
// not change meanwhile.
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
        // A bad port returns with the target still NONE and is not looked up among the files.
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

// With a port base of 7000, game port 305 becomes 305 - 300 + 7000 = 7005. A result outside 1 to
// 65535 gives -1, which the caller must check before connecting.
int kitTcpPort(int gamePort, int portBase) {
    const int port = gamePort - WEB_FIRST_GAME_PORT + portBase;
    return port >= 1 && port <= 65535 ? port : -1;
}

// The text is the status's standard reason and the cause, as in "Not Found: no such page here".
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
    // The path is judged before the method, so a POST to an unknown path gets 404 and not 405.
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
        // HTTP requires a 426 to name the protocol wanted in Upgrade, just as a 405 must list the
        // methods in Allow.
        response.set(http::field::upgrade, "websocket");
        return response;
    }
    WebResponse response;
    if (route.target == WebTarget::GAME_SERVER) {
        response =
            baseResponse(http::status::ok, version, "text/plain; charset=utf-8", "starwake\n");
    } else {
        const WebFile& file = *route.file;
        const auto acceptEncoding = request.find(http::field::accept_encoding);
        const bool gzip =
            !file.gzipBody.empty() && acceptEncoding != request.end() &&
            acceptsGzip({acceptEncoding->value().data(), acceptEncoding->value().size()});
        // The form is chosen before the tags are compared, so a browser holding the plain bytes is
        // not told that they stand for the gzip form.
        const std::string etag = gzip ? gzipEtagOf(file.etag) : file.etag;
        const auto ifNoneMatch = request.find(http::field::if_none_match);
        if (ifNoneMatch != request.end() &&
            etagMatches({ifNoneMatch->value().data(), ifNoneMatch->value().size()}, etag)) {
            response = WebResponse{http::status::not_modified, version};
            response.set(http::field::server, "Starwake");
            response.set(http::field::cache_control, "no-cache");
        } else {
            response = baseResponse(http::status::ok, version, file.contentType,
                                    gzip ? file.gzipBody : file.body);
            if (gzip) response.set(http::field::content_encoding, "gzip");
        }
        response.set(http::field::etag, etag);
        // Set on the plain form and the 304 as well, so that a cache in between keeps the two
        // forms apart.
        if (!file.gzipBody.empty()) response.set(http::field::vary, "Accept-Encoding");
        // Leaves before the HEAD step below, which would put a Content-Length of 0 on a 304 and so
        // misstate the file's size.
        if (response.result() == http::status::not_modified) {
            response.keep_alive(request.keep_alive());
            return response;
        }
    }
    if (head) {
        // The length is taken before the body is cleared, so HEAD announces the size a GET would
        // bring.
        const std::size_t length = response.body().size();
        response.body().clear();
        response.content_length(length);
    }
    // The session reads this back from the response to decide whether to wait for another request
    // or close.
    response.keep_alive(request.keep_alive());
    return response;
}

}  // namespace starwake::host
