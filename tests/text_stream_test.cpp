// The line contract of the text streams at every block boundary: each input
// is read through a pipe with buffers of 1 to 8 bytes, so that every CR, LF,
// Ctrl-Z and long line falls at the end of a block, at its start and across
// two blocks; and the same lines come out whatever the buffer size. Output
// goes through small buffers into a file, byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_helpers.h"
#include "text_stream.h"

namespace {

using namespace std::string_literals;
using unit::plain;
using Lines = std::vector<std::string>;

const std::vector<std::size_t> BufferSizes = {1, 2, 3, 4, 5, 6, 7, 8, 16384};

textlib::TextView viewOf(const std::string& text) {
    return textlib::TextView(reinterpret_cast<const std::uint8_t*>(text.data()),
                             static_cast<std::uint8_t>(text.size()));
}

// The ways a reader takes lines: one at a time, in batches, or swept where
// they stand, which sees each line without its trailing blanks.
enum class Reader { LineByLine, InBatches, Swept };

// What a reader got from a stream: its lines, and what the stream records
// as dropped.
struct ReadResult {
    Lines lines;
    textlib::DroppedText dropped;
    std::vector<bool> asWritten;  // of a sweep's lines, false where read by readLine
};

// Where the bytes come from: a pipe, read in blocks, or a regular file,
// read whole into memory of its own where it is larger than a block.
enum class Source { Pipe, RegularFile };

// Bytes on a stream bound to a pipe or a file, with a buffer of Size bytes.
struct PipeStream {
    PipeStream(const std::string& bytes, std::size_t size, Source source = Source::Pipe)
        : buffer(size) {
        if (source == Source::Pipe) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "cannot make a pipe";
                return;
            }
            EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            ::close(ends[1]);
            readEnd = ends[0];
        } else {
            char name[] = "/tmp/text-stream-in-XXXXXX";
            readEnd = ::mkstemp(name);
            ::unlink(name);
            EXPECT_EQ(::pwrite(readEnd, bytes.data(), bytes.size(), 0),
                      static_cast<ssize_t>(bytes.size()));
        }
        const std::string name = "/dev/fd/" + std::to_string(readEnd);
        textlib::assignStream(s, viewOf(name), buffer.data(), buffer.size());
        textlib::openForReading(s);
        textlib::readWhole(s);
        EXPECT_EQ(textlib::takeError(), 0);
    }
    ~PipeStream() {
        textlib::closeStream(s);
        EXPECT_EQ(textlib::takeError(), 0);
        ::close(readEnd);
    }

    std::vector<std::uint8_t> buffer;
    textlib::TextStream s;
    int readEnd = -1;
};

// The lines a reader gets from Bytes, as the readers loop: test for the end,
// then read a line or a batch of lines.
ReadResult readThroughPipe(const std::string& bytes, std::size_t bufferSize, Reader reader,
                           Source source = Source::Pipe) {
    PipeStream pipe(bytes, bufferSize, source);
    ReadResult result;
    textlib::BoundedString line;
    textlib::LineBatch batch;
    while (!textlib::atEnd(pipe.s) && result.lines.size() < 5000) {
        if (reader == Reader::LineByLine) {
            textlib::readLine(pipe.s, line);
            result.lines.push_back(plain(line));
        } else if (reader == Reader::InBatches) {
            textlib::readLineBatch(pipe.s, batch, 3, line);
            for (int i = 0; i < batch.count; ++i) result.lines.push_back(plain(batch.lines[i]));
        } else {
            textlib::LineSweep sweep = textlib::startSweep(pipe.s);
            textlib::SweptLine swept;
            const std::size_t before = result.lines.size();
            while (textlib::sweepLine(sweep, swept)) {
                result.lines.push_back(plain(swept.text));
                result.asWritten.push_back(swept.asWritten);
            }
            const bool took = textlib::endSweep(pipe.s, sweep);
            EXPECT_EQ(took, result.lines.size() > before);
            if (took) continue;
            textlib::readLine(pipe.s, line);  // it runs across the end of the buffer
            result.lines.push_back(plain(textlib::withoutTrailingBlanks(line)));
            result.asWritten.push_back(false);
        }
    }
    EXPECT_EQ(textlib::takeError(), 0);
    result.dropped = textlib::droppedText(pipe.s);
    return result;
}

