#include "paragraph_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace karvelin {

using namespace textlib;

ParagraphTableType ParagraphTable;

namespace {

constexpr std::uint32_t LinkSize = 4;

// A new record holding Text with no successor; NoItem when the arena is full.
ParagraphLine storeLine(const BoundedString& text) {
    std::uint8_t* record = allocateItem(LinkSize + 1 + text.length);
    if (!record) return NoItem;
    std::memcpy(record, &NoItem, LinkSize);
    record[LinkSize] = text.length;
    std::memcpy(record + LinkSize + 1, text.chars, text.length);
    return itemOffset(record);
}

void linkBehind(ParagraphLine last, ParagraphLine line) { std::memcpy(itemAt(last), &line, LinkSize); }

}  // namespace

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
    BoundedString line;
    ParagraphLine last = NoItem;  // the current paragraph's last line; NoItem outside one
    ParagraphTable.count = 0;
    while (RunStatus == StatusOk && !atEndOfInput()) {
        readLine(InputStream, line);
        if (takeError() != 0) {
            RunStatus = StatusReadError;
            break;
        }
        trimTrailingBlanks(line);
        if (isEmpty(line)) {
            last = NoItem;
            continue;
        }
        bool opensParagraph = last == NoItem;
        if (opensParagraph && ParagraphTable.count == MaxParagraphs) {
            RunStatus = StatusTooMany;
            break;
        }
        if (opensParagraph) ++ParagraphTable.count;
        ParagraphLine stored = storeLine(line);
        if (stored == NoItem) {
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
        for (ParagraphLine line = ParagraphTable.head[i - 1]; line != NoItem && RunStatus == StatusOk;
             line = nextLine(line)) {
            writeText(OutputStream, lineText(line));
            writeLineEnd(OutputStream);
            if (takeError() != 0) RunStatus = StatusWriteError;
        }
    }
}

}  // namespace karvelin
