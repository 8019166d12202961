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
    return tool::engineLibraryBesideProgram();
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
        const EngineApi api = tool::lookUpEngineFunctions(handle);
        if (!api.complete()) {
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
