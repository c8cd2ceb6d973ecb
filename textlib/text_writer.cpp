// Writing through the buffer: every write call's bytes put in, each full
// buffer passed on through the gate (to the file, or to the text that
// Collected gathers), a character device written at every call, and the
// gathering writer of a table's lines.
#include <charconv>
#include <cstring>

#include "host.h"
#include "text_stream.h"
#include "text_stream_internal.h"

namespace textlib {

using namespace streams;

namespace {

constexpr std::uint8_t LineEnd[2] = {CR, LF};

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

void flushStream(TextStream& s) {
    if (s.mode == StreamMode::Writing && s.position > 0 && PendingError == 0) flush(s);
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

}  // namespace textlib
