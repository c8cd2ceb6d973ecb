/*
 * A single fill mark moves through one block from malloc: each granted request advances it, and
 * resetting it to zero frees everything at once.
 */
#include "item_arena.h"

#include <cstdlib>

namespace textlib {

namespace {

std::uint8_t* Base = nullptr;
std::uint32_t Size = 0;
std::uint32_t Used = 0;

}  // namespace

void takeArena() {
    if (Base) return;
    // Each refusal halves the request: 655360, then 327680, and so on.
    for (std::uint32_t want = ArenaSize; want > 0 && !Base; want /= 2) {
        Base = static_cast<std::uint8_t*>(std::malloc(want));
        if (Base) Size = want;
    }
}

void openArena() { Used = 0; }

bool countItem(std::uint32_t size) {
    // Used never exceeds Size, so this subtraction cannot wrap, while Used + size could.
    if (size > Size - Used) return false;
    Used += size;
    return true;
}

std::uint32_t freeRoom() { return Size - Used; }

std::uint8_t* allocateItem(std::uint32_t size) {
    std::uint8_t* item = Base + Used;
    return countItem(size) ? item : nullptr;
}

void releaseArena() { Used = 0; }

std::uint32_t itemOffset(const std::uint8_t* item) {
    return static_cast<std::uint32_t>(item - Base);
}

std::uint8_t* itemAt(std::uint32_t offset) { return Base + offset; }

}  // namespace textlib
