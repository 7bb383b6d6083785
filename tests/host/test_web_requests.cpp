// SPDX-License-Identifier: GPL-2.0-or-later
// The web server's answers: which paths lead where, and what a request
// that is not a kit connection gets back.
#include "host/network/web_requests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace starwake::host {
namespace {

// Builds a site in memory with an entry for each name in the build list, so no real web build is
// needed. Each body contains its file's name, which lets a test tell from the answer which file
// was served. Only starwake.wasm gets a second, packed form; it is plain text, not real gzip data,
// because the tests compare it and never unpack it.
WebSite testSite() {
    WebSite site;
    for (const std::string& name : webBuildFiles()) {
        site.files.push_back(makeWebFile(name, "text/plain", "contents of " + name,
                                         name == "starwake.wasm" ? "packed wasm" : ""));
    }
    return site;
}

// A route to try and where it should lead. The last two fields are compared only for the kind of
// target they belong to; elsewhere they are fillers.
struct RouteCase {
    const char* target;
    WebTarget expected;
    const char* file;  // FILE: the file's name
    int gamePort;      // KIT: the game port
};

// Targets are matched as written: the query is cut off and "/" stands for index.html, but dots,
// doubled slashes and percent signs are not resolved, so such paths lead nowhere. A game port must
// be 300 to 309 in plain digits, which rules out 0300 and +300 although both would parse as 300.
TEST(WebRequests, PathsLeadOnlyToTheBuildTheSignAndTheGamePorts) {
    const RouteCase cases[] = {
        {"/", WebTarget::FILE, "index.html", 0},
        {"/index.html", WebTarget::FILE, "index.html", 0},
        {"/?args=-R5", WebTarget::FILE, "index.html", 0},
        {"/starwake.wasm", WebTarget::FILE, "starwake.wasm", 0},
        {"/synth_worklet.js", WebTarget::FILE, "synth_worklet.js", 0},
        {"/game-server", WebTarget::GAME_SERVER, nullptr, 0},
        {"/kit/300", WebTarget::KIT, nullptr, 300},
        {"/kit/309", WebTarget::KIT, nullptr, 309},
        {"/kit/310", WebTarget::NONE, nullptr, 0},
        {"/kit/299", WebTarget::NONE, nullptr, 0},
        {"/kit/22", WebTarget::NONE, nullptr, 0},
        {"/kit/0300", WebTarget::NONE, nullptr, 0},
        {"/kit/+300", WebTarget::NONE, nullptr, 0},
        {"/kit/", WebTarget::NONE, nullptr, 0},
        {"/kit/300/x", WebTarget::NONE, nullptr, 0},
        {"/../etc/passwd", WebTarget::NONE, nullptr, 0},
        {"/./index.html", WebTarget::NONE, nullptr, 0},
        {"//index.html", WebTarget::NONE, nullptr, 0},
        {"/index.html/", WebTarget::NONE, nullptr, 0},
        {"index.html", WebTarget::NONE, nullptr, 0},
        {"", WebTarget::NONE, nullptr, 0},
        {"/%69ndex.html", WebTarget::NONE, nullptr, 0},
        {"*", WebTarget::NONE, nullptr, 0},
    };
    const WebSite site = testSite();
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.target);
        const WebRoute route = routeTarget(site, c.target);
        EXPECT_EQ(route.target, c.expected);
        if (c.file != nullptr) {
            // Asserted, not expected, because the next line dereferences the pointer.
            ASSERT_NE(route.file, nullptr);
            EXPECT_EQ(route.file->name, c.file);
        }
        if (c.expected == WebTarget::KIT) {
            EXPECT_EQ(route.gamePort, c.gamePort);
        }
    }
}

struct AnswerCase {
    http::verb method;
    const char* target;
    http::status status;
    const char* body;  // nullptr: not checked; "" : no body (HEAD)
};

