// The item arena: one block taken when the process starts, from which the
// readers carve their records at exactly the size asked for. Nothing is given
// back on its own; the whole arena is emptied in one step.
#pragma once

#include <cstdint>

namespace textlib {

constexpr std::uint32_t ArenaSize = 655360;

// Takes the arena block from the host: ArenaSize bytes, or all it grants.
void takeArena();
// Starts a run with the whole arena free.
void openArena();
// A block of exactly Size bytes, or nullptr when it does not fit.
std::uint8_t* allocateItem(std::uint32_t size);
// Takes Size bytes of the room for a record kept elsewhere (a line that
// stays where it was read), exactly as allocateItem would; false when they
// do not fit.
bool countItem(std::uint32_t size);
// The room left: a block of more bytes does not fit.
std::uint32_t freeRoom();
// Gives every block back at once.
void releaseArena();
// Blocks are also known by their offset inside the arena.
std::uint32_t itemOffset(const std::uint8_t* item);
std::uint8_t* itemAt(std::uint32_t offset);

}  // namespace textlib
