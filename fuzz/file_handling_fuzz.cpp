// Whole runs of either sorter whose '<' and '>' names are let through into a
// private scratch directory of real files: the input text, another file, a
// hard link, symlinks, a folder. The first byte of the fuzz input chooses
// the program (its top bit) and the files that stand there; a command tail,
// an LF and the text follow, as for the other run targets.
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
std::string textRead(const fuzz::FileRunOutcome& f, const ScratchSnapshot& before, std::string_view memoryText) {
    for (const auto& [path, e] : before) {
        if (e.kind == 'f' && e.device == f.inputDevice && e.inode == f.inputInode) return e.bytes;
    }
    return std::string(memoryText);
}

bool isOutputFile(const fuzz::FileRunOutcome& f, const ScratchEntry& e) {
    return f.outputExisted && e.kind == 'f' && e.device == f.outputDevice && e.inode == f.outputInode;
}

void checkUnchanged(const std::string& path, const ScratchEntry& was, const ScratchEntry& is) {
    if (is.kind != was.kind || is.bytes != was.bytes || is.mode != was.mode) {
        fuzz::propertyFailed(path + " changed, though the run was not told to write it");
    }
    if (was.kind == 'f' && is.inode != was.inode) fuzz::propertyFailed(path + " was replaced by another file");
}

void checkOutput(const std::string& path, const ScratchEntry& was, const ScratchEntry& is, const fuzz::FileRunOutcome& f,
                 const std::string* written) {
    if (is.kind != 'f') fuzz::propertyFailed(path + ", the output, is no longer a file");
    if (is.mode != was.mode) fuzz::propertyFailed(path + ", the output, lost its mode");
    if (f.outputHeld) {
        const std::string& expected = written ? *written : was.bytes;
        if (is.bytes != expected) {
            fuzz::propertyFailed(path + " was sorted onto itself but holds neither its old bytes nor the sorted text");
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
    if (size == 0) return 0;
    const std::uint8_t layout = data[0] & 0x7F;
    const textlib::ProgramHooks& program = data[0] & 0x80 ? karvelin::Program : mirodane::Program;
    const fuzz::RunRequest request = fuzz::splitRunInput(data + 1, size - 1);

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
    const bool untouched = (status == textlib::StatusUsage && !helpRun) || status == textlib::StatusFileNotFound ||
                           status == textlib::StatusCreateFailed;
    const bool namedOutput = !f.outputName.empty() && f.outputName.size() <= textlib::MaxNameLength;

    // What the run wrote, known when it wrote it whole: the same run on the
    // same text with standard output instead of the file.
    std::string written;
    const bool wroteWhole = namedOutput && (status == textlib::StatusOk || helpRun);
    if (wroteWhole) {
        const fuzz::RunOutcome reference =
            fuzz::runInProcess(program, {request.tail, textRead(f, before, request.text)});
        if (reference.status != status) fuzz::propertyFailed("the same run on standard output ended otherwise");
        written = reference.output;
    }

    for (const auto& [path, was] : before) {
        auto is = after.find(path);
        if (is == after.end()) fuzz::propertyFailed(path + " is gone");
        if (!untouched && isOutputFile(f, was)) checkOutput(path, was, is->second, f, wroteWhole ? &written : nullptr);
        else checkUnchanged(path, was, is->second);
    }
    int added = 0;
    for (const auto& [path, is] : after) {
        if (before.count(path)) continue;
        ++added;
        if (untouched || !namedOutput || f.outputExisted || added > 1 || is.kind != 'f') {
            fuzz::propertyFailed(path + " was left behind");
        }
        if (wroteWhole && is.bytes != written) fuzz::propertyFailed(path + ", the new output, does not hold what the run wrote");
    }
    return 0;
}
