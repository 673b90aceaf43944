// Char arrays made from and read as UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "registry.h"

namespace standin::detail {

// A 1-by-N char row of the text's UTF-16 code units; 0-by-0 for empty text,
// as MATLAB makes ''.
mxArray* createCharRow(Caller caller, std::string_view utf8);
// All code units of a char array, column by column.
std::u16string_view charUnits(const mxArray* array);

}  // namespace standin::detail
