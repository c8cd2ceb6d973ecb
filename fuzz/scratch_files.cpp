/*
 * Keeps a directory of real files, fills it and records its state. The first call of
 * scratchDirectory makes the directory, and pathOf builds the other paths on it. fillScratch
 * empties it and lays out the files the layout bits ask for; snapshotScratch walks the tree into a
 * map keyed by inner path, so the states before and after a run can be compared.
 */
#include "scratch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "property_check.h"

namespace fuzz {

namespace {

[[noreturn]] void setupFailed(const std::string& what) {
    propertyFailed("fuzz harness: " + what + ": " + std::strerror(errno));
}

std::string pathOf(const std::string& name) { return scratchDirectory() + "/" + name; }

// The mode given to open is narrowed by the umask (0644 under 077 becomes 0600), so fchmod then
// sets the exact bits.
void writeFile(const std::string& name, std::string_view bytes, mode_t mode) {
    int fd = ::open(pathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) setupFailed("cannot create " + name);
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        setupFailed("cannot write " + name);
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

// Deletes what is inside path but not path itself, so fillScratch can refill the same directory. A
// subdirectory is emptied first because rmdir takes only empty ones; lstat makes a symlink an
// entry to unlink and not a way into its target.
void removeTree(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string inner = path + "/" + name;
        struct stat st;
        if (::lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            removeTree(inner);
            ::rmdir(inner.c_str());
        } else {
            ::unlink(inner.c_str());
        }
    }
    ::closedir(d);
}

std::string contentsOf(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

void snapshotInto(ScratchSnapshot& snapshot, const std::string& inside) {
    const std::string path = inside.empty() ? scratchDirectory() : pathOf(inside);
    DIR* d = ::opendir(path.c_str());
    if (!d) setupFailed("cannot read " + path);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string key = inside.empty() ? name : inside + "/" + name;
        struct stat st;
        // lstat describes a link itself, so "l" is recorded with its own inode, while "a" and its
        // hard link "h" show the same one.
        if (::lstat(pathOf(key).c_str(), &st) != 0) setupFailed("cannot examine " + key);
        ScratchEntry entry{'f', st.st_dev, st.st_ino, st.st_mode, {}};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t n = ::readlink(pathOf(key).c_str(), target, sizeof target);
            entry.kind = 'l';
            // readlink adds no terminating null, so its count gives the length.
            entry.bytes.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else {
            entry.bytes = contentsOf(pathOf(key));
        }
        snapshot[key] = entry;
        if (entry.kind == 'd') snapshotInto(snapshot, key);
    }
    ::closedir(d);
}

// Removed at exit, after every static string is gone, so it is kept as
// plain characters.
char MadeDirectory[] = "/tmp/fuzz-files-XXXXXX";

void removeMadeDirectory() {
    removeTree(MadeDirectory);
    ::rmdir(MadeDirectory);
}

}  // namespace

const std::string& scratchDirectory() {
    static const std::string dir = [] {
        // mkdtemp writes the chosen name over the X characters in MadeDirectory, which is how the
        // exit handler knows what to remove.
        if (!::mkdtemp(MadeDirectory)) setupFailed("cannot make the scratch directory");
        std::atexit(removeMadeDirectory);
        return std::string(MadeDirectory);
    }();
    return dir;
}

// "a" must exist before link can give it a second name, and "d" before anything is put in it.
// Layout 9 (HardLinkToA and Folder) gives "a", "b", "h", "d" and "d/c".
void fillScratch(std::uint8_t layout, std::string_view text) {
    removeTree(scratchDirectory());
    writeFile("a", text, layout & RestrictedMode ? 0640 : 0644);
    writeFile("b", "b2\r\nb1\r\n", 0644);
    if (layout & HardLinkToA) ::link(pathOf("a").c_str(), pathOf("h").c_str());
    if (layout & SymlinkToA) ::symlink("a", pathOf("l").c_str());
    if (layout & SymlinkToB) ::symlink("b", pathOf("m").c_str());
    if (layout & Folder) {
        ::mkdir(pathOf("d").c_str(), 0755);
        writeFile("d/c", "c2\r\nc1\r\n", 0644);
        if (layout & SymlinkFromFolder) ::symlink("../a", pathOf("d/up").c_str());
    }
}

ScratchSnapshot snapshotScratch() {
    ScratchSnapshot snapshot;
    snapshotInto(snapshot, "");
    return snapshot;
}

}  // namespace fuzz
