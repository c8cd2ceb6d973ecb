#include "paragraph_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace karvelin {

using namespace textlib;

ItemTable ParagraphTable;

namespace {

constexpr std::uint32_t LinkSize = 4;

}  // namespace

ParagraphLine storeLine(TextView text) {
    std::uint8_t* record = allocateItem(LinkSize + 1 + text.length);
    if (!record) return NoLine;
    std::memcpy(record, &NoLine, LinkSize);
    record[LinkSize] = text.length;
    std::memcpy(record + LinkSize + 1, text.chars, text.length);
    return itemOffset(record);
}

void linkBehind(ParagraphLine last, ParagraphLine line) { std::memcpy(itemAt(last), &line, LinkSize); }

ParagraphLine nextLine(ParagraphLine line) {
    ParagraphLine next;
    std::memcpy(&next, itemAt(line), LinkSize);
    return next;
}

TextView lineText(ParagraphLine line) {
    const std::uint8_t* record = itemAt(line);
    return TextView(record + LinkSize + 1, record[LinkSize]);
}

namespace {

// Stores one line read: a blank line ends the paragraph, any other opens
// one or extends it. Last is the current paragraph's last line, NoLine
// outside a paragraph. False when the run cannot go on.
bool keepLine(TextView text, ParagraphLine& last) {
    const TextView line = withoutTrailingBlanks(text);
    if (isEmpty(line)) {
        last = NoLine;
        return true;
    }
    const bool opensParagraph = last == NoLine;
    if (opensParagraph && ParagraphTable.count == MaxItems) {
        setRunStatus(StatusTooMany);
        return false;
    }
    const ParagraphLine stored = storeLine(line);
    if (stored == NoLine) {
        setRunStatus(StatusOutOfMemory);
        return false;
    }
    if (opensParagraph) ParagraphTable.entries[ParagraphTable.count++] = stored;
    else linkBehind(last, stored);
    last = stored;
    return true;
}

}  // namespace

void readParagraphs() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineBatch batch;
    ParagraphLine last = NoLine;
    ParagraphTable.count = 0;
    while (RunStatus == StatusOk && !atEndOfInput()) {
        readLineBatch(InputStream, batch, LineBatchSize, spare);
        if (statusOnError(StatusReadError)) break;
        for (int i = 0, n = batch.count; i < n; ++i)
            if (!keepLine(batch.lines[i], last)) break;
    }
}

void writeParagraphs() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {lineText, nextLine, true};
    writeTableLines(OutputStream, ParagraphTable.entries, ParagraphTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace karvelin