const std::vector<Reader> EveryReader = {Reader::LineByLine, Reader::InBatches, Reader::Swept};

std::string readerName(Reader reader) {
    if (reader == Reader::Swept) return "swept";
    return reader == Reader::LineByLine ? "line by line" : "in batches";
}

// The lines as a sweep sees them.
Lines withoutTrailingBlanks(Lines lines) {
    for (std::string& line : lines) line = plain(textlib::withoutTrailingBlanks(viewOf(line)));
    return lines;
}

TEST(TextStreamReading, GivesTheSameLinesAtEveryBlockBoundary) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const std::string x300(300, 'x');
    const std::string x250(250, 'x');
    const std::string y255(255, 'y');
    const std::vector<Case> cases = {
        {"CR alone and CR LF", "a\rbc\r\nd", {"a", "bc", "d"}},
        {"CR LF after every line", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"a CR that ends the data", "ab\r", {"ab"}},
        {"empty lines", "\r\n\r\n\r", {"", "", ""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF that follows no CR is text", "a\nb\r\n\nc\r\n", {"a\nb", "\nc"}},
        {"LF LF after CR: only the first is skipped", "a\r\n\nb", {"a", "\nb"}},
        {"Ctrl-Z after a line", "x\r\n\x1Ay\r\n", {"x"}},
        {"Ctrl-Z in the middle of a line", "ab\032cd\r\n", {"ab"}},
        {"Ctrl-Z at the start", "\032ab", {}},
        {"Ctrl-Z between CR and LF", "x\r\x1A\ny", {"x"}},
        {"Ctrl-Z after a lone CR", "ab\r\x1A", {"ab"}},
        {"a line of 300 characters keeps 255", x300 + "\r\nz", {x300.substr(0, 255), "z"}},
        {"a line of 300 characters cut by Ctrl-Z", x300 + "\032z", {x300.substr(0, 255)}},
        {"a line of exactly 255 characters", y255 + "\r\n" + y255, {y255, y255}},
        {"a line of 256 characters", y255 + "y\ry", {y255, "y"}},
        {"no line end at all", "abc", {"abc"}},
        {"NUL and high codes are text", "\0\xff\r\n\x80"s, {"\0\xff"s, "\x80"}},
        {"no data", "", {}},
        {"trailing blanks of every kind", "a \t\n\v\f\r\n \tb \r\nc", {"a \t\n\v\f", " \tb ", "c"}},
        {"blank lines of every blank",
         " \r\n\t\r\n\n\r\n\v\r\n\f\r\n\r\n \t\n\v\f",
         {" ", "\t", "\n", "\v", "\f", "", " \t\n\v\f"}},
        {"codes below the space that are no blank",
         "a\0\r\n\x01 \r\n\x1b"s,
         {"a\0"s, "\x01 ", "\x1b"}},
        {"a cut at 255 inside trailing blanks",
         x250 + "      b\r\n" + x250 + std::string(10, ' '),
         {x250 + "     ", x250 + "     "}},
        {"blanks behind the cut", y255 + "  \r\n" + y255 + "\t", {y255, y255}},
    };
    for (const Case& c : cases) {
        for (Reader reader : EveryReader) {
            for (std::size_t size : BufferSizes) {
                SCOPED_TRACE(std::string(c.name) + ", " + readerName(reader) + ", buffer of " +
                             std::to_string(size));
                const Lines lines =
                    reader == Reader::Swept ? withoutTrailingBlanks(c.lines) : c.lines;
                EXPECT_EQ(readThroughPipe(c.bytes, size, reader).lines, lines);
                EXPECT_EQ(readThroughPipe(c.bytes, size, reader, Source::RegularFile).lines, lines)
                    << "read whole from a regular file";
            }
        }
    }
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// What the read drops or misreads is recorded wherever a block ends: a cut
// line, any LF that does not end a line behind its CR (in a kept or a
// dropped part), and text behind the Ctrl-Z in the same block.
TEST(TextStreamReading, RecordsWhatItDrops) {
    struct Case {
        const char* name;
        std::string bytes;
        bool lineCut;
        bool lineFeed;
        bool textAfterMark;
    };
    const std::string x255(255, 'x');
    const std::vector<Case> cases = {
        {"nothing dropped", "a\r\nb\r\r\n" + x255 + "\r\n\x1A\x1A", false, false, false},
        {"CR alone, CR LF, and a CR at the end", "a\rb\r\nc\r", false, false, false},
        {"a line of 256 characters", x255 + "y\r\n", true, false, false},
        {"a line of 256 cut by Ctrl-Z", x255 + "y\x1A", true, false, false},
        {"an LF in the kept part of a cut line", "a\n" + x255 + "\r\n", true, true, false},
        {"an LF in the dropped part of a cut line", x255 + "\nb\r\n", true, true, false},
        {"an LF in a short line", "a\nb\r\n", false, true, false},
        {"a short LF-only text", "b\na\n", false, true, false},
        {"LF LF behind a CR", "a\r\n\nb\r\n", false, true, false},
        {"LF line ends only", "1\n2\n3\n" + x255, true, true, false},
        {"an LF behind the Ctrl-Z is not read", "a\r\n\x1A\n", false, false, true},
        {"thousands of CR LF lines", repeated("a\r\n", 3000), false, false, false},
        {"thousands of LF codes", repeated("\n", 3000), true, true, false},
        {"text behind Ctrl-Z", "a\r\n\x1A\032b", false, false, true},
        {"Ctrl-Z codes behind Ctrl-Z", "a\r\n\x1A\x1A\x1A", false, false, false},
    };
    for (const Case& c : cases) {
        for (Reader reader : EveryReader) {
            for (std::size_t size : BufferSizes) {
                for (Source source : {Source::Pipe, Source::RegularFile}) {
                    SCOPED_TRACE(std::string(c.name) + ", " + readerName(reader) + ", buffer of " +
                                 std::to_string(size) +
                                 (source == Source::Pipe ? ", pipe" : ", file"));
                    const textlib::DroppedText dropped =
                        readThroughPipe(c.bytes, size, reader, source).dropped;
                    EXPECT_EQ(dropped.lineCut, c.lineCut);
                    EXPECT_EQ(dropped.lineFeed, c.lineFeed);
                    // A mark at a block's end leaves what follows it unread,
                    // where no whole text was read.
                    if (size == BufferSizes.back() || source == Source::RegularFile) {
                        EXPECT_EQ(dropped.textAfterMark, c.textAfterMark);
                    }
                }
            }
        }
    }
}

// A swept line stands as written where nothing of it was cut or left off
// and CR LF follows it: its bytes then go out as they came in. A line read
// across the end of the buffer is not swept.
TEST(TextStreamReading, SweepTellsTheLinesThatStandAsWritten) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<bool> asWritten;
    };
    const std::string x300(300, 'x');
    const std::vector<Case> cases = {
        {"CR LF after every line", "ab\r\ncd\r\n", {true, true}},
        {"a CR alone", "ab\rcd\r\n", {false, true}},
        {"trailing blanks, an empty line", "ab \r\ncd\t\r\n\r\n", {false, false, true}},
        {"a blank line", " \r\n\r\n", {false, true}},
        {"an LF inside, a long line", "a\nb\r\n\r\n" + x300 + "\r\n", {true, true, false}},
        {"no line end at the end", "ab\r\ncd", {true, false}},
        {"a CR before the mark", "x\r\nyy\r\x1A\n", {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A regular file larger than its block buffer is read whole.
        EXPECT_EQ(readThroughPipe(c.bytes, 4, Reader::Swept, Source::RegularFile).asWritten,
                  c.asWritten);
    }
}

// Reading on behind the mark of a regular file finds text in any later
// block, and none where only Ctrl-Z codes or nothing follow; a pipe is never
// read past the mark.
TEST(TextStreamReading, ReadsPastTheMarkToTheEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        bool textAfterMark;
    };
    const std::vector<Case> cases = {
        {"text right behind the mark", "a\r\n\032b", true},
        {"text far behind the mark", "a\r\n" + std::string(40, '\x1A') + "b", true},
        {"only Ctrl-Z codes", "a\r\n" + std::string(40, '\x1A'), false},
        {"nothing behind the mark", "a\r\n\x1A", false},
        {"no mark: nothing read on", "a\r\nb", false},
    };
    for (const Case& c : cases) {
        for (std::size_t size : BufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer of " + std::to_string(size));
            // The file is larger than a block of 8 bytes only where the
            // whole text is read at once.
            PipeStream file(c.bytes, size, Source::RegularFile);
            textlib::BoundedString line;
            while (!textlib::atEnd(file.s)) textlib::readLine(file.s, line);
            textlib::readPastMark(file.s);
            EXPECT_EQ(textlib::takeError(), 0);
            EXPECT_EQ(file.s.dropped.textAfterMark, c.textAfterMark);
            EXPECT_TRUE(textlib::atEnd(file.s)) << "the data must stay ended";

            const std::string pipeBytes = "a\r\n\x1A" + std::string(size, '\x1A') + "b";
            PipeStream pipe(pipeBytes, size);
            while (!textlib::atEnd(pipe.s)) textlib::readLine(pipe.s, line);
            textlib::readPastMark(pipe.s);
            EXPECT_EQ(textlib::takeError(), 0);
            EXPECT_FALSE(pipe.s.dropped.textAfterMark) << "a pipe was read past its mark";
        }
    }
}

// Opens S for writing with its gate open, as its owner opens it once the
// input was read.
void openReleased(textlib::TextStream& s) {
    textlib::openForWriting(s, nullptr);
    s.released = true;
}

class TextStreamWriting : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/text-stream-XXXXXX";
        int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path = name;
    }
    void TearDown() override { ::unlink(path.c_str()); }

    std::string contents() const {
        std::string bytes;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
        return bytes;
    }

    std::string path;
};

