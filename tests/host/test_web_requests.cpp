// SPDX-License-Identifier: GPL-2.0-or-later
// The web server's answers: which paths lead where, and what a request
// that is not a kit connection gets back.
#include "host/network/web_requests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace starwake::host {
namespace {

WebSite testSite() {
    WebSite site;
    for (const std::string& name : webBuildFiles()) {
        site.files.push_back(WebFile{name, "text/plain", "contents of " + name});
    }
    return site;
}

struct RouteCase {
    const char* target;
    WebTarget expected;
    const char* file;  // FILE: the file's name
    int gamePort;      // KIT: the game port
};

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
        WebRequest request{c.method, c.target, 11};
        const WebResponse response = answerRequest(site, request);
        EXPECT_EQ(response.result(), c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(response.body(), c.body);
        }
    }
}

TEST(WebRequests, GamePortsFollowThePortBase) {
    EXPECT_EQ(kitTcpPort(300, 300), 300);
    EXPECT_EQ(kitTcpPort(302, 3000), 3002);
    EXPECT_EQ(kitTcpPort(309, 65535), -1);
}

TEST(WebRequests, AMissingBuildIsNamed) {
    WebSite site;
    std::string error;
    EXPECT_FALSE(loadWebSite("/nonexistent-starwake-web", &site, &error));
    EXPECT_NE(error.find("index.html"), std::string::npos);
    EXPECT_NE(error.find("scripts/web.sh"), std::string::npos);
}

}  // namespace
}  // namespace starwake::host
