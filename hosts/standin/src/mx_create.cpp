// mxCreate* and mxDestroyArray.
#include <string>

#include "char_arrays.h"
#include "host_state.h"
#include "mex.h"
#include "misuse.h"
#include "registry.h"

using standin::ClassId;
using standin::detail::Caller;
using standin::detail::createArray;
using standin::detail::misuse;

// Every check runs before createArray, so nothing has been registered when misuse aborts. With a
// field count of 0, field_names is not read and may be null.
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int field_count, const char** field_names) {
    if (field_count < 0) misuse("mxCreateStructMatrix", "negative field count");
    if (field_count > 0 && field_names == nullptr) misuse("mxCreateStructMatrix", "null field names");
    std::vector<std::string> names;
    for (int i = 0; i < field_count; ++i) {
        if (field_names[i] == nullptr || field_names[i][0] == '\0') {
            misuse("mxCreateStructMatrix", "field name " + std::to_string(i) + " is null or empty");
        }
        // Names are compared exactly, so "a" and "A" may stand side by side. Each new name meets
        // all earlier ones, which is quadratic in the field count.
        for (const auto& earlier : names) {
            if (earlier == field_names[i]) misuse("mxCreateStructMatrix", "duplicate field name \"" + earlier + "\"");
        }
        names.emplace_back(field_names[i]);
    }
    mxArray* array = createArray(Caller::Mex, ClassId::Struct, m, n);
    auto& structData = std::get<standin::detail::StructData>(array->data);
    // Values are laid out by field first, then by element: two fields in a 1x2 struct give two
    // vectors of two null slots each. The line needs names.size(), so it has to stay ahead of the
    // move below.
    structData.values.assign(names.size(), std::vector<mxArray*>(array->count(), nullptr));
    structData.names = std::move(names);
    return array;
}

mxArray* mxCreateString(const char* text) {
    if (text == nullptr) misuse("mxCreateString", "null text");
    return standin::detail::createCharRow(Caller::Mex, text);
}

mxArray* mxCreateLogicalScalar(bool value) {
    mxArray* array = createArray(Caller::Mex, ClassId::Logical, 1, 1);
    // ClassId doubles as the index of the matching alternative in the data variant, so the order
    // of the enum and of the variant must agree.
    std::get<static_cast<std::size_t>(ClassId::Logical)>(array->data)[0] = value ? 1 : 0;
    return array;
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* array = createArray(Caller::Mex, ClassId::Double, 1, 1);
    std::get<standin::detail::DoubleElements>(array->data)[0] = value;
    return array;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    if (complexity != mxREAL) misuse("mxCreateDoubleMatrix", "complex arrays are not supported by the stand-in host");
    return createArray(Caller::Mex, ClassId::Double, m, n);
}

mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity complexity) {
    if (classid != mxDOUBLE_CLASS) misuse("mxCreateUninitNumericMatrix", "the stand-in host makes class double only");
    if (complexity != mxREAL) {
        misuse("mxCreateUninitNumericMatrix", "complex arrays are not supported by the stand-in host");
    }
    // The setting is read at each call, so switching it affects matrices made afterwards and
    // leaves existing ones as they are.
    const auto how = standin::detail::poisonsUninitialised() ? standin::detail::Uninitialised::Poisoned
                                                             : standin::detail::Uninitialised::AsAllocated;
    return standin::detail::createUninitialisedDoubles(Caller::Mex, how, m, n);
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return createArray(Caller::Mex, ClassId::Cell, m, n); }

void mxDestroyArray(mxArray* array) { standin::detail::destroyArray(Caller::Mex, array, "mxDestroyArray"); }
