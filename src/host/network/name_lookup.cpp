// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/network/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace starwake::host {

namespace {

// Shared with the helper threads, which may still be asking the resolver
// when the program exits: made once and never destroyed, so a late answer
// never meets a torn-down list.
struct LookupBoard {
    std::mutex lock;
    std::vector<LookupAnswer> finished;  // guarded by lock
    int nextId = 0;
    // Lookups started before the last forgetLookups carry an older one.
    unsigned generation = 0;
};

LookupBoard& board() {
    static LookupBoard* const shared = new LookupBoard;
    return *shared;
}

// Asks the resolver; an IPv4 address is taken before an IPv6 one, since a
// game's listeners take both and an IPv4 path is the one every host has.
bool resolve(const std::string& name, LookupAnswer* answer) {
    // No host name or address holds a control byte or a blank: such a word
    // (from an option file, say) is not worth a question to the resolver.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            answer->failure = 802;
            return false;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (result != 0) {
        answer->failure = result == EAI_NONAME || result == EAI_NODATA ? 802
                          : result == EAI_AGAIN                        ? 804
                                                                       : 800;
        return false;
    }
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
        if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
    }
    if (chosen != nullptr) {
        std::memset(answer->address, 0, sizeof answer->address);
        if (chosen->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(chosen->ai_addr);
            std::memcpy(answer->address, &in->sin_addr, 4);
            answer->family = 4;
        } else {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr);
            std::memcpy(answer->address, &in6->sin6_addr, 16);
            answer->family = 6;
        }
    } else {
        answer->failure = 802;
    }
    freeaddrinfo(list);
    return chosen != nullptr;
}

void lookUp(int id, unsigned ofGeneration, const std::string& name, const std::string& domain) {
    LookupAnswer answer{id, false, 0, {}, 0, false};
    if (!domain.empty() && name.find('.') == std::string::npos) {
        answer.found = resolve(name + "." + domain, &answer);
        answer.usedDomain = answer.found;
    }
    if (!answer.found) answer.found = resolve(name, &answer);
    LookupBoard& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    if (ofGeneration == b.generation) b.finished.push_back(answer);
}

}  // namespace

int startSystemLookup(const std::string& name, const std::string& domain) {
    unsigned ofGeneration = 0;
    int id = 0;
    {
        LookupBoard& b = board();
        std::lock_guard<std::mutex> guard(b.lock);
        id = b.nextId;
        b.nextId = b.nextId == INT32_MAX ? 0 : b.nextId + 1;
        ofGeneration = b.generation;
    }
    try {
        std::thread(lookUp, id, ofGeneration, name, domain).detach();
    } catch (const std::system_error&) {
        return -1;  // no thread to be had
    }
    return id;
}

std::vector<LookupAnswer> finishedLookups() {
    LookupBoard& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    std::vector<LookupAnswer> done;
    done.swap(b.finished);
    return done;
}

void forgetLookups() {
    LookupBoard& b = board();
    std::lock_guard<std::mutex> guard(b.lock);
    b.finished.clear();
    ++b.generation;
}

}  // namespace starwake::host
