#include "text_stream.h"

#include <cstring>

#include "host.h"

namespace textlib {

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

int PendingError = 0;

void fail(int error) {
    if (PendingError == 0) PendingError = error;
}

// The name as the host wants it: zero-terminated. A longer name is never
// cut, since the cut name could be another file's.
int nameForHost(const TextStream& s, char (&out)[MaxNameLength + 1]) {
    if (s.name.length > MaxNameLength) return host::NameTooLongError;
    std::memcpy(out, s.name.chars, s.name.length);
    out[s.name.length] = '\0';
    return 0;
}

void startMode(TextStream& s, StreamMode mode, host::FileHandle handle) {
    s.mode = mode;
    s.handle = handle;
    s.position = 0;
    s.fill = 0;
    s.dataEnded = false;
}

// Brings the next block of input into the buffer; false at the end of the
// data or on a failure, which is then returned in Error.
bool refill(TextStream& s, int& error) {
    error = 0;
    if (s.dataEnded || s.mode != StreamMode::Reading) return false;
    std::size_t count = 0;
    error = host::readBlock(s.handle, s.buffer, s.bufferSize, count);
    if (error != 0) return false;
    // Ctrl-Z ends the input wherever it stands and nothing behind it is ever
    // read, so the block is cut in front of it and the data ends there; the
    // line scan then looks for CR alone.
    if (const void* mark = std::memchr(s.buffer, EndOfInputMark, count)) {
        count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - s.buffer);
        s.dataEnded = true;
    }
    s.position = 0;
    s.fill = count;
    if (count == 0) s.dataEnded = true;
    return count > 0;
}

// In readLine a failed read is an ordinary read error.
bool refillForLine(TextStream& s) {
    int error;
    bool more = refill(s, error);
    if (error != 0) fail(error);
    return more;
}

void flush(TextStream& s) {
    std::size_t n = s.position;
    s.position = 0;
    int error = host::writeBlock(s.handle, s.buffer, n);
    if (error != 0) fail(error);
}

bool writable(const TextStream& s) { return PendingError == 0 && s.mode == StreamMode::Writing; }

// Writes bytes that fill the buffer, passing each full buffer on.
void putAcross(TextStream& s, const std::uint8_t* data, std::size_t n) {
    while (n > 0 && PendingError == 0) {
        std::size_t room = s.bufferSize - s.position;
        std::size_t k = n < room ? n : room;
        std::memcpy(s.buffer + s.position, data, k);
        s.position += k;
        data += k;
        n -= k;
        if (s.position == s.bufferSize) flush(s);
    }
}

inline void put(TextStream& s, const std::uint8_t* data, std::size_t n) {
    if (n < s.bufferSize - s.position) {  // the usual case: it fits and leaves room
        std::memcpy(s.buffer + s.position, data, n);
        s.position += n;
    } else {
        putAcross(s, data, n);
    }
}

// Ends one write call: a character device gets what was written at once.
void endWriteCall(TextStream& s) {
    if (s.passThrough && s.position > 0 && PendingError == 0) flush(s);
}

}  // namespace

void assignStream(TextStream& s, TextView name, std::uint8_t* buffer, std::size_t size) {
    copyString(s.name, name);
    s.target = name.length == 0 ? StreamTarget::Standard : StreamTarget::Named;
    s.mode = StreamMode::Closed;
    s.held = false;
    s.handle = host::NoFile;
    s.buffer = buffer;
    s.bufferSize = size;
}

void assignConsole(TextStream& s, std::uint8_t* buffer, std::size_t size) {
    assignStream(s, TextView(), buffer, size);
    s.target = StreamTarget::Console;
}

void openForReading(TextStream& s) {
    host::FileHandle handle = host::standardHandle(host::StandardStream::Input);
    int error = s.target == StreamTarget::Named ? 0 : host::checkStandardHandle(host::StandardStream::Input);
    if (s.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        error = nameForHost(s, name);
        if (error == 0) error = host::openInputFile(name, handle);
    }
    if (error != 0) return fail(error);
    startMode(s, StreamMode::Reading, handle);
}

void openForWriting(TextStream& s, const TextStream* input) {
    const host::StandardStream standard =
        s.target == StreamTarget::Console ? host::StandardStream::Console : host::StandardStream::Output;
    host::FileHandle handle = host::standardHandle(standard);
    int error = 0;
    bool held = false;
    if (s.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        error = nameForHost(s, name);
        const host::FileHandle inputHandle = input && input->mode == StreamMode::Reading ? input->handle : host::NoFile;
        if (error == 0) error = host::createOutputFile(name, inputHandle, handle, held);
    } else {
        error = host::checkStandardHandle(standard);
    }
    if (error != 0) return fail(error);
    startMode(s, StreamMode::Writing, handle);
    s.held = held;
    s.passThrough = s.target == StreamTarget::Console || host::isCharacterDevice(handle);
}

void releaseOutput(TextStream& s) {
    if (PendingError != 0 || s.mode != StreamMode::Writing || s.target != StreamTarget::Named) return;
    int error = s.held ? host::startReplacement(s.handle) : host::startOutput(s.handle);
    if (error != 0) fail(error);
}

void closeStream(TextStream& s) {
    if (s.mode == StreamMode::Closed) return;
    if (s.mode == StreamMode::Writing && s.position > 0 && PendingError == 0) flush(s);
    s.mode = StreamMode::Closed;
    if (s.target != StreamTarget::Named) return;
    int error = 0;
    if (!s.held) error = host::closeHandle(s.handle);
    else if (PendingError == 0) error = host::commitReplacement(s.handle);
    else host::dropReplacement(s.handle);  // the last block did not reach the new file
    s.held = false;
    s.handle = host::NoFile;
    if (error != 0) fail(error);
}