// The method is judged before the kind of target: DELETE on /kit/300 gets 405, while GET on the
// same path gets 426, since a game port answers only a connection upgrade. /kit/400 is outside the
// port range and so is simply not found.
TEST(WebRequests, EveryRequestGetsAFileTheSignOrAnHttpError) {
    const AnswerCase cases[] = {
        {http::verb::get, "/", http::status::ok, "contents of index.html"},
        {http::verb::get, "/page.js", http::status::ok, "contents of page.js"},
        {http::verb::head, "/page.js", http::status::ok, ""},
        {http::verb::get, "/game-server", http::status::ok, "starwake\n"},
        {http::verb::get, "/nothing", http::status::not_found, nullptr},
        {http::verb::post, "/", http::status::method_not_allowed, nullptr},
        {http::verb::delete_, "/kit/300", http::status::method_not_allowed, nullptr},
        {http::verb::get, "/kit/300", http::status::upgrade_required, nullptr},
        {http::verb::get, "/kit/400", http::status::not_found, nullptr},
    };
    const WebSite site = testSite();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.target);
        // 11 is Boost.Beast's way of writing HTTP version 1.1.
        WebRequest request{c.method, c.target, 11};
        const WebResponse response = answerRequest(site, request);
        EXPECT_EQ(response.result(), c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(response.body(), c.body);
        }
    }
}

// One request for starwake.wasm and the answer it should get. A row uses sameEtag or otherEtag,
// not both: each sets the same header, and the later would replace the earlier.
struct CacheCase {
    const char* acceptEncoding;  // nullptr: none sent
    bool sameEtag;               // If-None-Match names the form's own ETag
    const char* otherEtag;       // If-None-Match names this instead (when not sameEtag)
    http::status status;
    const char* body;
    const char* encoding;  // Content-Encoding sent ("": none)
};

// The coding names are compared without regard to case, and a weight of 0 refuses a coding. So "*"
// accepts gzip, while "br, *;q=0" refuses it through the wildcard and gets the unpacked form. A
// matching ETag gives 304 with neither a body nor a Content-Encoding, even where gzip was
// accepted.
TEST(WebRequests, FilesGoCompressedWhenAcceptedAndAreValidatedByTheirEtag) {
    const CacheCase cases[] = {
        {nullptr, false, nullptr, http::status::ok, "contents of starwake.wasm", ""},
        {"gzip, deflate, br", false, nullptr, http::status::ok, "packed wasm", "gzip"},
        {"GZIP;q=0.5", false, nullptr, http::status::ok, "packed wasm", "gzip"},
        {"gzip;q=0", false, nullptr, http::status::ok, "contents of starwake.wasm", ""},
        {"*", false, nullptr, http::status::ok, "packed wasm", "gzip"},
        {"br, *;q=0", false, nullptr, http::status::ok, "contents of starwake.wasm", ""},
        {"identity", false, nullptr, http::status::ok, "contents of starwake.wasm", ""},
        {nullptr, true, nullptr, http::status::not_modified, "", ""},
        {"gzip", true, nullptr, http::status::not_modified, "", ""},
        {"gzip", false, "\"0000000000000000\"", http::status::ok, "packed wasm", "gzip"},
        {nullptr, false, "*", http::status::not_modified, "", ""},
    };
    const WebSite site = testSite();
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.acceptEncoding != nullptr ? c.acceptEncoding : "(no Accept-Encoding)");
        WebRequest request{http::verb::get, "/starwake.wasm", 11};
        if (c.acceptEncoding != nullptr)
            request.set(http::field::accept_encoding, c.acceptEncoding);
        // The ETag of the form this request gets, from a first answer.
        const std::string etag(answerRequest(site, request)[http::field::etag]);
        // With an empty ETag the If-None-Match rows below would prove nothing.
        ASSERT_FALSE(etag.empty());
        // The tag is sent marked as weak and as one of a list, the way caches may send it. The
        // expected 304 shows that the W/ prefix is ignored in the comparison and that the list is
        // searched.
        if (c.sameEtag) request.set(http::field::if_none_match, "W/" + etag + ", \"other\"");
        if (c.otherEtag != nullptr) request.set(http::field::if_none_match, c.otherEtag);
        const WebResponse response = answerRequest(site, request);
        EXPECT_EQ(response.result(), c.status);
        EXPECT_EQ(response.body(), c.body);
        EXPECT_EQ(response[http::field::content_encoding], c.encoding);
        // The ETag comes with a 304 as well as with a full answer, and must be the one from the
        // first request.
        EXPECT_EQ(response[http::field::etag], etag);
        // Expected even on unpacked and 304 answers. Without it, a shared cache could hand the
        // gzip form to a client that does not accept it.
        EXPECT_EQ(response[http::field::vary], "Accept-Encoding");
    }
    // The two forms have ETags of their own, and a file without a gzip form
    // never goes compressed.
    WebRequest plain{http::verb::get, "/starwake.wasm", 11};
    WebRequest packed = plain;
    packed.set(http::field::accept_encoding, "gzip");
    // If both forms shared an ETag, a cache holding one could be told by a 304 that it already has
    // the other.
    EXPECT_NE(answerRequest(site, plain)[http::field::etag],
              answerRequest(site, packed)[http::field::etag]);
    WebRequest page{http::verb::get, "/page.js", 11};
    page.set(http::field::accept_encoding, "gzip");
    const WebResponse pageAnswer = answerRequest(site, page);
    // Accepting gzip is only an offer, so a file with a single form is sent as it is.
    EXPECT_EQ(pageAnswer.body(), "contents of page.js");
    EXPECT_EQ(pageAnswer[http::field::content_encoding], "");
}

