// standin::Module: a MEX file loaded, called and cleared as MATLAB does.
#include <cstdio>
#include <stdexcept>

#include "dynamic_library.h"
#include "host_state.h"
#include "standin/host.h"

namespace standin {

Module::Module(const std::string& path) : path_(path) { load(); }

Module::~Module() {
    if (loaded()) unload(true);
}

void Module::load() {
    std::string error;
    void* handle = detail::openLibrary(path_, error);
    if (handle == nullptr) throw std::runtime_error("standin::Module: cannot load " + path_ + ": " + error);
    auto entry = reinterpret_cast<EntryPoint>(detail::findSymbol(handle, "mexFunction"));
    if (entry == nullptr) {
        detail::closeLibrary(handle);
        throw std::runtime_error("standin::Module: " + path_ + " exports no mexFunction");
    }
    handle_ = handle;
    entry_ = entry;
}

void Module::unload(bool force) {
    runExitHook(force);
    if (force) detail::resetLockCount();
    detail::closeLibrary(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
}

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) {
    if (!loaded()) load();
    return standin::call(entry_, nlhs, inputs);
}

bool Module::clear() {
    if (!loaded() || mexIsLocked()) return false;
    unload(false);
    if (detail::libraryResident(path_)) {
        throw std::runtime_error("standin::Module: " + path_ +
                                 " stayed loaded after clear (unique symbols? another handle?); its statics survive");
    }
    return true;
}

void Module::exitHost() {
    if (!loaded()) return;
    unload(true);
    if (detail::libraryResident(path_)) {
        throw std::runtime_error("standin::Module: " + path_ + " stayed loaded after exit; its statics survive");
    }
}

bool Module::loaded() const { return handle_ != nullptr; }

void Module::reload() {
    if (loaded()) throw std::logic_error("standin::Module::reload: " + path_ + " is loaded; clear() it first");
    load();
}

}  // namespace standin
