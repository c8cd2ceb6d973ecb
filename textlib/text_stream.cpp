// The streams' binding to names and buffers, their opening and closing over
// the host, and the one pending error. Reading is in text_reader.cpp,
// writing in text_writer.cpp.
#include "text_stream.h"

#include <cstring>

#include "host.h"
#include "text_stream_internal.h"

namespace textlib {

namespace streams {

// One number serves every stream, so a failure on one also stops the reads of all the others until
// takeError clears it.
int PendingError = 0;

}  // namespace streams

using namespace streams;

namespace {

// Pointer and size are cleared, so a second call does nothing. The stream's buffer may still point
// into the freed text, so both callers set it back to the block buffer right afterwards.
void releaseWholeText(TextStream& s) {
    if (s.wholeText) host::releaseTextMemory(s.wholeText, s.wholeSize);
    s.wholeText = nullptr;
    s.wholeSize = 0;
}

// Runs only once a handle has been obtained, so a failed open leaves the stream's earlier state as
// it was. A whole text left from earlier use is released here, since assignStream does not touch
// it.
void startMode(TextStream& s, StreamMode mode, host::FileHandle handle) {
    s.mode = mode;
    s.handle = handle;
    s.position = 0;
    s.fill = 0;
    s.dataEnded = false;
    s.endedAtMark = false;
    s.regular = false;
    s.deferredError = 0;
    releaseWholeText(s);
    s.buffer = s.blockBuffer;
    s.bufferSize = s.blockSize;
    // Each open shuts the gate and drops the collector, so an owner must set both after
    // openForWriting, not before.
    s.released = false;
    s.collected = nullptr;
    s.dropped = DroppedText();
    s.lineFeeds = 0;
    s.lineFeedsAfterCr = 0;
}

}  // namespace

// The buffer is borrowed, not copied, and must outlive the stream's use. An open handle is
// forgotten here, not closed, so close the stream first.
void assignStream(TextStream& s, TextView name, std::uint8_t* buffer, std::size_t size) {
    copyString(s.name, name);
    s.target = name.length == 0 ? StreamTarget::Standard : StreamTarget::Named;
    s.mode = StreamMode::Closed;
    s.held = false;
    s.handle = host::NoFile;
    s.blockBuffer = buffer;
    s.blockSize = size;
    s.buffer = buffer;
    s.bufferSize = size;
}

void assignConsole(TextStream& s, std::uint8_t* buffer, std::size_t size) {
    assignStream(s, TextView(), buffer, size);
    // Must follow assignStream, which takes the empty name for the standard target.
    s.target = StreamTarget::Console;
}

// A longer name is never cut, since the cut name could be another file's.
int nameForHost(TextView name, char (&out)[MaxNameLength + 1]) {
    // A name of 79 characters just fits, its zero going to out[79]; one of 80 is refused and
    // leaves the array untouched.
    if (name.length > MaxNameLength) return host::NameTooLongError;
    std::memcpy(out, name.chars, name.length);
    out[name.length] = '\0';
    return 0;
}

int nameForHost(const TextStream& s, char (&out)[MaxNameLength + 1]) {
    return nameForHost(s.name, out);
}

void openForReading(TextStream& s) {
    host::FileHandle handle = host::standardHandle(host::StandardStream::Input);
    int error = s.target == StreamTarget::Named
                    ? 0
                    : host::checkStandardHandle(host::StandardStream::Input);
    if (s.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        error = nameForHost(s, name);
        if (error == 0) error = host::openInputFile(name, handle);
    }
    if (error != 0) return fail(error);
    startMode(s, StreamMode::Reading, handle);
}

void openForWriting(TextStream& s, TextStream* input) {
    const host::StandardStream standard = s.target == StreamTarget::Console
                                              ? host::StandardStream::Console
                                              : host::StandardStream::Output;
    host::FileHandle handle = host::standardHandle(standard);
    int error = 0;
    bool held = false;
    if (s.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        error = nameForHost(s, name);
        host::FileHandle none = host::NoFile;
        // Only an input now being read lends its handle; a null or closed one counts as no file.
        host::FileHandle& in = input && input->mode == StreamMode::Reading ? input->handle : none;
        if (error == 0) error = host::openOutputFile(name, in, handle, held);
    } else {
        error = host::checkStandardHandle(standard);
    }
    if (error != 0) return fail(error);
    startMode(s, StreamMode::Writing, handle);
    // Set after startMode, which leaves this flag alone; closeStream reads it to decide whether
    // the handle is its own to close.
    s.held = held;
    s.passThrough = s.target == StreamTarget::Console || host::passesEveryWrite(handle);
}

void closeStream(TextStream& s) {
    if (s.mode == StreamMode::Closed) return;
    // Flushed first, while mode, handle and buffer are still those of the open stream.
    flushStream(s);
    s.mode = StreamMode::Closed;
    releaseWholeText(s);
    s.buffer = s.blockBuffer;
    s.bufferSize = s.blockSize;
    if (s.target != StreamTarget::Named || s.held || s.handle == host::NoFile) return;
    int error = host::closeHandle(s.handle);
    // Forgotten even when closing failed, so that the same handle is never closed twice.
    s.handle = host::NoFile;
    if (error != 0) fail(error);
}

int takeError() {
    int error = PendingError;
    PendingError = 0;
    return error;
}

}  // namespace textlib
