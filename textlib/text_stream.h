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

#include "bounded_string.h"
#include "host.h"
#include "item_table.h"

namespace textlib {

constexpr std::uint8_t MaxNameLength = 79;
constexpr std::uint8_t EndOfInputMark = 26;  // Ctrl-Z

// What the reads of a stream dropped from its input, for a caller that must
// not lose text. A flag once set stays set until the stream is opened again.
struct DroppedText {
    bool lineCut = false;        // a line was cut at 255 characters
    bool lineFeedInCut = false;  // a cut line holds an LF code, kept or dropped
    bool textAfterMark = false;  // more than Ctrl-Z codes stand behind the Ctrl-Z that ended the input
};

enum class StreamMode : std::uint8_t { Closed, Reading, Writing };
enum class StreamTarget : std::uint8_t { Named, Standard, Console };

struct TextStream {
    BoundedString name;  // a name of more than 79 characters cannot be opened
    StreamTarget target = StreamTarget::Standard;
    StreamMode mode = StreamMode::Closed;
    bool passThrough = false;   // the console or another character device: every write call goes out at once
    bool held = false;          // names the input: its text replaces the input at close
    bool dataEnded = false;     // the data ended, or a Ctrl-Z ended the input
    host::FileHandle handle = host::NoFile;
    std::uint8_t* buffer = nullptr;
    std::size_t bufferSize = 0;
    std::size_t position = 0;  // next byte to read or write in the buffer
    std::size_t fill = 0;      // bytes of input in the buffer
    bool endedAtMark = false;  // a Ctrl-Z ended the input
    // Read in place: the buffer is a read-only view of the whole file, its
    // fill all the data there is, and the lines seen in it last as long as
    // the stream is open.
    bool mapped = false;
    const TextStream* source = nullptr;  // an output's input, whose lost text stops its writes
    DroppedText dropped;
};

// Binds S to a file name (empty: the standard handle) and to its buffer. A
// name of more than 79 characters is kept whole, and opening it fails.
void assignStream(TextStream& s, TextView name, std::uint8_t* buffer, std::size_t size);
// Binds S to the console.
void assignConsole(TextStream& s, std::uint8_t* buffer, std::size_t size);

// Opens an existing file read-only. A directory, or a closed standard input,
// fails.
void openForReading(TextStream& s);
// Where the host can, the input is read through a read-only view of the
// whole file instead of in blocks: a regular file read from its start that
// is not the file open on Output. Call it before the first read; the
// stream reads exactly as it would in blocks.
void readInPlace(TextStream& s, const TextStream& output);
// Whether a stream read in place has lost text to a file that shrank under
// it, its read then counting as failed; see host::inputShrank for Measure.
// False for any other stream.
bool inputShrank(const TextStream& s, bool measure);

// Creates the file when missing. When it is the file open on Input, it is
// kept as it is and held: nothing may be written before releaseOutput.
// Any other file is emptied by releaseOutput, or at close or a run-time
// stop when the run never gets that far; without an input, at once.
void openForWriting(TextStream& s, const TextStream* input);
// Once the input was read whole: a named output is emptied now, and a held
// output's text goes from now on to the file that replaces the input at
// close.
void releaseOutput(TextStream& s);
// Writes what is left in the buffer and closes; a standard handle stays open.
// A held output then takes the place of the input; when that fails, the
// input stays as it was.
void closeStream(TextStream& s);
// Closes a held output without putting its text in place, so the input
// stays as it was; does nothing for any other stream.
void discardReplacement(TextStream& s);
// Empties a named output that is not held, with what is left in its buffer,
// also after text went out to it; nothing for a standard handle.
void emptyOutput(TextStream& s);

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
    // Where the lines stand in a view of the whole input, its start: they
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
// the batch has a view. A read in place that met lost text fails.
void readLineBatch(TextStream& s, LineBatch& batch, int most, BoundedString& spare);

// For an input whose text must not be lost: reads on behind the Ctrl-Z that
// ended it, to the end of the data, and records in S.dropped whether
// anything but Ctrl-Z codes stands there. Does nothing unless a Ctrl-Z
// ended the input.
void readPastMark(TextStream& s);

// An output whose source, read in place, has lost text writes nothing
// more: each block it would pass on fails instead.
void writeText(TextStream& s, TextView text);
// Decimal, without leading spaces.
void writeNumber(TextStream& s, long value);
// CR LF.
void writeLineEnd(TextStream& s);
// The lines of a table's items, for writeTableLines: each entry of the
// table is an item's first line; a line is known by a number.
struct ItemLines {
    TextView (*textOf)(std::uint32_t line);
    std::uint32_t (*nextOf)(std::uint32_t line);  // NoNextLine behind an item's last line
    bool emptyLineBetween;                         // an empty line stands between two items
};
// Writes the lines of the items Table[0..Count-1] in turn, with CR LF behind
// each: the bytes of writeText and writeLineEnd for each line, gathered into
// the buffer in one call. A terminal still gets every line as it is written.
void writeTableLines(TextStream& s, const std::uint32_t* table, int count, ItemLines lines);

// The pending error number, 0 when none; clears it.
int takeError();

}  // namespace textlib
