// Whole runs of either sorter whose '<' and '>' names are let through into a
// private scratch directory of real files: the input text, another file, a
// hard link, symlinks, a folder. The first byte of the fuzz input chooses
// the program (its top bit) and the files that stand there; the second
// chooses the shape of the text (as it is, with LF line ends only, behind a
// line over 255 characters, or with more text after a Ctrl-Z), which the
// sorters cut or stop at; a command tail, an LF and the text follow, as for
// the other run targets.
//
// After each run, no file changed that the run was not told to write, and
// nothing was left behind but a new output. A file sorted onto itself holds
// either its old bytes (after a failed run) or the complete sorted text,
// keeps its mode, and stays one file with all its names; a named output
// that is not the input holds exactly what the run would have written on
// standard output. A refused name or command line changes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "frame.h"
#include "line_program.h"
#include "paragraph_program.h"
#include "property_check.h"
#include "run_harness.h"
#include "scratch_files.h"

namespace {

using fuzz::ScratchEntry;
using fuzz::ScratchSnapshot;

// The bytes the run read: those of the input file before the run, or the
// text of the memory file.
std::string textRead(const fuzz::FileRunOutcome& f, const ScratchSnapshot& before,
                     std::string_view memoryText) {
    for (const auto& [path, e] : before) {
        if (e.kind == 'f' && e.device == f.inputDevice && e.inode == f.inputInode) return e.bytes;
    }
    return std::string(memoryText);
}

enum TextShape : std::uint8_t { AsItIs, LineFeedsOnly, BehindALongLine, TextAfterCtrlZ };

// The text with LF line ends only (a Unix file), behind a line over 255
// characters, or followed by a Ctrl-Z and more text.
std::string shapedText(std::uint8_t shape, std::string_view text) {
    std::string shaped;
    switch (shape & 3) {
        case LineFeedsOnly:
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '\r') shaped += text[i];
                else if (i + 1 >= text.size() || text[i + 1] != '\n') shaped += '\n';
            }
            return shaped;
        case BehindALongLine: return std::string(300, 'w') + "\r\n" + std::string(text);
        case TextAfterCtrlZ: return std::string(text) + "\x1A" + "after\r\n";
        default: return std::string(text);
    }
}

bool isOutputFile(const fuzz::FileRunOutcome& f, const ScratchEntry& e) {
    return f.outputExisted && e.kind == 'f' && e.device == f.outputDevice &&
           e.inode == f.outputInode;
}

void checkUnchanged(const std::string& path, const ScratchEntry& was, const ScratchEntry& is) {
    if (is.kind != was.kind || is.bytes != was.bytes || is.mode != was.mode) {
        fuzz::propertyFailed(path + " changed, though the run was not told to write it");
    }
    if (was.kind == 'f' && is.inode != was.inode)
        fuzz::propertyFailed(path + " was replaced by another file");
}

void checkOutput(const std::string& path, const ScratchEntry& was, const ScratchEntry& is,
                 const fuzz::FileRunOutcome& f, const std::string* written) {
    if (is.kind != 'f') fuzz::propertyFailed(path + ", the output, is no longer a file");
    if (is.mode != was.mode) fuzz::propertyFailed(path + ", the output, lost its mode");
    if (f.outputHeld) {
        const std::string& expected = written ? *written : was.bytes;
        if (is.bytes != expected) {
            fuzz::propertyFailed(
                path +
                " was sorted onto itself but holds neither its old bytes nor the sorted text");
        }
    } else if (written && is.bytes != *written) {
        fuzz::propertyFailed(path + ", the output, does not hold what the run wrote");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareRuns();
    fuzz::scratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t layout = data[0] & 0x7F;
    const textlib::ProgramHooks& program = data[0] & 0x80 ? karvelin::Program : mirodane::Program;
    fuzz::RunRequest request = fuzz::splitRunInput(data + 2, size - 2);
    const std::string text = shapedText(data[1], request.text);
    request.text = text;

    fuzz::fillScratch(layout, request.text);
    const ScratchSnapshot before = fuzz::snapshotScratch();
    int input = -1;
    if (layout & fuzz::StandardInputIsA) {
        input = ::open((fuzz::scratchDirectory() + "/a").c_str(), O_RDONLY | O_CLOEXEC);
    }
    const fuzz::FileRunOutcome f = fuzz::runOnFiles(program, request, input);
    if (input >= 0) ::close(input);
    const ScratchSnapshot after = fuzz::snapshotScratch();
    fuzz::checkReportRouting(f.run);

    const std::int16_t status = f.run.status;
    const bool helpRun = status == textlib::StatusUsage && f.run.helpRouting;
    // Refused before anything was opened: nothing may change.
    const bool untouched = (status == textlib::StatusUsage && !helpRun) ||
                           status == textlib::StatusFileNotFound ||
                           status == textlib::StatusCreateFailed;
    const bool namedOutput = !f.outputName.empty() && f.outputName.size() <= textlib::MaxNameLength;

    // What the run wrote, known when it wrote it whole: the same run on the
    // same text with standard output instead of the file.
    std::string written;
    const bool wroteWhole =
        namedOutput && (status == textlib::StatusOk || fuzz::isNotice(status) || helpRun);
    if (wroteWhole) {
        const fuzz::RunOutcome reference =
            fuzz::runInProcess(program, {request.tail, textRead(f, before, request.text)});
        if (reference.status != status)
            fuzz::propertyFailed("the same run on standard output ended otherwise");
        written = reference.output;
    }

    for (const auto& [path, was] : before) {
        auto is = after.find(path);
        if (is == after.end()) fuzz::propertyFailed(path + " is gone");
        if (!untouched && isOutputFile(f, was))
            checkOutput(path, was, is->second, f, wroteWhole ? &written : nullptr);
        else checkUnchanged(path, was, is->second);
    }
    int added = 0;
    for (const auto& [path, is] : after) {
        if (before.count(path)) continue;
        ++added;
        if (untouched || !namedOutput || f.outputExisted || added > 1 || is.kind != 'f') {
            fuzz::propertyFailed(path + " was left behind");
        }
        if (wroteWhole && is.bytes != written)
            fuzz::propertyFailed(path + ", the new output, does not hold what the run wrote");
    }
    return 0;
}
