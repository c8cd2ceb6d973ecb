// What the three files of the streams share: the line-end codes and the one
// pending error, which text_stream.cpp (binding, opening, closing) owns and
// the reader (text_reader.cpp) and the writer (text_writer.cpp) fail
// through. Neither of those calls the other; the close writes what is left
// through flushStream.
#pragma once

#include <cstdint>

#include "text_stream.h"

namespace textlib::streams {

constexpr std::uint8_t CR = CarriageReturn;
constexpr std::uint8_t LF = LineFeed;

// The pending error number, 0 when none; takeError hands it over.
extern int PendingError;

// Error becomes the pending error unless one is pending already.
inline void fail(int error) {
    if (PendingError == 0) PendingError = error;
}

}  // namespace textlib::streams
