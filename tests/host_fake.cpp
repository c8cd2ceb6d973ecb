// A third host: the whole host contract on an in-memory system, so that the
// frame's and the streams' fault paths run as unit tests anywhere. It keeps
// to the contract where the frame can see it (the lock and the name checked
// again, the held file replaced by a new file or in place, the refusals that
// send it in place) and records every rule a caller breaks. A run-time stop
// jumps back to runUntilStop instead of ending the process; the programs'
// code in between holds nothing that needs cleaning up.
#include "host_fake.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "host.h"

namespace textlib::host {
const int NameTooLongError = ENAMETOOLONG;
}

namespace hostfake {

namespace {

using textlib::host::FileHandle;
using textlib::host::NoFile;

enum class Lock { None, Shared, Exclusive };

struct Open {
    std::shared_ptr<File> file;
    std::string name;  // the name it was opened by; empty for a standard handle
    std::size_t offset = 0;
    bool open = false;
    bool writing = false;
    Lock lock = Lock::None;
};

struct State {
    System system;
    std::map<std::string, std::shared_ptr<File>> names;
    std::vector<Open> handles;  // indexed by handle; 0, 1 and 2 the standard ones
    std::shared_ptr<File> input;
    std::shared_ptr<File> output;
    std::shared_ptr<File> console;
    std::vector<std::string> violations;
    Route route = Route::None;
    Stop stop;
    int nextId = 1;
    int nextTemporary = 1;
    std::set<const std::uint8_t*> textBlocks;  // memory of takeTextMemory not given back
    std::vector<std::string> arguments;
};

State S;
std::jmp_buf StopPoint;
bool StopArmed = false;

std::shared_ptr<File> newFile(const std::string& bytes, unsigned mode, Kind kind) {
    auto f = std::make_shared<File>();
    f->bytes = bytes;
    f->mode = mode;
    f->kind = kind;
    f->id = S.nextId++;
    return f;
}

void violate(const std::string& what) { S.violations.push_back(what); }

void name(const std::string& n, const std::shared_ptr<File>& f) {
    auto& slot = S.names[n];
    if (slot) --slot->linkCount;
    slot = f;
    ++f->linkCount;
}

void unname(const std::string& n) {
    auto it = S.names.find(n);
    if (it == S.names.end()) return;
    --it->second->linkCount;
    S.names.erase(it);
}

// The file Name names exactly as typed, else (for an input) the first name
// in byte order that matches it when the case of a-z is ignored.
std::shared_ptr<File> lookUp(const std::string& n, bool ignoringCase) {
    if (auto it = S.names.find(n); it != S.names.end()) return it->second;
    if (!ignoringCase) return nullptr;
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (const auto& [other, f] : S.names)
        if (other.size() == n.size() &&
            std::equal(n.begin(), n.end(), other.begin(),
                       [&](char a, char b) { return fold(a) == fold(b); }))
            return f;
    return nullptr;
}

FileHandle newHandle(const std::shared_ptr<File>& f, const std::string& n, bool writing) {
    Open h;
    h.file = f;
    h.name = n;
    h.open = true;
    h.writing = writing;
    S.handles.push_back(h);
    return FileHandle(static_cast<std::intptr_t>(S.handles.size() - 1));
}

Open* opened(FileHandle handle) {
    const auto i = static_cast<std::size_t>(handle);
    if (handle == NoFile || i >= S.handles.size() || !S.handles[i].open) {
        violate("a handle used that is not open");
        return nullptr;
    }
    return &S.handles[i];
}

bool lockedByUs(const File& f, Lock atLeast) {
    for (const Open& h : S.handles)
        if (h.open && h.file.get() == &f && h.lock >= atLeast && h.lock != Lock::None) return true;
    return false;
}

bool otherRunBlocks(const File& f, Lock wanted) {
    if (f.otherRun == OtherRun::Writing) return true;
    return f.otherRun == OtherRun::Reading && wanted == Lock::Exclusive;
}

// Another run's result takes the names of F, scripted to happen the moment
// this run first holds its lock.
void takeOverIfScripted(const std::shared_ptr<File>& f) {
    if (!f->takenOverAtLock) return;
    f->takenOverAtLock = false;
    auto result = newFile(f->takeOverBytes, f->mode, Kind::Regular);
    for (auto& [n, named] : S.names)
        if (named == f) {
            named = result;
            --f->linkCount;
            ++result->linkCount;
        }
}

// Takes Lock on the regular file open on H; FileInUseError when another
// run holds it longer than a run waits.
int takeLock(Open& h, Lock lock) {
    if (otherRunBlocks(*h.file, lock)) return textlib::host::FileInUseError;
    h.lock = lock;
    takeOverIfScripted(h.file);
    return 0;
}

void closeQuietly(FileHandle handle) {
    if (Open* h = opened(handle)) {
        h->open = false;
        h->lock = Lock::None;
    }
}

// Puts Size bytes at Offset of F (at its end for a pipe), as far as its
// write fault and the free room let them go.
int put(File& f, std::size_t offset, const std::uint8_t* data, std::size_t size) {
    if (f.kind != Kind::Regular) offset = f.bytes.size();
    std::size_t fits = size;
    int error = 0;
    if (f.writeFailsAt != Never && offset + size > f.writeFailsAt) {
        fits = f.writeFailsAt > offset ? f.writeFailsAt - offset : 0;
        error = f.writeError;
    }
    if (f.kind == Kind::Regular) {
        const std::size_t end = offset + fits;
        const std::size_t growth = end > f.bytes.size() ? end - f.bytes.size() : 0;
        if (growth > S.system.spaceLeft) {
            fits -= growth - S.system.spaceLeft;
            error = ENOSPC;
        }
        if (offset + fits > f.bytes.size()) {
            if (S.system.spaceLeft != Never) S.system.spaceLeft -= offset + fits - f.bytes.size();
            f.bytes.resize(offset + fits);
        }
    }
    if (f.kind == Kind::Regular)
        f.bytes.replace(offset, fits, reinterpret_cast<const char*>(data), fits);
    else f.bytes.append(reinterpret_cast<const char*>(data), fits);
    return error;
}

void cut(File& f, std::size_t size) {
    if (size < f.bytes.size() && S.system.spaceLeft != Never)
        S.system.spaceLeft += f.bytes.size() - size;
    f.bytes.resize(size);
}

int replaceInPlace(File& f, const std::uint8_t* text, std::size_t size) {
    // The new size is reserved before the first byte is changed.
    const std::size_t growth = size > f.bytes.size() ? size - f.bytes.size() : 0;
    if (growth > S.system.spaceLeft) return ENOSPC;
    if (int error = put(f, 0, text, size); error != 0) return error;
    cut(f, size);
    S.route = Route::InPlace;
    return 0;
}

// The temporary file of a replacement goes, with the room it took.
int dropTemporary(const std::string& temporary, File& fresh, int error) {
    cut(fresh, 0);
    unname(temporary);
    return error;
}

// Writes Text to a new file beside the held one and renames it over Name;
// sets InPlace instead where the new file cannot carry the old one's mode
// or the directory refuses the rename.
int replaceByRename(const std::string& n, File& old, const std::uint8_t* text, std::size_t size,
                    bool& inPlace) {
    const std::string temporary = n + ".~" + std::to_string(S.nextTemporary++);
    auto fresh = newFile("", 0600, Kind::Regular);
    fresh->writeFailsAt = old.writeFailsAt;  // the disk under the held file
    fresh->writeError = old.writeError;
    name(temporary, fresh);
    if (int error = put(*fresh, 0, text, size); error != 0)
        return dropTemporary(temporary, *fresh, error);
    fresh->writeFailsAt = Never;
    fresh->mode = S.system.modeRefused ? old.mode & ~02000u : old.mode;
    // A file that does not carry every permission bit of the old one would
    // change who may do what with it: the old one is rewritten instead.
    inPlace = fresh->mode != old.mode;
    if (inPlace) return dropTemporary(temporary, *fresh, 0);
    // A directory that refuses the rename (EXDEV, EBUSY, EPERM) leaves the
    // old file to be rewritten in place.
    inPlace = S.system.renameRefused;
    if (inPlace) return dropTemporary(temporary, *fresh, 0);
    unname(temporary);
    name(n, fresh);
    S.route = Route::Renamed;
    return 0;
}

}  // namespace

// ---- The controls -----------------------------------------------------------

void reset() {
    S = State();
    S.input = newFile("", 0600, Kind::Pipe);
    S.output = newFile("", 0600, Kind::Pipe);
    S.console = newFile("", 0620, Kind::Pipe);
    S.console->terminal = true;
    newHandle(S.input, "", false);
    newHandle(S.output, "", true);
    newHandle(S.console, "", true);
}

System& system() { return S.system; }

File& addFile(const std::string& n, const std::string& bytes, unsigned mode, Kind kind) {
    auto f = newFile(bytes, mode, kind);
    name(n, f);
    return *f;
}

void addLink(const std::string& existing, const std::string& n) { name(n, S.names.at(existing)); }

File* find(const std::string& n) {
    auto it = S.names.find(n);
    return it == S.names.end() ? nullptr : it->second.get();
}

std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& entry : S.names) all.push_back(entry.first);
    return all;
}

