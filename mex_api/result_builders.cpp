/*
 * Builds the MATLAB arrays that carry results. Both struct builders first create the struct array
 * from the field names alone, then store one value per field and element, which the struct owns
 * from then on. The text, scalar and matrix helpers make those values.
 */
#include "mex_api/result_builders.h"

#include <algorithm>

namespace {

// Serves both field types because it reads only their name; the calling builder stores the values.
template <typename Field>
mxArray* makeStructArray(std::size_t rows, std::initializer_list<Field> fields) {
    std::vector<const char*> names;
    names.reserve(fields.size());
    for (const Field& field : fields) {
        names.push_back(field.name);
    }
    return mxCreateStructMatrix(rows, 1, static_cast<int>(names.size()), names.data());
}

}  // namespace

mxArray* makeResult(std::initializer_list<ResultField> fields) {
    mxArray* result = makeStructArray(1, fields);
    for (const ResultField& field : fields) {
        mxSetField(result, 0, field.name, field.value);
    }
    return result;
}

mxArray* makeStructColumn(std::size_t rows, std::initializer_list<ColumnField> fields) {
    mxArray* column = makeStructArray(rows, fields);
    for (std::size_t row = 0; row < rows; ++row) {
        for (const ColumnField& field : fields) {
            // valueAt must make a new array on each call, since one array held by two elements
            // would be freed twice.
            mxSetField(column, row, field.name, field.valueAt(row));
        }
    }
    return column;
}

mxArray* makeText(const std::string& text) { return mxCreateString(text.c_str()); }

mxArray* makeFlag(bool value) { return mxCreateLogicalScalar(value); }

mxArray* makeNumber(double value) { return mxCreateDoubleScalar(value); }

// Counts above 2^53 can round: 9007199254740993 becomes 9007199254740992.
mxArray* makeCount(std::uint64_t value) { return mxCreateDoubleScalar(static_cast<double>(value)); }

mxArray* makeEmptyMatrix() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

mxArray* makeUnsetMatrix(std::size_t rows, std::size_t cols) {
    return mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL);
}

mxArray* makeRowOrEmpty(const std::vector<double>& values) {
    if (values.empty()) {
        return makeEmptyMatrix();
    }
    // Leaving the row unset is fine because the copy writes all 1 * n elements.
    mxArray* row = makeUnsetMatrix(1, values.size());
    std::copy(values.begin(), values.end(), mxGetDoubles(row));
    return row;
}

mxArray* makeNamedCode(const std::string& name, double value) {
    return makeResult({{"name", makeText(name)}, {"value", makeNumber(value)}});
}
