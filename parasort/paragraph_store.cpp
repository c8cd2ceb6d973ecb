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

void readParagraphs() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    ParagraphLine last = NoLine;  // the current paragraph's last line; NoLine outside one
    ParagraphTable.count = 0;
    while (RunStatus == StatusOk && !atEndOfInput()) {
        TextView line = readLineInPlace(InputStream, spare);
        if (statusOnError(StatusReadError)) break;
        line = withoutTrailingBlanks(line);
        if (isEmpty(line)) {
            last = NoLine;
            continue;
        }
        bool opensParagraph = last == NoLine;
        if (opensParagraph && ParagraphTable.count == MaxItems) {
            setRunStatus(StatusTooMany);
            break;
        }
        if (opensParagraph) ++ParagraphTable.count;
        ParagraphLine stored = storeLine(line);
        if (stored == NoLine) {
            setRunStatus(StatusOutOfMemory);
            break;
        }
        if (opensParagraph) ParagraphTable.entries[ParagraphTable.count - 1] = stored;
        else linkBehind(last, stored);
        last = stored;
    }
}

void writeParagraphs() {
    for (int i = 1; i <= ParagraphTable.count && RunStatus == StatusOk; ++i) {
        if (i > 1) {
            writeLineEnd(OutputStream);
            statusOnError(StatusWriteError);
        }
        for (ParagraphLine line = ParagraphTable.entries[i - 1]; line != NoLine && RunStatus == StatusOk;
             line = nextLine(line)) {
            writeTextLine(OutputStream, lineText(line));
            statusOnError(StatusWriteError);
        }
    }
}

}  // namespace karvelin