File& standardInput() { return *S.handles[0].file; }
File& standardOutput() { return *S.output; }
File& console() { return *S.console; }

void inputFromFile(const std::string& n) {
    S.input = S.names.at(n);
    S.handles[0].file = S.input;
}

void closeStandardInput() { S.handles[0].open = false; }
void closeStandardOutput() { S.handles[1].open = false; }

Route lastRoute() { return S.route; }
const Stop& lastStop() { return S.stop; }

int textMemoryHeld() { return static_cast<int>(S.textBlocks.size()); }

int openHandles() {
    int count = 0;
    for (std::size_t i = 3; i < S.handles.size(); ++i) count += S.handles[i].open;
    return count;
}

std::vector<std::string> takeViolations() {
    std::vector<std::string> taken;
    taken.swap(S.violations);
    return taken;
}

bool runUntilStop(void (*body)()) {
    S.stop = Stop();
    StopArmed = true;
    if (setjmp(StopPoint) == 0) body();
    StopArmed = false;
    return S.stop.stopped;
}

}  // namespace hostfake

// ---- The host contract --------------------------------------------------------

namespace textlib::host {

using hostfake::File;
using hostfake::Kind;
using hostfake::Open;
using hostfake::S;

FileHandle standardHandle(StandardStream stream) { return FileHandle(static_cast<int>(stream)); }

void startProcess(int argc, char** argv) { S.arguments.assign(argv + (argc > 0), argv + argc); }

CommandText readCommandTail() {
    CommandText line;
    for (const std::string& argument : S.arguments) {
        if (!line.text.empty()) line.text += ' ';
        line.text += argument;
    }
    return line;
}

void stopProcess(const char* line, std::size_t length, int exitCode) {
    if (S.handles[1].open) S.handles[1].file->bytes.append(line, length);
    S.stop = {true, std::string(line, length), exitCode};
    for (Open& h : S.handles) h.lock = hostfake::Lock::None;
    for (std::size_t i = 3; i < S.handles.size(); ++i) S.handles[i].open = false;
    S.textBlocks.clear();
    if (!hostfake::StopArmed) {
        std::fprintf(stderr, "run-time stop outside runUntilStop: %.*s", static_cast<int>(length),
                     line);
        std::abort();
    }
    std::longjmp(hostfake::StopPoint, 1);
}

int openInputFile(const char* name, FileHandle& handle) {
    auto f = hostfake::lookUp(name, true);
    if (!f) return ENOENT;
    if (f->kind == Kind::Directory) return EISDIR;
    handle = hostfake::newHandle(f, name, false);
    return 0;
}

int checkStandardHandle(StandardStream stream) {
    const Open& h = S.handles[static_cast<std::size_t>(stream)];
    if (!h.open) return EBADF;
    if (stream == StandardStream::Input && h.file->kind == Kind::Directory) return EISDIR;
    return 0;
}

bool namesSameFifo(const char* input, const char* output) {
    auto a = hostfake::lookUp(input, true);
    return a && a->kind == Kind::Pipe && a == hostfake::lookUp(output, false);
}

int regularFileRest(FileHandle input, std::size_t& rest) {
    Open* h = hostfake::opened(input);
    if (!h) return EBADF;
    if (h->file->kind != Kind::Regular) return ESPIPE;
    const std::size_t size = h->file->bytes.size();
    rest = h->offset < size ? size - h->offset : 0;
    return 0;
}

int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    Open* h = hostfake::opened(handle);
    if (!h || h->writing) return EBADF;
    File& f = *h->file;
    if (f.kind == Kind::Regular && !hostfake::lockedByUs(f, hostfake::Lock::Shared))
        hostfake::violate("a regular file read without its lock");
    if (f.cutAtFirstRead != hostfake::Never) {
        hostfake::cut(f, f.cutAtFirstRead);
        f.cutAtFirstRead = hostfake::Never;
    }
    if (f.readFailsAt != hostfake::Never && h->offset >= f.readFailsAt) return f.readError;
    std::size_t n = h->offset < f.bytes.size() ? f.bytes.size() - h->offset : 0;
    n = std::min(n, size);
    if (f.readChunk != 0) n = std::min(n, f.readChunk);
    if (f.readFailsAt != hostfake::Never) n = std::min(n, f.readFailsAt - h->offset);
    std::memcpy(buffer, f.bytes.data() + h->offset, n);
    h->offset += n;
    count = n;
    return 0;
}

