#include "smoke_report.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace smoke {

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out = "{";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i > 0 ? ", " : "") + names[i];
    return out + "}";
}

}  // namespace

const mxArray* at(const mxArray* value, const std::string& path) {
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('.', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        if (value == nullptr || standin::classOf(value) != standin::ClassId::Struct) {
            throw std::invalid_argument("no struct holds \"" + name + "\" of " + path);
        }
        const std::vector<std::string> names = standin::fieldNames(value);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            throw std::invalid_argument("no field \"" + name + "\" of " + path + " in " + standin::describe(value));
        }
        value = standin::field(value, name);  // null: the field holds []
        begin = end + 1;
    }
    return value;
}

const mxArray* Findings::answer(const standin::CallResult& result) {
    if (result.failed) {
        note("the call failed: " + result.identifier + ": " + result.message);
        return nullptr;
    }
    if (result.outputs.size() != 1 || result.outputs[0] == nullptr) {
        note("the call gave no output");
        return nullptr;
    }
    return result.outputs[0].get();
}

void Findings::failedWith(const standin::CallResult& result, const std::string& identifier,
                          const std::string& message) {
    if (!result.failed) {
        note("the call succeeded, expected " + identifier);
        return;
    }
    equal("the identifier", result.identifier, identifier);
    equal("the message", result.message, message);
}

void Findings::fieldsAre(const mxArray* value, const std::vector<std::string>& names) {
    if (value == nullptr || standin::classOf(value) != standin::ClassId::Struct) {
        note("not a struct: " + (value == nullptr ? std::string("[]") : standin::describe(value)));
        return;
    }
    const std::vector<std::string> actual = standin::fieldNames(value);
    if (actual != names) note("fields are " + joined(actual) + ", expected " + joined(names));
}

void Findings::text(const mxArray* value, const std::string& path, const std::string& expected) {
    equal(path, standin::text(at(value, path)), expected);
}

void Findings::number(const mxArray* value, const std::string& path, double expected) {
    const mxArray* field = at(value, path);
    if (standin::classOf(field) != standin::ClassId::Double) {
        note(path + " is a " + standin::className(field) + ", expected a double");
        return;
    }
    equal(path, standin::scalar(field), expected);
}

void Findings::flag(const mxArray* value, const std::string& path, bool expected) {
    const mxArray* field = at(value, path);
    if (standin::classOf(field) != standin::ClassId::Logical) {
        note(path + " is a " + standin::className(field) + ", expected a logical");
        return;
    }
    equal(path, standin::logicalValue(field), expected);
}

void Findings::size(const mxArray* value, const std::string& path, std::size_t rows, std::size_t cols) {
    const mxArray* field = at(value, path);
    const std::string actual = std::to_string(standin::rows(field)) + "x" + std::to_string(standin::cols(field));
    equal(path + " size", actual, std::to_string(rows) + "x" + std::to_string(cols));
}

void Findings::isTrue(const std::string& what, bool condition) {
    if (!condition) note(what + " does not hold");
}

void Findings::note(const std::string& problem) { problems_.push_back(problem); }

std::string Findings::summary() const {
    std::string out;
    for (std::size_t i = 0; i < problems_.size(); ++i) out += (i > 0 ? "; " : "") + problems_[i];
    return out;
}

bool SmokeReport::check(const std::string& name, const std::function<void(Findings&)>& body) {
    Findings findings;
    try {
        body(findings);
    } catch (const std::exception& error) {
        findings.note(std::string("stopped by an exception: ") + error.what());
    } catch (...) {
        findings.note("stopped by a non-standard exception");
    }
    if (findings.empty()) {
        ++passed_;
        std::printf("ok   %s\n", name.c_str());
    } else {
        ++failed_;
        std::printf("FAIL %s: %s\n", name.c_str(), findings.summary().c_str());
    }
    std::fflush(stdout);
    return findings.empty();
}

void SmokeReport::close() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
}

}  // namespace smoke
