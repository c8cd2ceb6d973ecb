// Reading by the line contract: the buffer refilled in blocks or read whole
// from a regular file, Ctrl-Z cut off where it stands, the line scanner
// under both readers (readLine, readLineBatch) and the sweep, what the reads
// dropped or misread, and the read on behind the Ctrl-Z.
#include <cstring>

#include "host.h"
#include "text_stream.h"
#include "text_stream_internal.h"

namespace textlib {

using namespace streams;

namespace {

// A regular input up to this size is read whole in one piece; the rest of a
// larger one follows in blocks.
constexpr std::size_t MostWholeText = std::size_t(8) << 20;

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

}  // namespace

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

}  // namespace textlib
