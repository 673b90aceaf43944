// mxArrayToString and mxFree.
#include <cstring>

#include "char_arrays.h"
#include "host_state.h"
#include "mex.h"
#include "registry.h"
#include "utf16_text.h"

char* mxArrayToString(const mxArray* array) {
    standin::detail::requireArray(array, "mxArrayToString");
    if (array->classId() != standin::ClassId::Char) return nullptr;
    // Comes after the class test, so a numeric array returns null without using up a scheduled
    // failure.
    if (standin::detail::nextConversionFails()) return nullptr;
    std::u16string_view units = standin::detail::charUnits(array);
    // Without a NUL, find gives npos and substr keeps everything; "ab", NUL, "cd" is cut to "ab".
    units = units.substr(0, units.find(u'\0'));
    const std::string utf8 = standin::detail::utf16ToUtf8(units);
    char* text = standin::detail::allocateText(utf8.size() + 1);
    std::memcpy(text, utf8.c_str(), utf8.size() + 1);
    return text;
}

void mxFree(void* pointer) { standin::detail::freeText(pointer); }