TEST_F(TextStreamWriting, WritesEveryByteAcrossBlocks) {
    const std::string x255(255, 'x');
    for (std::size_t size : BufferSizes) {
        SCOPED_TRACE("buffer of " + std::to_string(size));
        std::vector<std::uint8_t> buffer(size);
        textlib::TextStream s;
        textlib::assignStream(s, viewOf(path), buffer.data(), buffer.size());
        openReleased(s);
        textlib::writeText(s, viewOf("ab"));
        textlib::writeLineEnd(s);
        textlib::writeNumber(s, -32768);
        textlib::writeText(s, viewOf(""));
        textlib::writeText(s, viewOf(x255));
        textlib::writeLineEnd(s);
        textlib::writeNumber(s, 0);
        textlib::closeStream(s);
        EXPECT_EQ(textlib::takeError(), 0);
        EXPECT_EQ(contents(), "ab\r\n-32768" + x255 + "\r\n0");
    }
}

// Items of one or more lines, numbered from 0; line i's successor is i + 1
// up to the item's last line.
const std::vector<std::string> TableLines = {"one", "",      std::string(255, 'x'),
                                             "two", "three", "four"};
const std::vector<bool> LastOfItem = {true, true, false, false, true, true};

textlib::TextView tableLineText(std::uint32_t line) { return viewOf(TableLines[line]); }
std::uint32_t nextTableLine(std::uint32_t line) {
    return LastOfItem[line] ? textlib::NoNextLine : line + 1;
}

