// SPDX-License-Identifier: GPL-2.0-or-later
// The game's web server against anything a browser, or anyone, may send:
// the first byte chooses between an HTTP request (read with the server's
// limits, routed, its Origin judged and answered, compressed or not) and the
// frames of a kit's WebSocket after its handshake (read with the server's
// settings until the stream ends).
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/network/web_requests.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace starwake::host;

const WebSite& testSite() {
    static const WebSite site = [] {
        WebSite s;
        for (const std::string& name : webBuildFiles()) {
            s.files.push_back(
                makeWebFile(name, "text/plain", "contents of " + name, "packed " + name));
        }
        return s;
    }();
    return site;
}

void fuzzRequest(const uint8_t* data, std::size_t size) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(WEB_HEADER_MAX));
    parser.body_limit(WEB_BODY_MAX);
    parser.eager(true);
    beast::error_code ec;
    std::size_t used = 0;
    while (used < size && !parser.is_done()) {
        const std::size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
        if (ec || n == 0) break;
        used += n;
    }
    if (!ec && used == size && !parser.is_done()) parser.put_eof(ec);
    if (ec || !parser.is_done()) {
        (void)errorResponse(http::status::bad_request, 11, "the request could not be read");
        return;
    }
    const WebRequest request = parser.release();
    const WebRoute route = routeTarget(testSite(), targetOf(request));
    if (route.target == WebTarget::KIT) {
        (void)kitTcpPort(route.gamePort, 3000);
        (void)originAllowed(request, {"https://starwake.example"});
    }
    WebResponse response = answerRequest(testSite(), request);
    http::response_serializer<http::string_body> serializer(response);
    (void)serializer;
}

void fuzzFrames(const uint8_t* data, std::size_t size) {
    boost::asio::io_context io;
    beast::test::stream server(io);
    beast::test::stream client(io);
    server.connect(client);
    websocket::stream<beast::test::stream&> ws(server);
    ws.read_message_max(WEB_MESSAGE_MAX);
    WebRequest upgrade{http::verb::get, "/kit/300", 11};
    upgrade.set(http::field::host, "localhost");
    upgrade.set(http::field::upgrade, "websocket");
    upgrade.set(http::field::connection, "upgrade");
    upgrade.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    upgrade.set(http::field::sec_websocket_version, "13");
    beast::error_code ec;
    ws.accept(upgrade, ec);
    if (ec) return;
    // What the browser sent after the handshake, then the end of its stream.
    server.append(beast::string_view(reinterpret_cast<const char*>(data), size));
    client.close();
    beast::flat_buffer buffer;
    for (int messages = 0; messages < 64; ++messages) {
        ws.read(buffer, ec);
        if (ec) return;
        buffer.clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        fuzzFrames(data + 1, size - 1);
    } else {
        fuzzRequest(data + 1, size - 1);
    }
    return 0;
}
