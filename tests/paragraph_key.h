// A key of the paragraph sorter as the options leave it, for the tests of
// the option reader and of the paragraph order.
#pragma once

namespace unit {

// The members not named keep the defaults.
struct KeySetting {
    int firstLine = 1;
    int lineCount = 1;
    int firstColumn = 1;
    int columnCount = 255;
    int direction = +1;
    bool ignoreCase = false;
    bool lexical = false;
};

}  // namespace unit
