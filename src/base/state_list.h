// SPDX-License-Identifier: GPL-2.0-or-later
// The game's state, subsystem by subsystem, with the values it starts with.
//
// Each subsystem lists its global variables once, in its state file, next to
// their definitions (the definitions give the starting values). The list
// copies those bytes before main, while nothing has run yet, and writes them
// back on a reset: a reset leaves the state exactly as a freshly started
// program has it, without a second copy of any starting value that could
// drift from the first.
//
// A new global goes into its subsystem's list; the game-state test finds
// every global of the game libraries and fails when one is in no list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace starwake {

enum class subsystem : uint8_t { core, sim, net, render, screens, video, devices };

// One global: its name (as written in the code), where it lives, its size.
struct stateobject {
    const char* name;
    void* address;
    std::size_t size;
};

// Names a global for a state list: STATE(laserHeat).
#define STATE(object) \
    ::starwake::stateobject { #object, &(object), sizeof(object) }

class statelist {
public:
    statelist(subsystem owner, std::initializer_list<stateobject> objects)
        : owner_(owner), objects_(objects) {
        for (const stateobject& o : objects_) {
            const auto* bytes = static_cast<const uint8_t*>(o.address);
            start_.insert(start_.end(), bytes, bytes + o.size);
        }
        next_ = first;
        first = this;
    }
    statelist(const statelist&) = delete;
    statelist& operator=(const statelist&) = delete;

    // Every object back to its starting bytes.
    void restore() const {
        std::size_t at = 0;
        for (const stateobject& o : objects_) {
            std::memcpy(o.address, start_.data() + at, o.size);
            at += o.size;
        }
    }

    subsystem owner() const { return owner_; }
    const std::vector<stateobject>& objects() const { return objects_; }
    const statelist* next() const { return next_; }

    // Every list of the program (constant-initialised, so lists made before
    // main in any order all land here).
    static inline statelist* first = nullptr;

private:
    subsystem owner_;
    std::vector<stateobject> objects_;
    std::vector<uint8_t> start_;
    statelist* next_ = nullptr;
};

// Restores every list of one subsystem.
inline void restoreState(subsystem owner) {
    for (const statelist* list = statelist::first; list != nullptr; list = list->next()) {
        if (list->owner() == owner) list->restore();
    }
}

}  // namespace starwake