// Items 0 and 2 stand whole in memory, as they are written.
textlib::ItemText wholeTableItem(std::uint32_t line) {
    static const std::string one = "one\r\n";
    static const std::string three = std::string(255, 'x') + "\r\ntwo\r\nthree\r\n";
    const std::string* whole = line == 0 ? &one : line == 2 ? &three : nullptr;
    if (!whole) return {};
    return {reinterpret_cast<const std::uint8_t*>(whole->data()), whole->size()};
}

// The gathering writer puts out every line of every item with CR LF, and
// an empty line between two items where asked, across every block end.
TEST_F(TextStreamWriting, WritesTheLinesOfTableItems) {
    const std::uint32_t table[] = {4, 2, 0, 1, 5};
    const std::string x255(255, 'x');
    struct Case {
        const char* name;
        textlib::ItemLines lines;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one line an item",
         {tableLineText, [](std::uint32_t) { return textlib::NoNextLine; }, false},
         "three\r\n" + x255 + "\r\none\r\n\r\nfour\r\n"},
        {"paragraphs",
         {tableLineText, nextTableLine, true},
         "three\r\n\r\n" + x255 + "\r\ntwo\r\nthree\r\n\r\none\r\n\r\n\r\n\r\nfour\r\n"},
        {"paragraphs, some copied whole",
         {tableLineText, nextTableLine, true, wholeTableItem},
         "three\r\n\r\n" + x255 + "\r\ntwo\r\nthree\r\n\r\none\r\n\r\n\r\n\r\nfour\r\n"},
    };
    for (const Case& c : cases) {
        for (std::size_t size : BufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer of " + std::to_string(size));
            std::vector<std::uint8_t> buffer(size);
            textlib::TextStream s;
            textlib::assignStream(s, viewOf(path), buffer.data(), buffer.size());
            openReleased(s);
            textlib::writeText(s, viewOf("<"));
            textlib::writeTableLines(s, table, 5, c.lines);
            textlib::writeText(s, viewOf(">"));
            textlib::closeStream(s);
            EXPECT_EQ(textlib::takeError(), 0);
            EXPECT_EQ(contents(), "<" + c.text + ">");
        }
    }
}

