// standin::call: one MEX call as MATLAB makes it, with its temporaries
// freed at the end whatever the outcome.
#include <exception>
#include <stdexcept>

#include "mex_error.h"
#include "registry.h"
#include "standin/host.h"

namespace standin {

CallResult call(EntryPoint entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    if (entry == nullptr) throw std::invalid_argument("standin::call: null entry point");
    if (nlhs < 0) throw std::invalid_argument("standin::call: negative nlhs");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == nullptr) throw std::invalid_argument("standin::call: input " + std::to_string(i) + " is null");
    }
    // Copies, so the entry point may scribble on prhs and plhs as MATLAB allows.
    std::vector<const mxArray*> prhs(inputs);
    std::vector<mxArray*> plhs(static_cast<std::size_t>(nlhs > 0 ? nlhs : 1), nullptr);

    CallResult result;
    detail::CallFrame frame;
    detail::beginCall(frame);
    try {
        entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
        if (frame.errorsRaised > 0) {
            result.failed = true;
            result.identifier = "standin:errorSwallowed";
            result.message = "the entry point caught the error raised by mexErrMsgIdAndTxt (" + frame.lastIdentifier +
                             ": " + frame.lastMessage + ") and returned";
        }
    } catch (const detail::MexError& error) {
        result.failed = true;
        result.identifier = error.identifier;
        result.message = error.message;
    } catch (const std::exception& error) {
        result.failed = true;
        result.identifier = "standin:uncaughtException";
        result.message = std::string("a std::exception escaped the entry point: ") + error.what();
    } catch (...) {
        result.failed = true;
        result.identifier = "standin:uncaughtException";
        result.message = "a non-standard exception escaped the entry point";
    }
    const detail::CallEnd end = detail::endCall(frame, plhs);

    result.ansSet = nlhs == 0 && plhs[0] != nullptr;
    for (mxArray* output : plhs) result.outputs.emplace_back(output);
    result.arraysFreedAtEnd = end.arraysFreed;
    result.textsFreedAtEnd = end.textsFreed;
    return result;
}

std::size_t liveArrayCount() { return detail::liveArrayCount(); }

}  // namespace standin
