#include "frame.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "host.h"
#include "item_arena.h"

namespace textlib {

std::int16_t RunStatus = StatusOk;
BoundedString InputName;
BoundedString OutputName;
bool InputOpen = false;
bool OutputOpen = false;
bool HelpRouting = false;
TextStream InputStream;
TextStream OutputStream;
TextStream ReportStream;
bool CommandLineWhole = true;

namespace {

// The calls whose failure stops the run, as the stop line shows them.
enum StopSite : std::uint32_t {
    EndOfInputTest = 0x00010010,
    ReportOpen = 0x00010020,
    ReportWrite = 0x00010030,
    ReportClose = 0x00010040,
};

const ProgramHooks* Program = nullptr;

std::uint8_t InputBuffer[StreamBufferSize];
std::uint8_t OutputBuffer[StreamBufferSize];
std::uint8_t ReportBuffer[ReportBufferSize];

// The sorted text of a file sorted onto itself, whole in memory before it
// takes the file's place.
std::vector<std::uint8_t> HeldText;
// What the read dropped or misread, taken once the input was read whole.
DroppedText Dropped;

const char* const StatusMessages[] = {
    "",
    "",
    "File not found",
    "File creation error",
    "Read error",
    "Write error",
    "",
    "Out of memory",
    "LF line ends, file not changed",
    "Line over 255 characters, file not changed",
    "Text after Ctrl-Z, file not changed",
    "File in use, file not changed",
    "LF line ends, convert to CR LF",
    "Line over 255 characters, cut",
    "Text after Ctrl-Z, not read",
};

// Value in Width digits of the given base, zeros in front and letters in
// upper case; the value has no more digits than that.
void putDigits(char* out, int width, std::uint32_t value, int base) {
    char digits[16];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits);
    std::memset(out, '0', static_cast<std::size_t>(width - n));
    for (int i = 0; i < n; ++i) out[width - n + i] = static_cast<char>(upperChar(static_cast<std::uint8_t>(digits[i])));
}

void emptyUnstartedOutput();

// The status of a failed step: Status, or StatusFileInUse where another
// run held a lock too long.
std::int16_t statusOf(int error, std::int16_t status) {
    return error == host::FileInUseError ? std::int16_t(StatusFileInUse) : status;
}

// "Runtime error NNN at SSSS:OOOO." and CR LF on standard output, then the
// end of the process with the error number as its exit code. A separate
// output ends empty, as a stop leaves it.
[[noreturn]] void runtimeStop(int errorNumber, StopSite site) {
    char line[33];
    std::memcpy(line, "Runtime error ", 14);
    putDigits(line + 14, 3, static_cast<std::uint32_t>(errorNumber) % 1000, 10);
    std::memcpy(line + 17, " at ", 4);
    putDigits(line + 21, 4, site >> 16, 16);
    line[25] = ':';
    putDigits(line + 26, 4, site & 0xFFFF, 16);
    std::memcpy(line + 30, ".\r\n", 3);
    emptyUnstartedOutput();
    host::stopProcess(line, sizeof line, errorNumber);
}

// The input's name for the host; null for standard input.
const char* inputNameForHost(char (&name)[MaxNameLength + 1]) {
    if (InputStream.target != StreamTarget::Named || nameForHost(InputStream, name) != 0) return nullptr;
    return name;
}

// The whole input, read while its lock keeps other runs from writing it: a
// regular file that is not the output is locked for reading; one sorted
// onto itself is locked already. What the read dropped is taken at its end,
// behind the Ctrl-Z of a regular file too.
void readInput() {
    const bool locked = !OutputStream.held;
    if (locked) {
        char name[MaxNameLength + 1];
        if (int error = host::lockInput(inputNameForHost(name), InputStream.handle); error != 0) {
            setRunStatus(statusOf(error, StatusReadError));
            return;
        }
    }
    readWhole(InputStream);
    if (!statusOnError(StatusReadError)) Program->reader();
    if (RunStatus == StatusOk) {
        readPastMark(InputStream);
        statusOnError(StatusReadError);
    }
    if (locked) host::unlockInput(InputStream.handle);
    Dropped = droppedText(InputStream);
}

// A file sorted onto itself must not lose what the read dropped or misread:
// a line cut at 255 characters, a line that holds an LF (the text has Unix
// or mixed line ends), text behind the Ctrl-Z that ended it. Such a run
// leaves the file as it was.
void keepDroppedText() {
    if (Dropped.lineFeed) setRunStatus(StatusLineFeedEnds);
    else if (Dropped.lineCut) setRunStatus(StatusLongLine);
    else if (Dropped.textAfterMark) setRunStatus(StatusTextAfterMark);
}

// A run to another output that ends without a message tells what its read
// dropped, though its text went out as the input gave it.
void tellDroppedText() {
    if (Dropped.lineFeed) setRunStatus(StatusLineFeedNotice);
    else if (Dropped.lineCut) setRunStatus(StatusLongLineNotice);
    else if (Dropped.textAfterMark && InputStream.regular) setRunStatus(StatusTextAfterMarkNotice);
}

// The output is started, and a held one's text gathered for its file, only
// once the input was read whole: a pipe fed from the output loses nothing,
// and a failed run leaves the input as it was.
void startWriting() {
    TextStream& s = OutputStream;
    if (s.held) {
        HeldText.clear();
        s.collected = &HeldText;
    } else if (s.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        int error = nameForHost(s, name);
        if (error == 0) error = host::startOutput(name, s.handle);
        if (error != 0) {
            setRunStatus(statusOf(error, StatusWriteError));
            return;
        }
    }
    s.released = true;
}

// A separate named output that the run never started ends empty, as a run
// that emptied it at its open would leave it; never one whose lock another
// run holds.
void emptyUnstartedOutput() {
    TextStream& s = OutputStream;
    if (!OutputOpen || s.held || s.released || s.target != StreamTarget::Named) return;
    if (RunStatus == StatusFileInUse) return;
    char name[MaxNameLength + 1];
    if (nameForHost(s, name) == 0 && host::startOutput(name, s.handle) == 0) s.released = true;
}

// A held file gets the sorted text only when the whole run succeeded and
// the text reached memory whole; otherwise it stays as it was.
void closeHeldOutput() {
    TextStream& s = OutputStream;
    flushStream(s);
    statusOnError(StatusWriteError);
    const host::FileHandle held = s.handle;
    s.handle = host::NoFile;
    closeStream(s);
    char name[MaxNameLength + 1];
    int error = nameForHost(s, name);
    if (RunStatus == StatusOk && error == 0) {
        error = host::replaceHeldFile(name, held, HeldText.data(), HeldText.size());
        if (error != 0) setRunStatus(statusOf(error, StatusWriteError));
    } else {
        (void)host::closeHandle(held);  // the file stays as it was
    }
    HeldText = std::vector<std::uint8_t>();
}

// Two names of one FIFO would wait on each other at their opens; that is
// seen before either is opened.
bool namesSameFifo() {
    if (isEmpty(InputName) || isEmpty(OutputName)) return false;
    if (InputName.length > MaxNameLength || OutputName.length > MaxNameLength) return false;
    char input[MaxNameLength + 1];
    char output[MaxNameLength + 1];
    std::memcpy(input, InputName.chars, InputName.length);
    input[InputName.length] = '\0';
    std::memcpy(output, OutputName.chars, OutputName.length);
    output[OutputName.length] = '\0';
    return host::namesSameFifo(input, output);
}

// The report has nowhere else to go, so a failure to give it stops the run.
void stopOnReportError(StopSite site) {
    if (int error = takeError(); error != 0) runtimeStop(error, site);
}

}  // namespace

