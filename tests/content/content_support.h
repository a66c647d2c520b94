// Shared helpers of the content tests: the build's content manifest, running a tool without a
// shell, and whole-file reads.
// Depends on: test_paths.h, POSIX process calls.
#pragma once
#include "test_paths.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace content_support {

struct output {
    std::string rel;                  // path under content/
    std::vector<std::string> command; // program and arguments, "@OUT@" for the output file
};

struct manifest {
    std::string cmake, install_script, staged_dir;
    std::vector<output> outputs;
};

inline std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
    return parts;
}

// Written by assets/CMakeLists.txt: the commands that make each file under content/.
inline manifest read_manifest() {
    manifest m;
    std::ifstream in(test_paths::build("content_manifest.txt"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> p = split(line);
        if (p.size() < 2) continue;
        if (p[0] == "#cmake")
            m.cmake = p[1];
        else if (p[0] == "#install")
            m.install_script = p[1];
        else if (p[0] == "#staged")
            m.staged_dir = p[1];
        else
            m.outputs.push_back({p[0], std::vector<std::string>(p.begin() + 1, p.end())});
    }
    return m;
}

// Starts the program with its arguments, no shell; the process id, or -1.
inline pid_t start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status of a started program, or -1 when it did not run or end normally.
inline int finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int run(const std::vector<std::string>& command) {
    return finish(start(command));
}

inline std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

inline std::string content(const std::string& rel) {
    return test_paths::game("content/" + rel);
}

} // namespace content_support