struct OriginCase {
    const char* host;    // nullptr: no Host header
    const char* origin;  // nullptr: no Origin header
    bool allowed;
};

TEST(WebRequests, OnlyTheServersOwnPagesAndProgramsMayJoinTheGame) {
    const std::vector<std::string> allowed = {"https://starwake.example"};
    const OriginCase cases[] = {
        {"game.lan:8080", nullptr, true},
        {"game.lan:8080", "http://game.lan:8080", true},
        {"Game.LAN:8080", "HTTP://game.lan:8080", true},
        {"192.168.1.5:8080", "http://192.168.1.5:8080", true},
        {"[::1]:8080", "http://[::1]:8080", true},
        {"game.lan:8080", "http://evil.example", false},
        {"game.lan:8080", "http://game.lan:8081", false},
        {"game.lan:8080", "http://game.lan", false},
        {"game.lan:8080", "https://game.lan:8080", false},
        {"game.lan:8080", "http://game.lan:8080.evil.example", false},
        {"game.lan:8080", "null", false},
        {"game.lan:8080", "", false},
        {nullptr, "http://game.lan:8080", false},
        {"", "http://", false},
        {"game.lan:8080", "https://starwake.example", true},
        {"game.lan:8080", "https://STARWAKE.example", true},
        {"game.lan:8080", "https://starwake.example:443", false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(std::string(c.host != nullptr ? c.host : "(no host)") + " / " +
                     (c.origin != nullptr ? c.origin : "(no origin)"));
        WebRequest request{http::verb::get, "/kit/300", 11};
        // A null leaves the header out altogether, which is a different case from sending it
        // empty.
        if (c.host != nullptr) request.set(http::field::host, c.host);
        if (c.origin != nullptr) request.set(http::field::origin, c.origin);
        EXPECT_EQ(originAllowed(request, allowed), c.allowed);
    }
}

// The TCP port is the base plus the game port's distance from 300: 302 on base 3000 gives 3002.
// Port 309 on base 65535 would be 65544, above the highest TCP port, so the result is -1 and not a
// wrapped number.
TEST(WebRequests, GamePortsFollowThePortBase) {
    EXPECT_EQ(kitTcpPort(300, 300), 300);
    EXPECT_EQ(kitTcpPort(302, 3000), 3002);
    EXPECT_EQ(kitTcpPort(309, 65535), -1);
}

// The error must name a file that was not found and the script that makes the build, so that
// whoever starts the server knows what to run.
TEST(WebRequests, AMissingBuildIsNamed) {
    WebSite site;
    std::string error;
    EXPECT_FALSE(loadWebSite("/nonexistent-starwake-web", &site, &error));
    EXPECT_NE(error.find("index.html"), std::string::npos);
    EXPECT_NE(error.find("scripts/web.sh"), std::string::npos);
}

}  // namespace
}  // namespace starwake::host
