// Windows form of the fresh-engine runner: the DLL is loaded into this process with
// TMP and TEMP pointing where the test wants, used, and unloaded again, so its start-up
// runs anew for every scenario (the library reads its index when it is loaded).
#include "tests/support/EngineProcess.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

std::string engineLibraryPath() {
    if (const char* env = std::getenv("KALDERIN_LIBRARY"); env && *env) return env;
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n < MAX_PATH ? n : 0);
    return path.substr(0, path.find_last_of("\\/") + 1) + "Kalderin.dll";
}

namespace {

// Sets a variable for the scope and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        char buffer[32768];
        const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
        if (n > 0 && n < sizeof buffer) old_ = std::string(buffer, n);
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

template <typename Fn>
Fn lookUp(HMODULE library, const char* decorated) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, decorated)));
}

}  // namespace

std::string runInFreshEngine(const std::string& tmpdir, const std::function<std::string(const EngineApi&)>& scenario,
                             const std::string& workDir) {
    ScopedVariable tmp("TMP", tmpdir), temp("TEMP", tmpdir);
    char saved[MAX_PATH];
    const DWORD savedLength = GetCurrentDirectoryA(MAX_PATH, saved);
    if (!workDir.empty() && !SetCurrentDirectoryA(workDir.c_str())) return std::string(kChildFailed) + "chdir";
    const std::string library = engineLibraryPath();
    HMODULE handle = LoadLibraryA(library.c_str());
    std::string out;
    if (!handle) {
        out = std::string(kChildFailed) + "cannot load " + library;
    } else {
        EngineApi api;
        api.process = lookUp<Kalderin_process_fn>(handle, "_Kalderin_process@4");
        api.getSequence = lookUp<Kalderin_get_sequence_fn>(handle, "_Kalderin_get_sequence@4");
        api.percents = lookUp<Kalderin_process_percents_fn>(handle, "_Kalderin_process_percents@0");
        api.cancel = lookUp<Kalderin_cancel_process_fn>(handle, "_Kalderin_cancel_process@0");
        if (!api.process || !api.getSequence || !api.percents || !api.cancel) {
            out = std::string(kChildFailed) + "missing export";
        } else {
            out = scenario(api);
        }
        FreeLibrary(handle);
    }
    if (savedLength > 0 && savedLength < MAX_PATH) SetCurrentDirectoryA(saved);
    return out;
}

}  // namespace testsupport
