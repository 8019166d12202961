/*
 * Loads the engine library in a forked child, so each scenario starts from a fresh copy of its
 * global state. The child runs the scenario there and hands its text back through a pipe. The
 * parent reads until the child closes its end, then reaps it. A crash, or a nonzero exit without a
 * kChildFailed message, becomes a kChildFailed string; any other output is returned as is.
 */
#include "tests/support/EngineProcess.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

std::string engineLibraryPath() {
    // KALDERIN_LIBRARY wins when set and non-empty. Otherwise the path is lib/libKalderin.so
    // beside the program's folder, e.g. /x/bin/test gives /x/lib/libKalderin.so.
    if (const char* env = std::getenv("KALDERIN_LIBRARY"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "lib" / "libKalderin.so").string();
}

namespace {

// write may take only part of the text, so it loops; an error or zero-byte write ends it silently.
void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string runInFreshEngine(const std::string& tmpdir, const std::function<std::string(const EngineApi&)>& scenario,
                             const std::string& workDir) {
    std::string library = engineLibraryPath();
    int fds[2];
    if (pipe(fds) != 0) return std::string(kChildFailed) + "pipe";
    pid_t pid = fork();
    if (pid < 0) return std::string(kChildFailed) + "fork";
    if (pid == 0) {
        close(fds[0]);
        // Set before the library is loaded, so the engine sees the test's own temporary folder.
        setenv("TMPDIR", tmpdir.c_str(), 1);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            writeAll(fds[1], std::string(kChildFailed) + "chdir");
            // Exit codes 2, 3 and 4 mark which setup step failed. The message already starts with
            // kChildFailed, so the parent passes it through unchanged.
            _exit(2);
        }
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // mid-scenario. RTLD_LOCAL keeps the library's symbols out of global lookup.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            writeAll(fds[1], std::string(kChildFailed) + dlerror());
            _exit(3);
        }
        EngineApi api;
        api.process = reinterpret_cast<Kalderin_process_fn>(dlsym(handle, "Kalderin_process"));
        api.getSequence = reinterpret_cast<Kalderin_get_sequence_fn>(dlsym(handle, "Kalderin_get_sequence"));
        api.percents = reinterpret_cast<Kalderin_process_percents_fn>(dlsym(handle, "Kalderin_process_percents"));
        api.cancel = reinterpret_cast<Kalderin_cancel_process_fn>(dlsym(handle, "Kalderin_cancel_process"));
        if (!api.process || !api.getSequence || !api.percents || !api.cancel) {
            writeAll(fds[1], std::string(kChildFailed) + "missing export");
            _exit(4);
        }
        writeAll(fds[1], scenario(api));
        close(fds[1]);
        // _exit skips the atexit handlers and static destructors of the forked copy of the test
        // program.
        _exit(0);
    }
    // read returns 0 only once every write end is closed, so the parent must close its own copy or
    // the loop below never ends.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return std::string(kChildFailed) + "crashed with signal " + std::to_string(WTERMSIG(status)) + "; " + out;
    // rfind with position 0 is a starts-with test.
    if (WEXITSTATUS(status) != 0 && out.rfind(kChildFailed, 0) != 0)
        return std::string(kChildFailed) + "exit status " + std::to_string(WEXITSTATUS(status)) + "; " + out;
    return out;
}

}  // namespace testsupport
