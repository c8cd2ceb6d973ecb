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

#include "text_stream.h"
#include "text_helpers.h"

namespace {

using namespace std::string_literals;
using unit::plain;
using Lines = std::vector<std::string>;

const std::vector<std::size_t> BufferSizes = {1, 2, 3, 4, 5, 6, 7, 8, 16384};

textlib::TextView viewOf(const std::string& text) {
    return textlib::TextView(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint8_t>(text.size()));
}

// The lines a reader gets from Bytes, as the readers loop: test for the end,
// then read a line.
Lines readThroughPipe(const std::string& bytes, std::size_t bufferSize) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    std::vector<std::uint8_t> buffer(bufferSize);
    textlib::TextStream s;
    textlib::assignStream(s, viewOf(name), buffer.data(), buffer.size());
    textlib::openForReading(s);
    EXPECT_EQ(textlib::takeError(), 0);
    Lines lines;
    textlib::BoundedString line;
    while (!textlib::atEnd(s) && lines.size() < 1000) {
        textlib::readLine(s, line);
        lines.push_back(plain(line));
    }
    EXPECT_EQ(textlib::takeError(), 0);
    textlib::closeStream(s);
    EXPECT_EQ(textlib::takeError(), 0);
    ::close(ends[0]);
    return lines;
}

TEST(TextStreamReading, GivesTheSameLinesAtEveryBlockBoundary) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const std::string x300(300, 'x');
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
        {"Ctrl-Z in the middle of a line", "ab\x1A" "cd\r\n", {"ab"}},
        {"Ctrl-Z at the start", "\x1A" "ab", {}},
        {"Ctrl-Z between CR and LF", "x\r\x1A\ny", {"x"}},
        {"Ctrl-Z after a lone CR", "ab\r\x1A", {"ab"}},
        {"a line of 300 characters keeps 255", x300 + "\r\nz", {x300.substr(0, 255), "z"}},
        {"a line of 300 characters cut by Ctrl-Z", x300 + "\x1A" "z", {x300.substr(0, 255)}},
        {"a line of exactly 255 characters", y255 + "\r\n" + y255, {y255, y255}},
        {"a line of 256 characters", y255 + "y\ry", {y255, "y"}},
        {"no line end at all", "abc", {"abc"}},
        {"NUL and high codes are text", "\0\xff\r\n\x80"s, {"\0\xff"s, "\x80"}},
        {"no data", "", {}},
    };
    for (const Case& c : cases) {
        for (std::size_t size : BufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer of " + std::to_string(size));
            EXPECT_EQ(readThroughPipe(c.bytes, size), c.lines);
        }
    }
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
        for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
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
        textlib::openForWriting(s, nullptr);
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

// A failed write is kept as the one pending error: every later read and
// write, on any stream, does nothing until it is taken.
TEST_F(TextStreamWriting, FailedWriteIsPendingUntilTaken) {
    std::uint8_t small[4];
    textlib::TextStream full;
    textlib::assignStream(full, viewOf("/dev/full"), small, sizeof small);
    textlib::openForWriting(full, nullptr);
    ASSERT_EQ(textlib::takeError(), 0);
    textlib::writeText(full, viewOf("abcdef"));

    std::uint8_t other[8];
    textlib::TextStream file;
    textlib::assignStream(file, viewOf(path), other, sizeof other);
    textlib::openForWriting(file, nullptr);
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
