// The normal and the error logger, written like output streams, and the fatal-error report.
// Depends on: the standard streams; the platform's modal notice for print_exception.
#pragma once
#include <exception>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

namespace lumo {

// Tag type for lumo::endl: writing it puts a newline and flushes, in the file and on the console
// alike.
struct endl_s {};

// One overload for each type a standard stream prints, plus endl_s; all are const and return the
// logger, so chains work on the const globals.
#define LUMO_LOG_OVERLOADS(cls)                                                                    \
    const cls& operator<<(bool v) const;                                                           \
    const cls& operator<<(char v) const;                                                           \
    const cls& operator<<(signed char v) const;                                                    \
    const cls& operator<<(unsigned char v) const;                                                  \
    const cls& operator<<(short v) const;                                                          \
    const cls& operator<<(unsigned short v) const;                                                 \
    const cls& operator<<(int v) const;                                                            \
    const cls& operator<<(unsigned int v) const;                                                   \
    const cls& operator<<(long v) const;                                                           \
    const cls& operator<<(unsigned long v) const;                                                  \
    const cls& operator<<(float v) const;                                                          \
    const cls& operator<<(double v) const;                                                         \
    const cls& operator<<(long double v) const;                                                    \
    const cls& operator<<(const char* v) const;                                                    \
    const cls& operator<<(const signed char* v) const;                                             \
    const cls& operator<<(const unsigned char* v) const;                                           \
    const cls& operator<<(const std::string& v) const;                                             \
    const cls& operator<<(const void* v) const;                                                    \
    const cls& operator<<(const std::streambuf* v) const;                                          \
    const cls& operator<<(const std::exception& v) const;                                          \
    const cls& operator<<(std::ios_base& (*m)(std::ios_base&)) const;                              \
    const cls& operator<<(std::basic_ios<char>& (*m)(std::basic_ios<char>&)) const;                \
    const cls& operator<<(std::ostream& (*m)(std::ostream&)) const;                                \
    const cls& operator<<(const endl_s& v) const;

// Writes to the normal log file, when a path is set, and to standard output.
class log_c {
  public:
    LUMO_LOG_OVERLOADS(log_c)
};

// Writes to the error log file, or to the normal one when no error path is set, and always to
// standard error.
class log_error_c {
  public:
    LUMO_LOG_OVERLOADS(log_error_c)
};

#undef LUMO_LOG_OVERLOADS

extern const log_c log;
extern const log_error_c log_error;
extern const endl_s endl;

// Null means no file; a new path closes the current file, and the new one is emptied at its first
// write.
void set_log_file(const char* path);
void set_error_log_file(const char* path);
// Does not silence either logger; framework code checks it through logging_enabled().
void set_logging(bool on);
// Writes the text to the error logger, then shows a modal notice titled "Error!".
void print_exception(const char* text);
// Reports the exception's what() text behind the prefix "Standard exception: ".
void print_exception(const std::exception& e);

// Internal to the framework.
bool logging_enabled();
// Framework code may write to this stream directly; null when no normal log path is set or it
// cannot be opened.
std::ostream* open_log_stream();
void close_log_stream();

} // namespace lumo
