// Buffered text streams with the line contract the readers and writers rely
// on. A stream bound to the empty name is standard input or output; the
// console is standard error. Bytes pass unchanged.
//
// Failures never stop the program: the error number is kept as the one
// pending error, every read and write on any stream does nothing while it is
// pending, and takeError hands it over and clears it. The caller decides
// what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bounded_string.h"
#include "host.h"
#include "item_table.h"

namespace textlib {

constexpr std::uint8_t MaxNameLength = 79;
constexpr std::uint8_t EndOfInputMark = 26;  // Ctrl-Z
constexpr std::uint8_t CarriageReturn = 13;  // ends a line
constexpr std::uint8_t LineFeed = 10;

// What the reads of a stream dropped or misread from its input, for a
// caller that must not lose text, as droppedText tells it once the input
// was read to its end.
struct DroppedText {
    bool lineCut = false;   // a line was cut at 255 characters
    bool lineFeed = false;  // a line holds an LF code, in its kept or its dropped part
    bool textAfterMark =
        false;  // more than Ctrl-Z codes stand behind the Ctrl-Z that ended the input
};

enum class StreamMode : std::uint8_t { Closed, Reading, Writing };
enum class StreamTarget : std::uint8_t { Named, Standard, Console };

struct TextStream {
    BoundedString name;  // a name of more than 79 characters cannot be opened
    StreamTarget target = StreamTarget::Standard;
    StreamMode mode = StreamMode::Closed;
    bool passThrough =
        false;  // the console or another character device: every write call goes out at once
    bool held = false;       // an output that is the file open on its input
    bool dataEnded = false;  // the data ended, or a Ctrl-Z ended the input
    host::FileHandle handle = host::NoFile;
    std::uint8_t* buffer = nullptr;  // the block buffer, or the whole text of a regular input
    std::size_t bufferSize = 0;
    std::size_t position = 0;  // next byte to read or write in the buffer
    std::size_t fill = 0;      // bytes of input in the buffer
    bool endedAtMark = false;  // a Ctrl-Z ended the input
    // A regular file: read whole into memory of its own where it fits, and
    // read on behind a Ctrl-Z to tell what stands there.
    bool regular = false;
    // The whole text of a regular input, read in one piece; the lines seen
    // in it stay valid as long as the stream is open.
    std::uint8_t* wholeText = nullptr;
    std::size_t wholeSize = 0;
    int deferredError = 0;  // a failed read of the whole text, met where a block read would meet it
    std::uint8_t* blockBuffer = nullptr;  // the buffer given to assignStream
    std::size_t blockSize = 0;
    // An output writes nothing until its owner opens this gate; Collected,
    // when set, takes the text instead of the file.
    bool released = false;
    std::vector<std::uint8_t>* collected = nullptr;
    DroppedText dropped;
    std::uint64_t lineFeeds = 0;         // LF codes in the data before the Ctrl-Z
    std::uint64_t lineFeedsAfterCr = 0;  // of them, those right behind a CR, which end a line
};

// Binds S to a file name (empty: the standard handle) and to its buffer. A
// name of more than 79 characters is kept whole, and opening it fails.
void assignStream(TextStream& s, TextView name, std::uint8_t* buffer, std::size_t size);
// Binds S to the console.
void assignConsole(TextStream& s, std::uint8_t* buffer, std::size_t size);
// The zero-terminated name of a named stream for the host; NameTooLongError
// for a name that a stream cannot take.
int nameForHost(const TextStream& s, char (&out)[MaxNameLength + 1]);
// The same for a name not yet bound to a stream.
int nameForHost(TextView name, char (&out)[MaxNameLength + 1]);

// Opens an existing file read-only. A directory, or a closed standard input,
// fails.
void openForReading(TextStream& s);
// A regular input still unread is read into memory of its own in one piece
// (up to 8 MiB; the rest, or what the file gained meanwhile, follows in
// blocks). Call it before the first read; the stream reads exactly as it
// would in blocks. Any other input is read in blocks.
void readWhole(TextStream& s);
// What the reads dropped or misread; whole only once the input was read to
// its end (and past a Ctrl-Z with readPastMark).
DroppedText droppedText(const TextStream& s);

// Opens the output, created when missing, and changes nothing in it yet.
// When it is the file open on Input, it is held (Input may then be opened
// anew on the file the name holds); see host::openOutputFile. Nothing goes
// out before the gate is opened (Released).
void openForWriting(TextStream& s, TextStream* input);
// Writes what is left in the buffer.
void flushStream(TextStream& s);
// Writes what is left in the buffer and closes; a standard handle stays
// open, and so does a held output's, which its owner ends.
void closeStream(TextStream& s);

// True when no data is left or the next character is Ctrl-Z; also when the
// read fails, whose error is then pending.
bool atEnd(TextStream& s);
// Reads up to the next CR or Ctrl-Z, keeping at most 255 characters, then
// skips the rest of the line, its CR and an LF right behind that CR. Call it
// only when atEnd is false.
void readLine(TextStream& s, BoundedString& line);

// Lines seen where they stand: in the stream's buffer or in a spare string.
constexpr int LineBatchSize = 64;
struct LineBatch {
    int count = 0;
    // Where the lines stand in the whole text of a regular input, its start: they
    // then stay valid as long as the stream is open. Null otherwise.
    const std::uint8_t* view = nullptr;
    TextView lines[LineBatchSize];
};

// Reads up to Most lines (at most LineBatchSize), each exactly as readLine
// would read it, into Batch. The lines that stand whole in the buffer, with
// the byte behind their CR, stay there in place; when none does, the one
// line that runs across the end of the buffer is read into Spare. Call it
// only when atEnd is false; it gives no line only on a failed read. The
// lines are valid until the next read from S, or as long as S is open when
// the batch has a view.
void readLineBatch(TextStream& s, LineBatch& batch, int most, BoundedString& spare);
// The lines that stand whole in the buffer, with the byte behind their CR,
// taken one at a time where they stand, for a reader that keeps each line as
// it comes: each exactly as readLine would read it, and seen without the
// blanks at its end (withoutTrailingBlanks), so that a blank line is empty.
// Between startSweep and endSweep nothing else reads from the stream. The
// lines are valid until the next read, or as long as the stream is open
// where the sweep has a view.
struct LineSweep {
    const std::uint8_t* at = nullptr;    // the next line
    const std::uint8_t* last = nullptr;  // the data's last byte in the buffer
    // Where the lines stand in the whole text of a regular input, its start;
    // null when they stand in the block buffer.
    const std::uint8_t* view = nullptr;
    std::uint64_t lineFeeds = 0;  // the LF codes taken behind CRs, counted at endSweep
    bool* lineCut = nullptr;      // the stream's record of a line cut at 255 characters
};
struct SweptLine {
    TextView text;
    // The line stands in the buffer as the input holds it: nothing cut or
    // left off, and its CR LF right behind it.
    bool asWritten = false;
};
// Starts at the stream's place; call it only when atEnd is false.
LineSweep startSweep(TextStream& s);
// The next line; false when no more stand whole in the buffer. Inline, as
// it runs once for every line.
inline bool sweepLine(LineSweep& sweep, SweptLine& line);
// The stream goes on behind the lines taken. False where the sweep took
// none: the line that runs across the end of the buffer is next, for
// readLine.
bool endSweep(TextStream& s, const LineSweep& sweep);

// For a regular input: reads on behind the Ctrl-Z that ended it, to the end
// of the data or the first code that is not Ctrl-Z, and records whether
// anything but Ctrl-Z codes stands there. Does nothing unless a Ctrl-Z
// ended the input; a pipe, a terminal or a device is never read past it.
void readPastMark(TextStream& s);

// A block that would go out through a gate not yet opened fails with
// HeldBackError instead.
constexpr int HeldBackError = -3;
void writeText(TextStream& s, TextView text);
// Decimal, without leading spaces.
void writeNumber(TextStream& s, long value);
// CR LF.
void writeLineEnd(TextStream& s);
// The bytes of a whole item as they stand in memory.
struct ItemText {
    const std::uint8_t* chars = nullptr;
    std::size_t length = 0;
};
// The lines of a table's items, for writeTableLines: each entry of the
// table is an item's first line; a line is known by a number.
struct ItemLines {
    TextView (*textOf)(std::uint32_t line);
    std::uint32_t (*nextOf)(std::uint32_t line);  // NoNextLine behind an item's last line
    bool emptyLineBetween;                        // an empty line stands between two items
    // Where an item's lines stand in memory one after another, each with
    // its CR LF, exactly as they are written: those bytes; none (length 0)
    // for any other item. Null when no item ever does.
    ItemText (*wholeOf)(std::uint32_t line) = nullptr;
};
// Writes the lines of the items Table[0..Count-1] in turn, with CR LF behind
// each: the bytes of writeText and writeLineEnd for each line, gathered into
// the buffer in one call; an item that stands whole in memory is copied in
// one piece. A terminal still gets every line as it is written.
void writeTableLines(TextStream& s, const std::uint32_t* table, int count, ItemLines lines);

// The pending error number, 0 when none; clears it.
int takeError();

inline bool sweepLine(LineSweep& sweep, SweptLine& line) {
    const std::uint8_t* const p = sweep.at;
    if (p >= sweep.last) return false;
    if (*p == CarriageReturn) {  // an empty line, the usual blank one, costs no search
        const bool lineFeed = p[1] == LineFeed;
        line = {TextView(p, 0), lineFeed};
        sweep.at = p + 1 + lineFeed;
        sweep.lineFeeds += lineFeed;
        return true;
    }
    const auto left = static_cast<std::size_t>(sweep.last - p);
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(p, CarriageReturn, left));
    if (!cr) return false;
    const auto length = static_cast<std::size_t>(cr - p);
    const bool lineFeed = cr[1] == LineFeed;
    line.text = TextView(p, static_cast<std::uint8_t>(length));
    line.asWritten = lineFeed;
    // Every blank is a control code or the space: a line of at most 255
    // characters that ends in any other character is kept whole.
    if (length > MaxStringLength || p[length - 1] <= ' ') {
        const bool cut = length > MaxStringLength;
        if (cut) *sweep.lineCut = true;
        line.text = withoutTrailingBlanks(TextView(p, cut ? MaxStringLength : line.text.length));
        line.asWritten = lineFeed && line.text.length == length;
    }
    sweep.at = cr + 1 + lineFeed;
    sweep.lineFeeds += lineFeed;
    return true;
}

}  // namespace textlib
