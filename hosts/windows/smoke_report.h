// The smoke run's checks: one printed line per check, and the closing
// "N passed, N failed". A check is a body that notes what it found wrong; an
// exception inside it (an inspector asked for what an answer does not hold)
// fails that check and the run goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/host.h"

namespace smoke {

// What one check found wrong, with helpers that read gateway answers.
// Paths name nested fields with dots: "device_info.device_model.name".
class Findings {
public:
    // The call succeeded and gave one output, which is returned (null otherwise).
    const mxArray* answer(const standin::CallResult& result);
    // The call failed with exactly this identifier and message.
    void failedWith(const standin::CallResult& result, const std::string& identifier, const std::string& message);

    void fieldsAre(const mxArray* value, const std::vector<std::string>& names);
    void text(const mxArray* value, const std::string& path, const std::string& expected);
    void number(const mxArray* value, const std::string& path, double expected);
    void flag(const mxArray* value, const std::string& path, bool expected);
    void size(const mxArray* value, const std::string& path, std::size_t rows, std::size_t cols);

    template <typename T>
    void equal(const std::string& what, const T& actual, const T& expected) {
        if (actual == expected) return;
        std::ostringstream out;
        out << what << " is " << actual << ", expected " << expected;
        note(out.str());
    }
    void isTrue(const std::string& what, bool condition);
    void note(const std::string& problem);

    bool empty() const { return problems_.empty(); }
    std::string summary() const;

private:
    std::vector<std::string> problems_;
};

// The field at a dotted path, or an exception naming the part that is missing.
const mxArray* at(const mxArray* value, const std::string& path);

class SmokeReport {
public:
    // Runs `body`, prints "ok   <name>" or "FAIL <name>: <what was wrong>".
    // Returns whether the check passed.
    bool check(const std::string& name, const std::function<void(Findings&)>& body);
    // Prints the closing line.
    void close() const;
    int failed() const { return failed_; }

private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace smoke
