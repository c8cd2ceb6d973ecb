#include "paragraph_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace karvelin {

using namespace textlib;

ParagraphTableType ParagraphTable;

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
        if (takeError() != 0) {
            RunStatus = StatusReadError;
            break;
        }
        line = withoutTrailingBlanks(line);
        if (isEmpty(line)) {
            last = NoLine;
            continue;
        }
        bool opensParagraph = last == NoLine;
        if (opensParagraph && ParagraphTable.count == MaxParagraphs) {
            RunStatus = StatusTooMany;
            break;
        }
        if (opensParagraph) ++ParagraphTable.count;
        ParagraphLine stored = storeLine(line);
        if (stored == NoLine) {
            RunStatus = StatusOutOfMemory;
            break;
        }
        if (opensParagraph) ParagraphTable.head[ParagraphTable.count - 1] = stored;
        else linkBehind(last, stored);
        last = stored;
    }
}

void writeParagraphs() {
    for (int i = 1; i <= ParagraphTable.count && RunStatus == StatusOk; ++i) {
        if (i > 1) {
            writeLineEnd(OutputStream);
            if (takeError() != 0) RunStatus = StatusWriteError;
        }
        for (ParagraphLine line = ParagraphTable.head[i - 1]; line != NoLine && RunStatus == StatusOk;
             line = nextLine(line)) {
            writeTextLine(OutputStream, lineText(line));
            if (takeError() != 0) RunStatus = StatusWriteError;
        }
    }
}

}  // namespace karvelin
