#include "char_arrays.h"

#include <algorithm>

#include "utf16_text.h"

namespace standin::detail {

mxArray* createCharRow(Caller caller, std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    mxArray* array = createArray(caller, ClassId::Char, units.empty() ? 0 : 1, units.size());
    std::copy(units.begin(), units.end(), std::get<std::vector<char16_t>>(array->data).begin());
    return array;
}

std::u16string_view charUnits(const mxArray* array) {
    const auto& units = std::get<std::vector<char16_t>>(array->data);
    return {units.data(), units.size()};
}

}  // namespace standin::detail
