// SPDX-License-Identifier: GPL-2.0-or-later
// The game's state with the values it starts with.
//
// Each subsystem lists its global variables once, in its state file, next to
// their definitions (the definitions give the starting values); state private
// to one file is listed in that file. The list copies those bytes before
// main, while nothing has run yet, and writes them back on a reset: a reset
// leaves the state exactly as a freshly started program has it, without a
// second copy of any starting value that could drift from the first.
//
// A new global goes into a list; the game-state test finds every global of
// the game libraries and fails when one is in no list. Only objects that may
// be copied as bytes can be listed: STATE refuses any other at compile time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace starwake {

// One global: its name (as written in the code), where it lives, its size.
struct stateobject {
    const char* name;
    void* address;
    std::size_t size;
};

template <typename T>
stateobject stateObjectOf(const char* name, T& object) {
    static_assert(std::is_trivially_copyable_v<T>,
                  "a reset writes a global back as bytes: list only what may be copied so");
    return stateobject{name, &object, sizeof object};
}

// Names a global for a state list: STATE(laserHeat).
#define STATE(object) ::starwake::stateObjectOf(#object, object)

class statelist {
public:
    // release, when given, gives up what the listed objects hold (heap
    // buffers); a reset runs every list's release before it writes any
    // bytes back.
    explicit statelist(std::initializer_list<stateobject> objects, void (*release)() = nullptr)
        : objects_(objects), release_(release) {
        for (const stateobject& o : objects_) {
            const auto* bytes = static_cast<const uint8_t*>(o.address);
            start_.insert(start_.end(), bytes, bytes + o.size);
        }
        next_ = first;
        first = this;
    }
    statelist(const statelist&) = delete;
    statelist& operator=(const statelist&) = delete;

    void release() const {
        if (release_ != nullptr) release_();
    }
    // Every object back to its starting bytes.
    void restore() const {
        std::size_t at = 0;
        for (const stateobject& o : objects_) {
            std::memcpy(o.address, start_.data() + at, o.size);
            at += o.size;
        }
    }

    const std::vector<stateobject>& objects() const { return objects_; }
    const statelist* next() const { return next_; }

    // Every list of the program (constant-initialised, so lists made before
    // main in any order all land here).
    static inline statelist* first = nullptr;

private:
    std::vector<stateobject> objects_;
    void (*release_)();
    std::vector<uint8_t> start_;
    statelist* next_ = nullptr;
};

// Every list of the program back to its starting bytes.
inline void restoreEveryState() {
    for (const statelist* list = statelist::first; list != nullptr; list = list->next()) {
        list->release();
    }
    for (const statelist* list = statelist::first; list != nullptr; list = list->next()) {
        list->restore();
    }
}

}  // namespace starwake
