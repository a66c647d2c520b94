// Starts the opener program detached, so a slow or missing browser never holds up the caller.
// Depends on: posix_spawnp, waitpid, std::thread (the reaper).
#include "browser.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {
std::string opener = "xdg-open";
}

void set_address_opener(const char* program) {
    opener = program ? program : "xdg-open";
}

void open_address(const char* address) {
    if (!address) return;
    std::string program = opener;
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return;
    // Its own session: closing the game's terminal does not take the browser with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
    // Reaped in the background so the finished opener leaves no zombie behind. Without a thread
    // to spare the opener stays a zombie until exit, which beats reporting a failure here.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

} // namespace platform
