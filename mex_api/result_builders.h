// Small helpers over the mx API for building result structs. Arrays made
// here belong to the caller until handed to MATLAB or to a parent array; on a
// failure path they are left for MATLAB to free at the end of the call.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "mex.h"

// One field of a result: its name and the value the struct takes over.
struct ResultField {
    const char* name;
    mxArray* value;
};

// A 1-by-1 struct with the fields in the given order. Every value is made
// before the struct; when making one throws, those made before it are left
// unowned, and so freed once, with the call's other temporaries.
mxArray* makeResult(std::initializer_list<ResultField> fields);

// One field of a struct column: its name and the value of element i.
struct ColumnField {
    const char* name;
    std::function<mxArray*(std::size_t)> valueAt;
};

// An rows-by-1 struct array with the given fields, filled element by element.
mxArray* makeStructColumn(std::size_t rows, std::initializer_list<ColumnField> fields);

mxArray* makeText(const std::string& text);
mxArray* makeFlag(bool value);
mxArray* makeNumber(double value);
mxArray* makeCount(std::uint64_t value);  // nearest double, unsigned conversion
mxArray* makeEmptyMatrix();               // 0-by-0 double
// A rows-by-cols double matrix left unset, for a caller that writes every
// element: the host does not zero what is overwritten anyway.
mxArray* makeUnsetMatrix(std::size_t rows, std::size_t cols);
// A 1-by-n double row, or 0-by-0 when values is empty.
mxArray* makeRowOrEmpty(const std::vector<double>& values);
// A code echoed to MATLAB: 1-by-1 struct with `name` and `value`.
mxArray* makeNamedCode(const std::string& name, double value);