// A failed write is kept as the one pending error: every later read and
// write, on any stream, does nothing until it is taken.
TEST_F(TextStreamWriting, FailedWriteIsPendingUntilTaken) {
    std::uint8_t small[4];
    textlib::TextStream full;
    textlib::assignStream(full, viewOf("/dev/full"), small, sizeof small);
    openReleased(full);
    ASSERT_EQ(textlib::takeError(), 0);
    textlib::writeText(full, viewOf("abcdef"));

    std::uint8_t other[8];
    textlib::TextStream file;
    textlib::assignStream(file, viewOf(path), other, sizeof other);
    openReleased(file);
    textlib::writeText(file, viewOf("lost"));
    EXPECT_EQ(textlib::takeError(), ENOSPC);
    textlib::writeText(file, viewOf("kept"));
    textlib::closeStream(file);
    EXPECT_EQ(textlib::takeError(), 0);
    EXPECT_EQ(contents(), "kept");
    // What did not go out is dropped with the failed block.
    textlib::closeStream(full);
    EXPECT_EQ(textlib::takeError(), 0);
}

// Nothing passes a gate that its owner has not opened: a full block fails
// as held back, and the file stays untouched; a collecting stream takes
// the text instead of its file.
TEST_F(TextStreamWriting, WritesOnlyThroughAnOpenGate) {
    std::uint8_t buffer[4];
    textlib::TextStream s;
    textlib::assignStream(s, viewOf(path), buffer, sizeof buffer);
    textlib::openForWriting(s, nullptr);
    ASSERT_EQ(textlib::takeError(), 0);
    textlib::writeText(s, viewOf("abcdef"));
    EXPECT_EQ(textlib::takeError(), textlib::HeldBackError);
    textlib::closeStream(s);
    textlib::takeError();
    EXPECT_EQ(contents(), "");

    std::vector<std::uint8_t> collected;
    textlib::openForWriting(s, nullptr);
    s.released = true;
    s.collected = &collected;
    textlib::writeText(s, viewOf("abcdef"));
    textlib::writeLineEnd(s);
    textlib::closeStream(s);
    EXPECT_EQ(textlib::takeError(), 0);
    EXPECT_EQ(std::string(collected.begin(), collected.end()), "abcdef\r\n");
    EXPECT_EQ(contents(), "");
}

// A name longer than a stream takes is refused, not cut.
TEST_F(TextStreamWriting, NameOfMoreThan79CharactersIsNeverOpened) {
    const std::string n79 = "/tmp/" + std::string(74, 'n');
    const std::string n80 = n79 + "n";
    std::uint8_t buffer[8];
    textlib::TextStream s;
    textlib::assignStream(s, viewOf(n80), buffer, sizeof buffer);
    textlib::openForWriting(s, nullptr);
    EXPECT_EQ(textlib::takeError(), ENAMETOOLONG);
    textlib::openForReading(s);
    EXPECT_EQ(textlib::takeError(), ENAMETOOLONG);
    EXPECT_NE(::access(n79.c_str(), F_OK), 0) << "the cut name was created";
    EXPECT_NE(::access(n80.c_str(), F_OK), 0);
}

}  // namespace