void setRunStatus(std::int16_t status) {
    if (RunStatus == StatusOk) RunStatus = status;
}

bool statusOnError(std::int16_t status) {
    const int error = takeError();
    if (error == 0) return false;
    setRunStatus(statusOf(error, status));
    return true;
}

TextView statusMessage(std::int16_t status) {
    if (status == StatusTooMany) return textOf(Program->tooManyMessage);
    return textOf(StatusMessages[status]);
}

void reportText(const char* text) {
    writeText(ReportStream, textOf(text));
    stopOnReportError(ReportWrite);
}

void reportNumber(long value) {
    writeNumber(ReportStream, value);
    stopOnReportError(ReportWrite);
}

void reportLine(const char* text) {
    reportText(text);
    writeLineEnd(ReportStream);
    stopOnReportError(ReportWrite);
}

void parseCommandLine(std::string_view text) {
    CommandTail tail;
    tail.length = static_cast<std::uint8_t>(text.size() < MaxArgumentLength ? text.size() : MaxArgumentLength);
    if (tail.length > 0) std::memcpy(tail.chars, text.data(), tail.length);
    bool fits = parseCommandTail(tail);
    CommandLineWhole = fits && text.size() <= MaxArgumentLength;
}

void parseCommandLine(const host::CommandText& line) {
    parseCommandLine(line.text);
    if (!line.rebuilt) return;
    bool same = ArgumentList.count == line.arguments.size();
    for (std::uint8_t i = 0; same && i < ArgumentList.count; ++i) {
        const ArgumentString& item = ArgumentList.items[i];
        same = std::string_view(reinterpret_cast<const char*>(item.chars), item.length) == line.arguments[i];
    }
    // An argument the join could not protect split, merged or ended the
    // list early, or there were more than the list holds: the line is not
    // what was typed.
    if (!same) CommandLineWhole = false;
}

