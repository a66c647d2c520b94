// Shared by the fuzzing harnesses: a private scratch folder as working directory, a quiet log.
// Depends on: POSIX files, the standard streams (the framework's log echoes to them).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

namespace fuzz {

// Every harness process (each libFuzzer job is one) works in a folder of its own, removed at
// exit, so that parallel jobs never share the files the readers create. Memory-backed when it
// can be: the savers sync every file they write. Entered at the first input, not at start, so
// that a parent of -jobs keeps its working folder for the job logs; corpus folders and the
// artifact prefix must be given as absolute paths.
inline void enter_scratch_folder() {
    static std::string folder;
    if (!folder.empty()) return;
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/cindervast-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
        std::perror("scratch folder");
        std::abort();
    }
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

// The log echoes every line to std::cout and std::cerr; libFuzzer and the sanitizers write
// through C stdio and raw descriptors, which stay visible.
inline void silence_log_echo() {
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
}

inline void write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace fuzz
