#include "text_stream.h"

#include <charconv>
#include <cstring>

#include "host.h"

namespace textlib {

namespace {

constexpr std::uint8_t CR = CarriageReturn;
constexpr std::uint8_t LF = LineFeed;
constexpr std::uint8_t LineEnd[2] = {CR, LF};

// A regular input up to this size is read whole in one piece; the rest of a
// larger one follows in blocks.
constexpr std::size_t MostWholeText = std::size_t(8) << 20;

int PendingError = 0;

void fail(int error) {
    if (PendingError == 0) PendingError = error;
}

void releaseWholeText(TextStream& s) {
    if (s.wholeText) host::releaseTextMemory(s.wholeText, s.wholeSize);
    s.wholeText = nullptr;
    s.wholeSize = 0;
}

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
    s.released = false;
    s.collected = nullptr;
    s.dropped = DroppedText();
    s.lineFeeds = 0;
    s.lineFeedsAfterCr = 0;
}

// The LF codes among N bytes at P. Each line that ends in CR LF has one;
// any other tells of Unix or mixed line ends. Counted in runs of bytes whose
// count fits a byte, a loop the compiler turns into vector code.
std::uint64_t countLineFeeds(const std::uint8_t* p, std::size_t n) {
    constexpr std::size_t Run = 240;  // at most 255, a multiple of 16
    std::uint64_t count = 0;
    for (; n >= Run; p += Run, n -= Run) {
        std::uint8_t inRun = 0;
#pragma GCC unroll 15
        for (std::size_t i = 0; i < Run; ++i)
            inRun = static_cast<std::uint8_t>(inRun + (p[i] == LF));
        count += inRun;
    }
    for (std::size_t i = 0; i < n; ++i) count += p[i] == LF;
    return count;
}

// True when nothing but Ctrl-Z codes stands from P to End.
bool onlyMarks(const std::uint8_t* p, const std::uint8_t* end) {
    for (; p < end; ++p)
        if (*p != EndOfInputMark) return false;
    return true;
}

// Ctrl-Z ends the input wherever it stands and nothing behind it is ever
// read, so the Count bytes new in the buffer are cut in front of it and the
// data ends there; the line scan then looks for CR alone. The bytes kept.
std::size_t cutAtMark(TextStream& s, std::size_t count) {
    const void* mark = std::memchr(s.buffer, EndOfInputMark, count);
    if (mark) {
        const auto* at = static_cast<const std::uint8_t*>(mark);
        if (!onlyMarks(at, s.buffer + count)) s.dropped.textAfterMark = true;
        s.dataEnded = true;
        s.endedAtMark = true;
        count = static_cast<std::size_t>(at - s.buffer);
    }
    s.lineFeeds += countLineFeeds(s.buffer, count);
    return count;
}

// Behind the whole text read in one piece, the rest goes through the block
// buffer; the lines seen in the whole text stay where they are.
void leaveWholeText(TextStream& s) {
    s.buffer = s.blockBuffer;
    s.bufferSize = s.blockSize;
}

// Brings the next block of input into the buffer; false at the end of the
// data or on a failure, which is then the pending error.
bool refill(TextStream& s) {
    if (s.dataEnded || s.mode != StreamMode::Reading) return false;
    if (s.buffer != s.blockBuffer) leaveWholeText(s);
    if (s.deferredError != 0) {
        fail(s.deferredError);
        s.deferredError = 0;
        return false;
    }
    std::size_t count = 0;
    if (int error = host::readBlock(s.handle, s.buffer, s.bufferSize, count); error != 0) {
        fail(error);
        return false;
    }
    count = cutAtMark(s, count);
    s.position = 0;
    s.fill = count;
    if (count == 0) s.dataEnded = true;
    return count > 0;
}

// The part of a line that stands in the buffer: from its start up to the CR
// that ends it, or up to the end of the buffer when no CR stands there.
struct LinePart {
    const std::uint8_t* end;  // the CR, or the end of the buffer
    std::uint8_t keep;        // how many of its characters the line keeps
};

// The line scanner, under every reader. Finds the end of the line part at P
// before End, given what the line kept from its parts before (nothing when
// the line starts at P). What lies beyond the line's 255th character is
// dropped; S records that cut.
inline LinePart scanLine(TextStream& s, const std::uint8_t* p, const std::uint8_t* end,
                         TextView kept) {
    const auto* cr =
        static_cast<const std::uint8_t*>(std::memchr(p, CR, static_cast<std::size_t>(end - p)));
    const std::uint8_t* stop = cr ? cr : end;
    const std::size_t n = static_cast<std::size_t>(stop - p);
    const std::size_t room = MaxStringLength - kept.length;
    if (n <= room) return {stop, static_cast<std::uint8_t>(n)};
    s.dropped.lineCut = true;
    return {stop, static_cast<std::uint8_t>(room)};
}

void flush(TextStream& s) {
    std::size_t n = s.position;
    s.position = 0;
    if (!s.released) return fail(HeldBackError);
    if (s.collected) {
        s.collected->insert(s.collected->end(), s.buffer, s.buffer + n);
        return;
    }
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

// The gathering writer's place in the buffer of S. The usual line fits the
// buffer and leaves room; it goes in through this local pointer, and only a
// line that fills the buffer, which may flush it and fail, goes through the
// stream's position.
struct Gathering {
    TextStream& s;
    std::uint8_t* at;
    const std::uint8_t* limit;
};

// Text and CR LF, as writeText and writeLineEnd put them; false once a write
// failed.
inline bool gatherLine(Gathering& g, TextView text) {
    if (text.length + 2 < g.limit - g.at) [[likely]] {
        std::memcpy(g.at, text.chars, text.length);
        g.at[text.length] = CR;
        g.at[text.length + 1] = LF;
        g.at += text.length + 2;
        return true;
    }
    g.s.position = static_cast<std::size_t>(g.at - g.s.buffer);
    writeText(g.s, text);
    writeLineEnd(g.s);
    g.at = g.s.buffer + g.s.position;
    return PendingError == 0;
}

// Bytes of any length, as a run of writeText calls puts them; false once a
// write failed.
inline bool gatherBytes(Gathering& g, ItemText text) {
    if (text.length < static_cast<std::size_t>(g.limit - g.at)) [[likely]] {
        std::memcpy(g.at, text.chars, text.length);
        g.at += text.length;
        return true;
    }
    g.s.position = static_cast<std::size_t>(g.at - g.s.buffer);
    put(g.s, text.chars, text.length);
    g.at = g.s.buffer + g.s.position;
    return PendingError == 0;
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
    s.blockBuffer = buffer;
    s.blockSize = size;
    s.buffer = buffer;
    s.bufferSize = size;
}

void assignConsole(TextStream& s, std::uint8_t* buffer, std::size_t size) {
    assignStream(s, TextView(), buffer, size);
    s.target = StreamTarget::Console;
}

// A longer name is never cut, since the cut name could be another file's.
int nameForHost(const TextStream& s, char (&out)[MaxNameLength + 1]) {
    if (s.name.length > MaxNameLength) return host::NameTooLongError;
    std::memcpy(out, s.name.chars, s.name.length);
    out[s.name.length] = '\0';
    return 0;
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

void readWhole(TextStream& s) {
    if (PendingError != 0 || s.mode != StreamMode::Reading || s.fill != 0 || s.dataEnded) return;
    std::size_t rest = 0;
    if (host::regularFileRest(s.handle, rest) != 0) return;  // read in blocks
    s.regular = true;
    if (rest <= s.blockSize || rest > MostWholeText) return;
    s.wholeText = host::takeTextMemory(rest);
    if (!s.wholeText) return;
    s.wholeSize = rest;
    // The file may change while it is read: what it holds then is what is
    // read, and what it gained follows in blocks.
    // A failure is met where the reader comes to it, behind the text read
    // before it, as a read in blocks would meet it.
    std::size_t count = 0;
    s.deferredError = host::readRegularFile(s.handle, s.wholeText, rest, count);
    s.buffer = s.wholeText;
    s.bufferSize = rest;
    s.position = 0;
    s.fill = cutAtMark(s, count);
    if (count == 0 && s.deferredError == 0) s.dataEnded = true;
}

DroppedText droppedText(const TextStream& s) {
    DroppedText dropped = s.dropped;
    dropped.lineFeed = s.lineFeeds != s.lineFeedsAfterCr;
    return dropped;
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
        host::FileHandle& in = input && input->mode == StreamMode::Reading ? input->handle : none;
        if (error == 0) error = host::openOutputFile(name, in, handle, held);
    } else {
        error = host::checkStandardHandle(standard);
    }
    if (error != 0) return fail(error);
    startMode(s, StreamMode::Writing, handle);
    s.held = held;
    s.passThrough = s.target == StreamTarget::Console || host::passesEveryWrite(handle);
}

void flushStream(TextStream& s) {
    if (s.mode == StreamMode::Writing && s.position > 0 && PendingError == 0) flush(s);
}

void closeStream(TextStream& s) {
    if (s.mode == StreamMode::Closed) return;
    flushStream(s);
    s.mode = StreamMode::Closed;
    releaseWholeText(s);
    s.buffer = s.blockBuffer;
    s.bufferSize = s.blockSize;
    if (s.target != StreamTarget::Named || s.held || s.handle == host::NoFile) return;
    int error = host::closeHandle(s.handle);
    s.handle = host::NoFile;
    if (error != 0) fail(error);
}

bool atEnd(TextStream& s) {
    if (PendingError != 0) return true;
    if (s.position < s.fill) return false;  // no Ctrl-Z stands in the buffer
    return !refill(s);
}

void readLine(TextStream& s, BoundedString& line) {
    line.length = 0;
    if (PendingError != 0 || s.mode != StreamMode::Reading) return;
    for (;;) {
        if (s.position == s.fill && !refill(s)) return;
        const std::uint8_t* p = s.buffer + s.position;
        const std::uint8_t* const end = s.buffer + s.fill;
        const LinePart part = scanLine(s, p, end, line);
        std::memcpy(line.chars + line.length, p, part.keep);
        line.length = static_cast<std::uint8_t>(line.length + part.keep);
        s.position = static_cast<std::size_t>(part.end - s.buffer);
        if (part.end < end) break;  // at its CR
    }
    ++s.position;  // the CR
    if (s.position == s.fill && !refill(s)) return;
    if (s.buffer[s.position] == LF) {
        ++s.position;
        ++s.lineFeedsAfterCr;
    }
}

void readLineBatch(TextStream& s, LineBatch& batch, int most, BoundedString& spare) {
    batch.count = 0;
    if (PendingError != 0 || s.mode != StreamMode::Reading) return;
    // The sweep runs on local copies, which its stores of lines cannot reach.
    const int limit = most < LineBatchSize ? most : LineBatchSize;
    const std::uint8_t* p = s.buffer + s.position;
    const std::uint8_t* const end = s.buffer + s.fill;
    int n = 0;
    std::uint64_t lineFeeds = 0;
    while (n < limit) {
        const LinePart part = scanLine(s, p, end, TextView());
        if (end - part.end < 2) break;  // whether an LF follows its CR is not known yet
        batch.lines[n++] = TextView(p, part.keep);
        p = part.end + 1;
        const bool lineFeed = *p == LF;
        p += lineFeed;
        lineFeeds += lineFeed;
    }
    s.position = static_cast<std::size_t>(p - s.buffer);
    s.lineFeedsAfterCr += lineFeeds;
    batch.count = n;
    batch.view = s.buffer != s.blockBuffer ? s.buffer : nullptr;
    if (n == 0 && limit > 0) {
        readLine(s, spare);
        if (PendingError == 0) batch.lines[batch.count++] = spare;
        batch.view = nullptr;
    }
}

LineSweep startSweep(TextStream& s) {
    LineSweep sweep;
    sweep.at = s.buffer + s.position;
    // A CR is looked for only before the last byte, so that the byte
    // behind it tells whether an LF follows.
    sweep.last = s.position < s.fill ? s.buffer + s.fill - 1 : sweep.at;
    if (PendingError != 0 || s.mode != StreamMode::Reading) sweep.last = sweep.at;
    sweep.view = s.buffer != s.blockBuffer ? s.buffer : nullptr;
    sweep.lineCut = &s.dropped.lineCut;
    return sweep;
}

bool endSweep(TextStream& s, const LineSweep& sweep) {
    const auto position = static_cast<std::size_t>(sweep.at - s.buffer);
    const bool took = position != s.position;
    s.position = position;
    s.lineFeedsAfterCr += sweep.lineFeeds;
    return took;
}

void readPastMark(TextStream& s) {
    if (!s.endedAtMark || !s.regular || s.mode != StreamMode::Reading) return;
    // The block buffer is read over; the data stays ended, and lines seen
    // in a whole text stay where they are.
    leaveWholeText(s);
    s.position = 0;
    s.fill = 0;
    while (PendingError == 0 && !s.dropped.textAfterMark) {
        std::size_t count = 0;
        int error = host::readBlock(s.handle, s.buffer, s.bufferSize, count);
        if (error != 0) return fail(error);
        if (count == 0) return;
        if (!onlyMarks(s.buffer, s.buffer + count)) s.dropped.textAfterMark = true;
    }
}

void writeText(TextStream& s, TextView text) {
    if (!writable(s)) return;
    put(s, text.chars, text.length);
    endWriteCall(s);
}

void writeNumber(TextStream& s, long value) {
    if (!writable(s)) return;
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(s, reinterpret_cast<const std::uint8_t*>(digits), static_cast<std::size_t>(end - digits));
    endWriteCall(s);
}

void writeLineEnd(TextStream& s) {
    if (!writable(s)) return;
    put(s, LineEnd, 2);
    endWriteCall(s);
}

void writeTableLines(TextStream& s, const std::uint32_t* table, int count, ItemLines lines) {
    if (!writable(s)) return;
    Gathering g = {s, s.buffer + s.position, s.buffer + s.bufferSize};
    if (s.passThrough) g.limit = g.at;  // no room: every line is a write call of its own
    // A terminal gets every line in a write call of its own.
    const auto wholeOf = s.passThrough ? nullptr : lines.wholeOf;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && lines.emptyLineBetween && !gatherLine(g, TextView(LineEnd, 0))) return;
        std::uint32_t line = table[i];  // every item has a line
        if (wholeOf) {
            const ItemText whole = wholeOf(line);
            if (whole.length > 0) {
                if (!gatherBytes(g, whole)) return;
                continue;
            }
        }
        do {
            if (!gatherLine(g, lines.textOf(line))) return;
            line = lines.nextOf(line);
        } while (line != NoNextLine);
    }
    s.position = static_cast<std::size_t>(g.at - s.buffer);
}

int takeError() {
    int error = PendingError;
    PendingError = 0;
    return error;
}

}  // namespace textlib
