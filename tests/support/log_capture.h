// Captures what the loggers echo to the console, so tests can assert on exact lines.
// Depends on: the standard streams (the loggers echo through std::cout and std::cerr).
#pragma once
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class log_capture {
  public:
    log_capture()
        : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~log_capture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }
    std::vector<std::string> out_lines() const { return split(out_.str()); }
    std::vector<std::string> err_lines() const { return split(err_.str()); }
    void clear() {
        out_.str("");
        err_.str("");
    }

  private:
    static std::vector<std::string> split(const std::string& s) {
        std::vector<std::string> lines;
        std::istringstream in(s);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::ostringstream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};