void discardReplacement(TextStream& s) {
    if (!s.held || s.mode == StreamMode::Closed) return;
    host::dropReplacement(s.handle);
    s.mode = StreamMode::Closed;
    s.held = false;
    s.handle = host::NoFile;
}

bool atEnd(TextStream& s) {
    if (PendingError != 0) return true;
    if (s.position < s.fill) return false;  // no Ctrl-Z stands in the buffer
    int error;
    bool more = refill(s, error);
    if (error != 0) fail(error);
    return !more;
}

void readLine(TextStream& s, BoundedString& line) {
    line.length = 0;
    if (PendingError != 0 || s.mode != StreamMode::Reading) return;
    for (;;) {
        if (s.position == s.fill && !refillForLine(s)) return;
        const std::uint8_t* p = s.buffer + s.position;
        std::size_t avail = s.fill - s.position;
        const void* cr = std::memchr(p, CR, avail);
        std::size_t n = cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - p) : avail;
        std::size_t keep = n < 255u - line.length ? n : 255u - line.length;
        std::memcpy(line.chars + line.length, p, keep);
        line.length = static_cast<std::uint8_t>(line.length + keep);
        s.position += n;
        if (n < avail) break;
    }
    ++s.position;  // the CR
    if (s.position == s.fill && !refillForLine(s)) return;
    if (s.buffer[s.position] == LF) ++s.position;
}

void writeText(TextStream& s, TextView text) {
    if (!writable(s)) return;
    put(s, text.chars, text.length);
    endWriteCall(s);
}

void writeNumber(TextStream& s, long value) {
    if (!writable(s)) return;
    std::uint8_t digits[24];
    std::size_t n = sizeof digits;
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--n] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) digits[--n] = '-';
    put(s, digits + n, sizeof digits - n);
    endWriteCall(s);
}

void writeLineEnd(TextStream& s) {
    static const std::uint8_t lineEnd[2] = {CR, LF};
    if (!writable(s)) return;
    put(s, lineEnd, 2);
    endWriteCall(s);
}

int takeError() {
    int error = PendingError;
    PendingError = 0;
    return error;
}

}  // namespace textlib

// ---- Lines without a copy ----------------------------------------------------
namespace textlib {

TextView readLineInPlace(TextStream& s, BoundedString& spare) {
    if (PendingError == 0 && s.mode == StreamMode::Reading && s.position < s.fill) {
        const std::uint8_t* p = s.buffer + s.position;
        const std::size_t avail = s.fill - s.position;
        const void* cr = std::memchr(p, CR, avail);
        const std::size_t n = cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - p) : avail;
        // Whether an LF follows the CR is known only when that byte is here.
        if (n + 1 < avail) {
            s.position += n + 1 + (p[n + 1] == LF ? 1 : 0);
            return TextView(p, static_cast<std::uint8_t>(n < 255 ? n : 255));
        }
    }
    readLine(s, spare);
    return spare;
}

int readBufferedLines(TextStream& s, bool (*take)(TextView line)) {
    if (PendingError != 0 || s.mode != StreamMode::Reading) return 0;
    // The scan runs on its own pointers, which Take cannot reach, and puts
    // the position back once at the end.
    const std::uint8_t* p = s.buffer + s.position;
    const std::uint8_t* const end = s.buffer + s.fill;
    int taken = 0;
    for (;;) {
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(p, CR, static_cast<std::size_t>(end - p)));
        if (!cr || cr + 1 >= end) break;  // whether an LF follows is not known yet
        const std::size_t n = static_cast<std::size_t>(cr - p);
        if (!take(TextView(p, static_cast<std::uint8_t>(n < 255 ? n : 255)))) break;
        p = cr + 1 + (cr[1] == LF ? 1 : 0);
        ++taken;
    }
    s.position = static_cast<std::size_t>(p - s.buffer);
    return taken;
}

void writeTableLines(TextStream& s, const std::uint32_t* table, int count, EntryText textOf) {
    static const std::uint8_t lineEnd[2] = {CR, LF};
    if (s.passThrough) {
        for (int i = 0; i < count && writable(s); ++i) writeTextLine(s, textOf(table[i]));
        return;
    }
    if (!writable(s)) return;
    // The usual line fits the buffer and leaves room; it goes in through a
    // local pointer, and only a line that fills the buffer, which may flush
    // it and fail, goes through put with the stream's position.
    std::uint8_t* at = s.buffer + s.position;
    const std::uint8_t* const limit = s.buffer + s.bufferSize;
    for (int i = 0; i < count; ++i) {
        const TextView text = textOf(table[i]);
        if (text.length + 2 < limit - at) {
            std::memcpy(at, text.chars, text.length);
            at[text.length] = CR;
            at[text.length + 1] = LF;
            at += text.length + 2;
        } else {
            s.position = static_cast<std::size_t>(at - s.buffer);
            put(s, text.chars, text.length);
            put(s, lineEnd, 2);
            if (PendingError != 0) return;
            at = s.buffer + s.position;
        }
    }
    s.position = static_cast<std::size_t>(at - s.buffer);
}

void writeTextLine(TextStream& s, TextView text) {
    static const std::uint8_t lineEnd[2] = {CR, LF};
    if (s.passThrough) {
        writeText(s, text);
        writeLineEnd(s);
        return;
    }
    if (!writable(s)) return;
    put(s, text.chars, text.length);
    put(s, lineEnd, 2);
}

}  // namespace textlib