bool atEndOfInput() {
    bool ended = atEnd(InputStream);
    if (int error = takeError(); error != 0) runtimeStop(error, EndOfInputTest);
    return ended;
}

void setUp() {
    RunStatus = StatusOk;
    takeError();
    clearString(InputName);
    clearString(OutputName);
    InputOpen = false;
    OutputOpen = false;
    HelpRouting = false;
    Program->setKeyDefaults();
    parseArguments();
    if (RunStatus == StatusOk && namesSameFifo()) setRunStatus(StatusCreateFailed);
    if (RunStatus == StatusOk) openInput();
    if (RunStatus == StatusOk) openOutput();
}

void parseArguments() {
    // A cut command line could name another file or lose an option.
    if (!CommandLineWhole) {
        setRunStatus(StatusUsage);
        return;
    }
    for (std::uint8_t i = 1; i <= ArgumentList.count && RunStatus == StatusOk; ++i) {
        const ArgumentString& typed = ArgumentList.items[i - 1];
        BoundedString working;
        copyString(working, typed);
        upperCase(working);
        // Names keep the case they were typed in; only options are upper-cased.
        switch (charAt(working, 1)) {
            case '/': setRunStatus(Program->parseOptionGroup(working)); break;
            // A name is taken whole; the stream refuses one that is too long.
            case '<': copySubstring(InputName, typed, 2, MaxArgumentLength); break;
            case '>': copySubstring(OutputName, typed, 2, MaxArgumentLength); break;
            default: setRunStatus(StatusUsage); break;
        }
    }
    if (HelpRouting) {
        if (RunStatus == StatusOk) setRunStatus(StatusUsage);
        else HelpRouting = false;
    }
}

void openInput() {
    assignStream(InputStream, InputName, InputBuffer, sizeof InputBuffer);
    openForReading(InputStream);
    if (!statusOnError(StatusFileNotFound)) InputOpen = true;
}

void openOutput() {
    assignStream(OutputStream, OutputName, OutputBuffer, sizeof OutputBuffer);
    openForWriting(OutputStream, &InputStream);
    if (!statusOnError(StatusCreateFailed)) OutputOpen = true;
}

void sortRun() {
    openArena();
    readInput();
    if (RunStatus == StatusOk && OutputStream.held) keepDroppedText();
    if (RunStatus == StatusOk) Program->sorter();
    if (RunStatus == StatusOk) startWriting();
    if (RunStatus == StatusOk) Program->writer();
    releaseArena();
}

void closeInput() {
    closeStream(InputStream);
    statusOnError(StatusReadError);
    InputOpen = false;
}

void closeOutput() {
    if (OutputStream.held) {
        closeHeldOutput();
    } else {
        emptyUnstartedOutput();
        closeStream(OutputStream);
        statusOnError(StatusWriteError);
    }
    OutputOpen = false;
}

void finish() {
    const bool held = OutputOpen && OutputStream.held;
    if (InputOpen) closeInput();
    if (OutputOpen) closeOutput();
    if (RunStatus == StatusOk && !held) tellDroppedText();
    if (RunStatus == StatusOk) return;
    openReport();
    if (RunStatus == StatusUsage) {
        Program->showHelp();
    } else {
        reportText(Program->messagePrefix);
        writeText(ReportStream, statusMessage(RunStatus));
        stopOnReportError(ReportWrite);
        writeLineEnd(ReportStream);
        stopOnReportError(ReportWrite);
    }
    closeReport();
}

void openReport() {
    if (HelpRouting) assignStream(ReportStream, OutputName, ReportBuffer, sizeof ReportBuffer);
    else assignConsole(ReportStream, ReportBuffer, sizeof ReportBuffer);
    openForWriting(ReportStream, nullptr);
    stopOnReportError(ReportOpen);
    // Nothing is read for the help text: a named destination is emptied
    // at once.
    if (ReportStream.target == StreamTarget::Named) {
        char name[MaxNameLength + 1];
        int error = nameForHost(ReportStream, name);
        if (error == 0) error = host::startOutput(name, ReportStream.handle);
        if (error != 0) runtimeStop(error, ReportOpen);
    }
    ReportStream.released = true;
}

void closeReport() {
    closeStream(ReportStream);
    stopOnReportError(ReportClose);
}

void installProgram(const ProgramHooks& hooks) {
    Program = &hooks;
    takeArena();
}

int runProgram(const ProgramHooks& hooks, int argc, char** argv) {
    host::startProcess(argc, argv);
    installProgram(hooks);
    parseCommandLine(host::readCommandTail());
    setUp();
    if (RunStatus == StatusOk) sortRun();
    finish();
    return 0;
}

}  // namespace textlib
