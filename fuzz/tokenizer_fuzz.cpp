// The tokenizer on arbitrary command tails: at most ten arguments, each of
// 1 to 127 characters, every item above the count empty, and a second parse
// of the same tail gives the same list.
#include <cstdint>
#include <cstring>
#include <string>

#include "command_line.h"
#include "property_check.h"

namespace {

using textlib::ArgumentList;
using textlib::Arguments;

// Lengths are compared in all the slots, even those above the count, but characters only up to the
// length, as the bytes behind it are no part of an argument. The caller has run checkList on the
// first list, so memcmp stays within an argument's size.
bool sameList(const Arguments& a, const Arguments& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < textlib::MaxArguments; ++i) {
        if (a.items[i].length != b.items[i].length) return false;
        if (std::memcmp(a.items[i].chars, b.items[i].chars, a.items[i].length) != 0) return false;
    }
    return true;
}

void checkList(const Arguments& list) {
    if (list.count > textlib::MaxArguments)
        fuzz::propertyFailed("count " + std::to_string(list.count) + " above 10");
    // Walks every slot and not just the counted ones: with a count of 2, items 3 to 10 must have
    // length 0.
    for (std::size_t i = 0; i < textlib::MaxArguments; ++i) {
        std::size_t length = list.items[i].length;
        std::string item = "item " + std::to_string(i + 1);
        if (i < list.count && (length < 1 || length > textlib::MaxArgumentLength)) {
            fuzz::propertyFailed(item + " holds " + std::to_string(length) + " characters");
        }
        if (i >= list.count && length != 0)
            fuzz::propertyFailed(item + " above the count is not empty");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    textlib::CommandTail tail;
    tail.length = static_cast<std::uint8_t>(
        size < textlib::MaxArgumentLength ? size : textlib::MaxArgumentLength);
    // The fuzzer may pass a null pointer with size 0, which memcpy must not be given. Longer input
    // is cut, so 300 bytes make a tail of 127.
    if (tail.length > 0) std::memcpy(tail.chars, data, tail.length);

    textlib::parseCommandTail(tail);
    checkList(ArgumentList);
    // The parser writes its result into the global list, so the first result is copied before the
    // second parse replaces it.
    Arguments first = ArgumentList;
    textlib::parseCommandTail(tail);
    if (!sameList(first, ArgumentList)) fuzz::propertyFailed("a second parse gave another list");
    return 0;
}
