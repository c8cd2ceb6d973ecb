/*
 * Runs a whole sorter program inside the fuzzer's process by swapping descriptors 0, 1 and 2 onto
 * memory files. A run fills those files, prepares the argument list, installs the program's hooks
 * and makes the swap; then come setUp, sortRun if the status is still good, and finish. The real
 * descriptors return before the results are read. The memory files and the program's global state
 * are shared by all runs, so runs cannot overlap. One kind of run drops file names from the
 * arguments, the other moves them into a scratch directory.
 */
#include "run_harness.h"

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "scratch_files.h"

namespace fuzz {

namespace {

// The memory files of a run, and the standard error the process started
// with, where every report of a fault goes.
struct Descriptors {
    int input;
    int output;
    int console;
    int realError;
};

// A write may take only part of the text, so the loop goes on with the rest. An error just ends
// it, as the only caller is about to abort anyway.
void writeAll(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, text, n);
        if (k <= 0) return;
        text += k;
        n -= static_cast<std::size_t>(k);
    }
}

// Stays -1 until descriptors() has copied descriptor 2; setupFailed then falls back to 2 itself.
// It stands apart from the struct because setupFailed can be called while that struct is still
// being built, when calling descriptors() again would re-enter its own initialization.
int RealError = -1;

[[noreturn]] void setupFailed(const char* what) {
    int fd = RealError >= 0 ? RealError : 2;
    writeAll(fd, what, std::strlen(what));
    writeAll(fd, "\n", 1);
    std::abort();
}

int memoryFile(const char* name) {
    int fd = ::memfd_create(name, 0);
    if (fd < 0) setupFailed("fuzz harness: memfd_create failed");
    return fd;
}

int duplicate(int fd) {
    int copy = ::dup(fd);
    if (copy < 0) setupFailed("fuzz harness: dup failed");
    return copy;
}

void putOn(int from, int to) {
    if (::dup2(from, to) < 0) setupFailed("fuzz harness: dup2 failed");
}

// The fuzzer writes its own lines about a crash to descriptor 2 after the
// sanitizer's report; inside a run the console file stands there.
void putRealErrorBack(const char*) { ::dup2(RealError, 2); }

// The first call creates the files and later calls reuse them. It has to come before any swap, or
// the copy of descriptor 2 would be the console file instead of the real standard error.
const Descriptors& descriptors() {
    static const Descriptors fds = [] {
        Descriptors d{memoryFile("input"), memoryFile("output"), memoryFile("console"),
                      duplicate(2)};
        RealError = d.realError;
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(d.realError)));
        __asan_set_error_report_callback(putRealErrorBack);
        return d;
    }();
    return fds;
}

// Descriptors 0, 1 and 2 as they were before a run.
struct StandardHandles {
    int input;
    int output;
    int error;
};

// The old descriptors are copied first, because dup2 closes whatever stood at its target. The new
// 0, 1 and 2 share their file offsets with the memory files, so the rewind done by refill holds
// for them too.
StandardHandles standInFor(const Descriptors& d) {
    StandardHandles before{duplicate(0), duplicate(1), duplicate(2)};
    putOn(d.input, 0);
    putOn(d.output, 1);
    putOn(d.console, 2);
    return before;
}

// The copies are closed after use; otherwise every run would leave three more descriptors open
// until dup fails.
void putBack(const StandardHandles& before) {
    putOn(before.input, 0);
    putOn(before.output, 1);
    putOn(before.error, 2);
    ::close(before.input);
    ::close(before.output);
    ::close(before.error);
}

// Cutting the file to zero first removes the tail of a longer earlier text. The offset must be
// rewound separately: pwrite does not move it, and the previous run left it wherever its reading
// or writing stopped.
void refill(int fd, std::string_view bytes) {
    if (::ftruncate(fd, 0) != 0) setupFailed("fuzz harness: ftruncate failed");
    if (!bytes.empty() &&
        ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        setupFailed("fuzz harness: pwrite failed");
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) setupFailed("fuzz harness: lseek failed");
}