std::uint8_t* takeTextMemory(std::size_t size) {
    if (S.system.textMemoryRefused) return nullptr;
    auto* memory = new std::uint8_t[size];
    S.textBlocks.insert(memory);
    return memory;
}

// Memory that a stopped run kept comes back in a later run.
void releaseTextMemory(std::uint8_t* memory, std::size_t) {
    S.textBlocks.erase(memory);
    delete[] memory;
}

// Count is also, on a failure, what was read before it.
int readRegularFile(FileHandle input, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    while (count < size) {
        std::size_t n = 0;
        if (int error = readBlock(input, buffer + count, size - count, n); error != 0) return error;
        if (n == 0) break;
        count += n;
    }
    return 0;
}

int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size) {
    Open* h = hostfake::opened(handle);
    if (!h || !h->writing) return EBADF;
    File& f = *h->file;
    if (!h->name.empty() && f.kind == Kind::Regular) {
        if (!hostfake::lockedByUs(f, hostfake::Lock::Exclusive))
            hostfake::violate("a named output written without its lock");
        if (f.linkCount == 0) hostfake::violate("a write to a file that has no name left");
    }
    const int error = hostfake::put(f, h->offset, data, size);
    if (f.kind == Kind::Regular) h->offset = std::min(h->offset + size, f.bytes.size());
    return error;
}

