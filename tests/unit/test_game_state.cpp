// SPDX-License-Identifier: GPL-2.0-or-later
// The reset of the whole game: every global of the game is in a state list,
// and after every one of them has been changed a reset leaves exactly the
// bytes a freshly started program has.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/state_list.h"
#include "core/state.h"
#include "sim/universe.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace {

using starwake::statelist;
using starwake::stateobject;

constexpr const char* DUMP_VARIABLE = "STARWAKE_FRESH_STATE_DUMP";

std::vector<stateobject> everyObject() {
    std::vector<stateobject> all;
    for (const statelist* list = statelist::first; list != nullptr; list = list->next()) {
        all.insert(all.end(), list->objects().begin(), list->objects().end());
    }
    return all;
}

std::string bytesOf(const stateobject& o) {
    return std::string(static_cast<const char*>(o.address), o.size);
}

// The game's writable globals in this program, by their plain names (the
// last part of the qualified name), as the symbol table lists them.
std::set<std::string> writableGlobals() {
    std::set<std::string> names;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return names;
    const std::string command = std::string("nm -C --defined-only --format=sysv '") + self + "'";
    FILE* nm = ::popen(command.c_str(), "r");
    if (nm == nullptr) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::string text(line);
        const auto bar = text.find('|');
        if (bar == std::string::npos) continue;
        std::string name = text.substr(0, text.find_last_not_of(' ', bar - 1) + 1);
        const auto sectionAt = text.rfind('|');
        std::string section = text.substr(sectionAt + 1);
        section.erase(section.find_last_not_of(" \n") + 1);
        if (section != ".bss" && section != ".data") continue;
        if (name.rfind("starwake::", 0) != 0 || name.rfind("starwake::host::", 0) == 0) continue;
        if (name.find("guard variable") != std::string::npos) continue;
        const auto last = name.rfind("::");
        names.insert(name.substr(last + 2));
    }
    ::pclose(nm);
    return names;
}

// The wiring the host (or a test) fills in: not game state, and not reset.
const std::set<std::string> HOOKS = {"displayHooks", "consoleHooks",  "inputHooks",
                                     "soundHooks",   "tcpKit",        "optionFileLoader",
                                     "gameEnder",    "playPortGiven", "serverProbe"};
// The lists themselves.
const std::set<std::string> LISTS = {"stateList", "first"};

TEST(GameState, EveryGlobalIsInAStateList) {
    std::set<std::string> listed;
    for (const stateobject& o : everyObject()) {
        EXPECT_TRUE(listed.insert(o.name).second) << o.name << " is listed twice";
    }
    const std::set<std::string> globals = writableGlobals();
    ASSERT_GT(globals.size(), 80u) << "the symbol table could not be read";
    for (const std::string& name : globals) {
        if (HOOKS.count(name) || LISTS.count(name)) continue;
        EXPECT_TRUE(listed.count(name)) << name << " is in no state list";
    }
    for (const std::string& name : listed) {
        EXPECT_TRUE(globals.count(name)) << name << " is listed but is no global of the game";
    }
}

// Run only in the child below: writes every listed object as a fresh
// program has it.
TEST(GameState, WriteFreshState) {
    const char* path = std::getenv(DUMP_VARIABLE);
    if (path == nullptr) GTEST_SKIP() << "only run by ResetGivesTheFreshStart";
    std::ofstream out(path, std::ios::binary);
    for (const stateobject& o : everyObject()) {
        out << o.name << '\n' << o.size << '\n' << bytesOf(o);
    }
}

std::map<std::string, std::string> freshStateFromChild() {
    const starwake::testing::ScratchFolder scratch;
    const std::string path = scratch.file("fresh-state");

    const std::string variable = std::string(DUMP_VARIABLE) + "=" + path;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=GameState.WriteFreshState";
    char* argv[] = {self, filter, nullptr};
    pid_t child = 0;
    std::map<std::string, std::string> fresh;
    if (::posix_spawn(&child, self, nullptr, nullptr, argv, env.data()) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        std::ifstream in(path, std::ios::binary);
        std::string name;
        std::size_t size = 0;
        while (std::getline(in, name) && in >> size && in.get() == '\n') {
            std::string bytes(size, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(size));
            fresh[name] = bytes;
        }
    }
    return fresh;
}

TEST(GameState, ResetGivesTheFreshStart) {
    const std::map<std::string, std::string> fresh = freshStateFromChild();
    ASSERT_FALSE(fresh.empty()) << "the fresh program wrote nothing";

    // Change every piece: the star buffers by making a universe (they are
    // given back, never written over), everything else byte by byte.
    starwake::generateUniverse();
    const std::set<std::string> owners = {"starDirections", "starColours", "madeStarDirections",
                                          "madeStarColours"};
    for (const stateobject& o : everyObject()) {
        if (owners.count(o.name) == 0) std::memset(o.address, 0xA5, o.size);
        EXPECT_NE(bytesOf(o), fresh.at(o.name)) << o.name << " was not changed";
    }

    starwake::resetGameState();

    const std::vector<stateobject> all = everyObject();
    EXPECT_EQ(all.size(), fresh.size());
    for (const stateobject& o : all) {
        ASSERT_TRUE(fresh.count(o.name)) << o.name;
        EXPECT_TRUE(bytesOf(o) == fresh.at(o.name)) << o.name << " differs from a fresh start";
    }
}

}  // namespace
