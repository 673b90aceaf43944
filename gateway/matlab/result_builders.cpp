#include "gateway/matlab/result_builders.h"

#include <algorithm>

namespace {

mxArray* makeStructArray(std::size_t rows, std::size_t cols, std::initializer_list<const char*> fieldNames) {
    std::vector<const char*> names(fieldNames);
    return mxCreateStructMatrix(rows, cols, static_cast<int>(names.size()), names.data());
}

}  // namespace

mxArray* makeResultStruct(std::initializer_list<const char*> fieldNames) {
    return makeStructArray(1, 1, fieldNames);
}

mxArray* makeStructColumn(std::size_t rows, std::initializer_list<const char*> fieldNames) {
    return makeStructArray(rows, 1, fieldNames);
}

mxArray* makeText(const std::string& text) { return mxCreateString(text.c_str()); }

mxArray* makeFlag(bool value) { return mxCreateLogicalScalar(value); }

mxArray* makeNumber(double value) { return mxCreateDoubleScalar(value); }

mxArray* makeCount(std::uint64_t value) { return mxCreateDoubleScalar(static_cast<double>(value)); }

mxArray* makeEmptyMatrix() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

mxArray* makeRowOrEmpty(const std::vector<double>& values) {
    if (values.empty()) {
        return makeEmptyMatrix();
    }
    mxArray* row = mxCreateDoubleMatrix(1, values.size(), mxREAL);
    std::copy(values.begin(), values.end(), mxGetDoubles(row));
    return row;
}

mxArray* makeNamedCode(const std::string& name, double value) {
    mxArray* code = makeResultStruct({"name", "value"});
    mxSetField(code, 0, "name", makeText(name));
    mxSetField(code, 0, "value", makeNumber(value));
    return code;
}