int closeHandle(FileHandle handle) {
    Open* h = hostfake::opened(handle);
    if (!h) return EBADF;
    h->open = false;
    h->lock = hostfake::Lock::None;
    return h->file->closeError;
}

bool passesEveryWrite(FileHandle handle) {
    const Open* h = hostfake::opened(handle);
    return h && h->file->terminal;
}

int lockInput(const char* name, FileHandle& input) {
    for (;;) {
        Open* h = hostfake::opened(input);
        if (!h) return EBADF;
        if (h->file->kind != Kind::Regular) return 0;
        if (int error = hostfake::takeLock(*h, hostfake::Lock::Shared); error != 0) return error;
        if (!name || hostfake::lookUp(name, true) == h->file) return 0;
        // Another run's result took the name: read what it holds now.
        hostfake::closeQuietly(input);
        if (int error = openInputFile(name, input); error != 0) return error;
    }
}

void unlockInput(FileHandle input) {
    if (Open* h = hostfake::opened(input)) h->lock = hostfake::Lock::None;
}

int openOutputFile(const char* name, FileHandle& input, FileHandle& output, bool& held) {
    held = false;
    for (;;) {
        auto f = hostfake::lookUp(name, false);
        if (!f) {
            f = hostfake::newFile("", 0666 & ~S.system.umask, Kind::Regular);
            hostfake::name(name, f);
        }
        if (f->kind == Kind::Directory) return EISDIR;
        output = hostfake::newHandle(f, name, true);
        const Open* in = input == NoFile ? nullptr : hostfake::opened(input);
        if (!in || in->file != f) return 0;
        if (f->kind != Kind::Regular) {
            // A FIFO opened at both ends by one run waits on itself for ever.
            hostfake::violate("a FIFO opened as its own output");
            hostfake::closeQuietly(output);
            return EINVAL;
        }
        if (int error = hostfake::takeLock(S.handles[static_cast<std::size_t>(output)],
                                           hostfake::Lock::Exclusive);
            error != 0) {
            hostfake::closeQuietly(output);
            return error;
        }
        if (hostfake::lookUp(name, false) == f) {
            held = true;
            return 0;
        }
        // Another run's result took the name: start over on what it holds,
        // the input too where it was opened by a name.
        hostfake::closeQuietly(output);
        const std::string inputName = in->name;
        if (inputName.empty()) continue;
        hostfake::closeQuietly(input);
        if (int error = openInputFile(inputName.c_str(), input); error != 0) return error;
    }
}

int startOutput(const char* name, FileHandle& output) {
    for (;;) {
        Open* h = hostfake::opened(output);
        if (!h) return EBADF;
        if (!name || h->file->kind != Kind::Regular) return 0;
        if (int error = hostfake::takeLock(*h, hostfake::Lock::Exclusive); error != 0) return error;
        if (hostfake::lookUp(name, false) == h->file) {
            hostfake::cut(*h->file, 0);
            h->offset = 0;
            return 0;
        }
        hostfake::closeQuietly(output);
        FileHandle none = NoFile;
        bool held = false;
        if (int error = openOutputFile(name, none, output, held); error != 0) return error;
    }
}

int replaceHeldFile(const char* name, FileHandle held, const std::uint8_t* text, std::size_t size) {
    Open* h = hostfake::opened(held);
    if (!h) return EBADF;
    File& old = *h->file;
    if (!hostfake::lockedByUs(old, hostfake::Lock::Exclusive))
        hostfake::violate("a held file replaced without its lock");
    // Other links would keep the old text: such a file is rewritten in place.
    bool inPlace = old.linkCount > 1;
    int error = inPlace ? 0 : hostfake::replaceByRename(name, old, text, size, inPlace);
    if (error == 0 && inPlace) error = hostfake::replaceInPlace(old, text, size);
    hostfake::closeQuietly(held);  // the hold ends, whatever became of the text
    return error;
}

}  // namespace textlib::host
