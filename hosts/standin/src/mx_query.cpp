// Class and size tests and element reads.
#include "array.h"
#include "mex.h"

using standin::ClassId;
using standin::detail::requireArray;

namespace {

ClassId classChecked(const mxArray* array, const char* function) {
    requireArray(array, function);
    return array->classId();
}

}  // namespace

bool mxIsChar(const mxArray* array) { return classChecked(array, "mxIsChar") == ClassId::Char; }

bool mxIsStruct(const mxArray* array) { return classChecked(array, "mxIsStruct") == ClassId::Struct; }

bool mxIsEmpty(const mxArray* array) {
    requireArray(array, "mxIsEmpty");
    return array->count() == 0;
}

bool mxIsLogical(const mxArray* array) { return classChecked(array, "mxIsLogical") == ClassId::Logical; }

bool mxIsNumeric(const mxArray* array) { return standin::detail::traitsOf(classChecked(array, "mxIsNumeric")).numeric; }

bool mxIsDouble(const mxArray* array) { return classChecked(array, "mxIsDouble") == ClassId::Double; }

bool mxIsCell(const mxArray* array) { return classChecked(array, "mxIsCell") == ClassId::Cell; }

bool mxIsLogicalScalarTrue(const mxArray* array) {
    return classChecked(array, "mxIsLogicalScalarTrue") == ClassId::Logical && array->count() == 1 &&
           std::get<static_cast<std::size_t>(ClassId::Logical)>(array->data)[0] != 0;
}

size_t mxGetNumberOfElements(const mxArray* array) {
    requireArray(array, "mxGetNumberOfElements");
    return array->count();
}

size_t mxGetM(const mxArray* array) {
    requireArray(array, "mxGetM");
    return array->rows;
}

// Every stand-in array is a matrix.
mwSize mxGetNumberOfDimensions(const mxArray* array) {
    requireArray(array, "mxGetNumberOfDimensions");
    return 2;
}

mxChar* mxGetChars(const mxArray* array) {
    requireArray(array, "mxGetChars");
    // As MATLAB: null for any class but char, writable data of a const array.
    auto* units = std::get_if<std::vector<char16_t>>(&const_cast<mxArray*>(array)->data);
    return units == nullptr ? nullptr : units->data();
}

double mxGetScalar(const mxArray* array) {
    requireArray(array, "mxGetScalar");
    return array->count() == 0 ? 0.0 : standin::detail::elementAsDouble(array, 0);
}

double* mxGetDoubles(const mxArray* array) {
    requireArray(array, "mxGetDoubles");
    // MATLAB hands out writable data of a const array; so does the stand-in.
    auto* doubles = std::get_if<standin::detail::DoubleElements>(&const_cast<mxArray*>(array)->data);
    return doubles != nullptr ? doubles->data() : nullptr;
}
