// The stand-in host as tests meet it: building and inspecting arrays, and
// calling a gateway the way MATLAB does.
//
// Arrays a test makes with these functions belong to the test (Array frees
// them); arrays a gateway call hands back are turned into Arrays too. Arrays
// that a call made and did not hand back are freed when the call ends.
//
// Inspectors read a null array as [] (MATLAB shows an unset field so) and
// throw std::invalid_argument or std::out_of_range when asked for something
// the array does not hold, so a test fails with a message instead of crashing.
// Misuse of the mx/mex API by a MEX file (what MATLAB would crash on: null
// arrays, a missing field for mxSetField, storing or destroying an array the
// call does not own, ...) aborts with a "standin host:" message on stderr.
#ifndef STANDIN_HOST_H
#define STANDIN_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

namespace standin {

// Array classes the stand-in knows, named as MATLAB's class() names them.
// clang-format off
enum class ClassId { Double, Single, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Logical, Char, Cell, Struct };
// clang-format on

struct ArrayDeleter {
    void operator()(mxArray* array) const;
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// ---- building ----
Array makeDouble(double value);
Array makeDoubleMatrix(std::size_t rows, std::size_t cols, const std::vector<double>& columnMajor = {});
// A numeric matrix of any numeric class; values are converted to the class as
// MATLAB's cast would (rounded, saturated).
Array makeNumeric(ClassId cls, std::size_t rows, std::size_t cols, const std::vector<double>& columnMajor = {});
Array makeInt32(std::int32_t value);
Array makeUInt64(std::uint64_t value);
Array makeLogical(bool value);
Array makeLogicalMatrix(std::size_t rows, std::size_t cols, const std::vector<bool>& columnMajor = {});
// A 1-by-N char row of the UTF-8 text (empty text: 0-by-0 char, as '' is).
Array makeChar(const std::string& text);
Array makeCharMatrix(std::size_t rows, std::size_t cols);  // filled with blanks
Array makeCell(std::size_t rows, std::size_t cols);
// A rows-by-cols struct array with the given fields, all elements empty ([]).
Array makeStruct(std::size_t rows, std::size_t cols, const std::vector<std::string>& fieldNames);
// A 1-by-1 struct; the values are taken over.
Array makeStruct(std::vector<std::pair<std::string, Array>> fields);
// Stores value in element `index` of a struct array, adding the field if needed.
void setField(mxArray* structArray, std::size_t index, const std::string& name, Array value);
void setCell(mxArray* cellArray, std::size_t index, Array value);
Array duplicate(const mxArray* array);

// ---- inspecting ----
ClassId classOf(const mxArray* array);
std::string className(const mxArray* array);  // "double", "struct", ...
std::size_t rows(const mxArray* array);
std::size_t cols(const mxArray* array);
std::size_t numel(const mxArray* array);
std::vector<std::string> fieldNames(const mxArray* array);  // in order
// Element `index` of a struct array's field, or null when there is no such
// field or its value was never set.
const mxArray* field(const mxArray* array, const std::string& name, std::size_t index = 0);
const mxArray* cell(const mxArray* array, std::size_t index);
std::vector<double> doubles(const mxArray* array);  // numeric or logical, as doubles
double scalar(const mxArray* array);                // the single element as double
bool logicalValue(const mxArray* array);            // the single element of a logical
std::string text(const mxArray* array);             // a char array as UTF-8
// A short MATLAB-like rendering, for failure messages of tests.
std::string describe(const mxArray* array);

// ---- calling ----
using EntryPoint = void (*)(int, mxArray*[], int, const mxArray*[]);

struct CallResult {
    bool failed = false;
    std::string identifier;  // set when failed
    std::string message;     // set when failed (formatted as MATLAB would)
    // max(nlhs, 1) positions, as MATLAB passes plhs; a position the call left
    // empty is null. Kept also when the call failed (MATLAB would discard
    // them), so tests see what the gateway left behind.
    std::vector<Array> outputs;
    // Called with nlhs 0, the entry point still set plhs[0] (MATLAB's `ans`);
    // the value is outputs[0].
    bool ansSet = false;
    std::size_t arraysFreedAtEnd = 0;  // arrays the call made and did not hand back (each with all it owns)
    std::size_t textsFreedAtEnd = 0;   // mxArrayToString results the call did not mxFree
};

// Calls `entry` as MATLAB calls a MEX function with nlhs outputs and these
// inputs (which stay the caller's). A call that ends by mexErrMsgIdAndTxt
// fails with its identifier and message. Gateway bugs fail the call too:
// an exception escaping the entry point ("standin:uncaughtException"), or an
// error of mexErrMsgIdAndTxt caught inside it ("standin:errorSwallowed").
// The call's temporaries are the arrays made through the mx API on the
// calling thread while it runs; an output must be one of them. One call at a
// time per thread.
CallResult call(EntryPoint entry, int nlhs, const std::vector<const mxArray*>& inputs);

// Arrays alive in the process, whoever owns them.
std::size_t liveArrayCount();

// The process-wide host state, as MATLAB keeps it for one MEX file.
int lockCount();
bool exitHookRegistered();
int exitHookRegistrations();  // how often mexAtExit was called since resetHost()
int unlockUnderflows();       // mexUnlock calls at lock count 0 since resetHost()
// Runs the registered exit hook as MATLAB does when the MEX file is cleared:
// only when the file is not locked, unless `force` (MATLAB exiting). The hook is
// forgotten afterwards. Returns whether it ran.
bool runExitHook(bool force = false);
// Forgets lock count, exit hook, registrations, underflows, scheduled
// string conversion failures and turned-off poisoning (a fresh host).
// Arrays are not touched.
void resetHost();
// mxCreateUninitNumericMatrix fills every element with the bit pattern
// uninitialisedPoisonBits() (a signalling NaN), so an element a MEX file
// leaves unwritten shows in its result. On unless turned off; resetHost()
// turns it on again. Off, the elements are left as the allocator returns
// them, as MATLAB leaves them (for benchmarks).
void setPoisonUninitialised(bool poison);
std::uint64_t uninitialisedPoisonBits();
// Makes the next n conversions of char arrays by mxArrayToString fail
// (return null). Replaces any earlier schedule.
void failNextStringConversions(int n);
// Lets `succeeding` conversions pass, then fails the `failing` after them
// (for instance 1, 1: the command converts, the payload field does not).
void failStringConversionsAfter(int succeeding, int failing);

// A gateway built as a loadable module, loaded and cleared as MATLAB does.
class Module {
public:
    explicit Module(const std::string& path);  // loads it; throws std::runtime_error on failure
    ~Module();                                 // clears it as MATLAB exiting would (force)
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // After clear()/exitHost() the library is loaded again first, as MATLAB
    // does on the next call of a cleared MEX file.
    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs);
    // `clear name`: nothing happens while the module is locked (or not
    // loaded); otherwise the exit hook runs and the library is unloaded.
    // Returns whether it unloaded. Throws std::runtime_error when the library
    // stays mapped after dlclose (its statics would survive).
    bool clear();
    // The exit hook runs whatever the lock, the lock count goes to 0 and the
    // library is unloaded. Nothing happens when it is not loaded.
    void exitHost();
    bool loaded() const;
    // Loads the library again after clear()/exitHost(); throws
    // std::logic_error when it is loaded.
    void reload();

private:
    void load();
    void unload(bool force);
    std::string path_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

}  // namespace standin

#endif  // STANDIN_HOST_H