// Reads from position 0 with pread, so it does not matter where the run left the offset.
std::string contentsOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) setupFailed("fuzz harness: fstat failed");
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    if (!bytes.empty() &&
        ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        setupFailed("fuzz harness: pread failed");
    }
    return bytes;
}

bool namesFile(const textlib::ArgumentString& item) {
    return item.length > 0 && (item.chars[0] == '<' || item.chars[0] == '>');
}

// The arguments as the tokenizer splits the tail, with every file name
// dropped: a bare '<' or '>' means standard input or output.
void setArguments(std::string_view tail) {
    textlib::parseCommandLine(tail);
    for (std::uint8_t i = 0; i < textlib::ArgumentList.count; ++i) {
        textlib::ArgumentString& item = textlib::ArgumentList.items[i];
        // Length 1 keeps just the sign, so "<in.txt" becomes "<".
        if (namesFile(item)) item.length = 1;
    }
}

// A name that stays inside the scratch directory: not absolute, and no
// component is "..".
bool staysInside(std::string_view name) {
    // The check is on whole components: "a/../b" is refused, while "a..b" passes.
    if (!name.empty() && name[0] == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

// The arguments as the tokenizer splits the tail, each name put behind the
// scratch directory's path.
void setArgumentsOnFiles(std::string_view tail) {
    textlib::parseCommandLine(tail);
    for (std::uint8_t i = 0; i < textlib::ArgumentList.count; ++i) {
        textlib::ArgumentString& item = textlib::ArgumentList.items[i];
        if (!namesFile(item) || item.length == 1) continue;
        const std::string_view name(reinterpret_cast<const char*>(item.chars + 1),
                                    item.length - 1u);
        const std::string placed = std::string(1, static_cast<char>(item.chars[0])) +
                                   scratchDirectory() + "/" + std::string(name);
        // A name that would leave the directory, or grow too long for an argument once the path is
        // added, falls back to the bare sign. The length test must come before the copy, which
        // writes into the item's fixed storage.
        if (!staysInside(name) || placed.size() > textlib::MaxArgumentLength) {
            item.length = 1;
            continue;
        }
        item.length = static_cast<std::uint8_t>(placed.size());
        std::memcpy(item.chars, placed.data(), placed.size());
    }
}

// A help run writes its text to the output name, and a failure there stops
// the whole process; such a run gets standard output instead. The argument
// loop runs once beforehand to tell.
void keepHelpOffFiles(const textlib::ProgramHooks& hooks) {
    // The parse depends on global state, so the status, help flag and key are reset first; a help
    // flag left by an earlier run would otherwise count for this one.
    textlib::RunStatus = textlib::StatusOk;
    textlib::HelpRouting = false;
    hooks.setKeyDefaults();
    textlib::parseArguments();
    if (!textlib::HelpRouting) return;
    for (std::uint8_t i = 0; i < textlib::ArgumentList.count; ++i) {
        textlib::ArgumentString& item = textlib::ArgumentList.items[i];
        if (item.length > 0 && item.chars[0] == '>') item.length = 1;
    }
}

// The name of the last '>' argument, which the run takes as its output.
std::string lastOutputName() {
    // Each later '>' overwrites the name, so for ">a >b" the result is "b", and a bare '>' at the
    // end gives an empty name.
    std::string name;
    for (std::uint8_t i = 0; i < textlib::ArgumentList.count; ++i) {
        const textlib::ArgumentString& item = textlib::ArgumentList.items[i];
        if (item.length > 0 && item.chars[0] == '>')
            name.assign(reinterpret_cast<const char*>(item.chars + 1), item.length - 1u);
    }
    return name;
}

}  // namespace

// The first line becomes the command tail and the rest the input text: "/D\nb\na" gives "/D" and
// "b\na". Without a line feed the tail is empty and all bytes are text. Both are views into data,
// which must outlive the request.
RunRequest splitRunInput(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t lf = all.find('\n');
    if (lf == std::string_view::npos) return {std::string_view(), all};
    return {all.substr(0, lf), all.substr(lf + 1)};
}

void prepareRuns() { descriptors(); }

RunOutcome runInProcess(const textlib::ProgramHooks& hooks, const RunRequest& request) {
    const Descriptors& d = descriptors();
    refill(d.input, request.text);
    refill(d.output, std::string_view());
    refill(d.console, std::string_view());
    setArguments(request.tail);
    textlib::installProgram(hooks);

    const StandardHandles before = standInFor(d);
    textlib::setUp();
    if (textlib::RunStatus == textlib::StatusOk) textlib::sortRun();
    // Runs even when setUp failed and sortRun was skipped, and before putBack, so whatever it
    // writes still lands in the memory files.
    textlib::finish();
    putBack(before);

    return {textlib::RunStatus, textlib::HelpRouting, contentsOf(d.output), contentsOf(d.console)};
}

FileRunOutcome runOnFiles(const textlib::ProgramHooks& hooks, const RunRequest& request,
                          int standardInput) {
    const Descriptors& d = descriptors();
    refill(d.input, request.text);
    refill(d.output, std::string_view());
    refill(d.console, std::string_view());
    setArgumentsOnFiles(request.tail);
    textlib::installProgram(hooks);
    keepHelpOffFiles(hooks);

    FileRunOutcome f{};
    const std::string output = lastOutputName();
    struct stat st;
    // Looked up before setUp, so it describes the file that stood under the name before the run.
    // The device and inode mean something only when outputExisted is set.
    if (!output.empty() && ::stat(output.c_str(), &st) == 0) {
        f.outputExisted = true;
        f.outputDevice = st.st_dev;
        f.outputInode = st.st_ino;
    }

    const StandardHandles before = standInFor(d);
    // A descriptor given by the caller replaces the memory file as standard input. It is
    // duplicated onto 0, so the caller's own descriptor stays open after putBack.
    if (standardInput >= 0) putOn(standardInput, 0);
    textlib::setUp();
    // These facts are taken between setUp and sortRun, so they show the streams as setUp left
    // them, before sorting and finish can change them.
    f.outputHeld = textlib::OutputOpen && textlib::OutputStream.held;
    if (textlib::InputOpen && ::fstat(static_cast<int>(textlib::InputStream.handle), &st) == 0) {
        f.inputOpened = true;
        f.inputDevice = st.st_dev;
        f.inputInode = st.st_ino;
    }
    if (textlib::RunStatus == textlib::StatusOk) textlib::sortRun();
    textlib::finish();
    putBack(before);

    f.run = {textlib::RunStatus, textlib::HelpRouting, contentsOf(d.output), contentsOf(d.console)};
    f.outputName.assign(reinterpret_cast<const char*>(textlib::OutputName.chars),
                        textlib::OutputName.length);
    return f;
}

// Relies on the notice statuses forming one unbroken range, from the line feed notice to the text
// after mark notice.
bool isNotice(std::int16_t status) {
    return status >= textlib::StatusLineFeedNotice && status <= textlib::StatusTextAfterMarkNotice;
}

std::int16_t noticeOf(Loss loss) {
    switch (loss) {
        case Loss::LineFeed: return textlib::StatusLineFeedNotice;
        case Loss::LongLine: return textlib::StatusLongLineNotice;
        case Loss::TextAfterMark: return textlib::StatusTextAfterMarkNotice;
        case Loss::None: break;
    }
    return textlib::StatusOk;
}

// The order of the cases matters: success and notices are judged by status alone, and the help
// flag counts only for the remaining statuses. A notice says nothing about the output, which may
// be empty or not.
void checkReportRouting(const RunOutcome& run) {
    if (run.status == textlib::StatusOk) {
        if (!run.console.empty()) propertyFailed("a successful run wrote on the console");
    } else if (isNotice(run.status)) {
        if (run.console.empty())
            propertyFailed("a run that lost text did not tell it on the console");
    } else if (run.helpRouting) {
        if (!run.console.empty() || run.output.empty())
            propertyFailed("a help run did not write to the output alone");
    } else if (run.console.empty() || !run.output.empty()) {
        propertyFailed("a failed run did not report on the console alone (status " +
                       std::to_string(run.status) + ")");
    }
}

}  // namespace fuzz
