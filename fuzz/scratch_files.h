// A private scratch directory of real files for runs that name files: the
// harness makes it once per process under /tmp, empties and fills it again
// for every input, and takes a snapshot of everything in it before and
// after a run. Nothing outside it is ever named to a run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

// Which files stand in the scratch directory beside the text file "a" and
// the other text file "b".
enum ScratchLayout : std::uint8_t {
    HardLinkToA = 1,         // "h", a second name of "a"
    SymlinkToA = 2,          // "l" -> "a"
    SymlinkToB = 4,          // "m" -> "b"
    Folder = 8,              // "d", holding the text file "c"
    SymlinkFromFolder = 16,  // "d/up" -> "../a" (with Folder)
    RestrictedMode = 32,     // "a" has mode 0640 instead of 0644
    StandardInputIsA = 64,   // the run reads "a" as standard input
};

// One file as a snapshot sees it.
struct ScratchEntry {
    char kind;  // 'f' file, 'l' symlink, 'd' directory
    dev_t device;
    ino_t inode;
    mode_t mode;
    std::string bytes;  // a file's contents or a symlink's target
};
using ScratchSnapshot = std::map<std::string, ScratchEntry>;  // by path inside the directory

// The directory's path, made on first use.
const std::string& scratchDirectory();
// Empties the directory and fills it: "a" holds Text.
void fillScratch(std::uint8_t layout, std::string_view text);
ScratchSnapshot snapshotScratch();

}  // namespace fuzz
