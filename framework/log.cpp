// The two loggers: lazily opened, emptied log files with a created-at line, echoed to the console.
// Depends on: <ctime>, the platform's safe file writing and modal notice.
#include "log.h"

#include "notice.h"
#include "regular_file.h"

#include <ctime>
#include <iostream>
#include <memory>

namespace lumo {

// Both loggers hold no state of their own, so the globals are const and every operator<< returns
// the same object for chaining.
const log_c log{};
const log_error_c log_error{};
const endl_s endl{};

namespace {

// Only read by logging_enabled() and by the link note in open(); the writes below go out whether
// it is on or off.
bool logging = true;

// One logger's destination: the file path (null for no file), its stream once opened, and the
// console stream that echoes every write.
struct log_file {
    std::unique_ptr<std::string> path;
    std::unique_ptr<std::ostream> stream;
    std::ostream* console;

    void drop_stream() { stream.reset(); } // flushes and closes the file
    // The old stream is dropped first, so the old file is flushed and closed before the path
    // changes; the new one is opened and emptied only at the next write.
    void set_path(const char* p) {
        drop_stream();
        path.reset(p ? new std::string(p) : nullptr);
    }
    // Opens (and empties) the file at the first write that needs it; a failed open is retried
    // at the next write. Only a regular file is written: a link there is replaced, never written
    // through, and a FIFO, folder or device counts as a file that cannot be opened.
    std::ostream* open() {
        // The check on stream means an opened file is never reopened; after drop_stream the next
        // write opens it again and so empties it.
        if (path && !stream) {
            bool replaced_link = false;
            stream = platform::open_write_stream(*path, replaced_link);
            if (stream) {
                std::time_t now = std::time(nullptr);
                // Neither may give a text (no local time, a year asctime cannot print); a null
                // text would fail the stream for good.
                const std::tm* local = std::localtime(&now);
                // The asctime text ends in its own newline, so the "\n" fallback keeps the next
                // write on a new line.
                const char* when = local ? std::asctime(local) : nullptr;
                *stream << "Created at: " << (when ? when : "\n");
                // The note goes to the file and to this logger's console, standard output or
                // standard error.
                if (replaced_link && logging) {
                    const std::string note =
                        "LUMO: Replaced the symbolic link " + *path + " with a plain file\n";
                    *stream << note << std::flush;
                    *console << note << std::flush;
                }
            }
        }
        return stream.get();
    }
};

log_file normal_file{nullptr, nullptr, &std::cout};
log_file error_file{nullptr, nullptr, &std::cerr};

// Each value is written through put rather than operator<< so the overloads below can handle null
// and special cases.
template <class T> void put(std::ostream& os, const T& v) {
    os << v;
}
void put(std::ostream& os, const endl_s&) {
    os << '\n' << std::flush;
}
void put(std::ostream& os, const std::exception& e) {
    os << e.what();
}
// Writing a null character pointer to a stream is undefined behaviour, so a null prints nothing.
void put(std::ostream& os, const char* s) {
    if (s) os << s;
}
void put(std::ostream& os, const signed char* s) {
    if (s) os << s;
}
void put(std::ostream& os, const unsigned char* s) {
    if (s) os << s;
}
// Printed as an address: a stream's operator<< for a streambuf would instead drain its characters.
void put(std::ostream& os, const std::streambuf* b) {
    os << static_cast<const void*>(b);
}
// Covers all three manipulator types: os binds to A& whether A is ios_base, basic_ios or ostream.
template <class R, class A> void put(std::ostream& os, R& (*m)(A&)) {
    m(os);
}

template <class T> void write_normal(const T& v) {
    if (std::ostream* f = normal_file.open()) put(*f, v);
    put(std::cout, v);
}

// Without an error log path, errors go to the normal log file, which this call opens if a path is
// set; standard error always gets them.
template <class T> void write_error(const T& v) {
    if (error_file.path) {
        if (std::ostream* f = error_file.open()) put(*f, v);
    } else if (std::ostream* f = open_log_stream()) {
        put(*f, v);
    }
    put(std::cerr, v);
}

} // namespace

using ios_manip = std::ios_base& (*)(std::ios_base&);
using basic_ios_manip = std::basic_ios<char>& (*)(std::basic_ios<char>&);
using ostream_manip = std::ostream& (*)(std::ostream&);

// Defines one operator<< overload that forwards to writer and returns the logger for chaining.
#define LUMO_LOG_DEFINE(cls, writer, T)                                                            \
    const cls& cls::operator<<(T v) const {                                                        \
        writer(v);                                                                                 \
        return *this;                                                                              \
    }
#define LUMO_LOG_DEFINE_ALL(cls, writer)                                                           \
    LUMO_LOG_DEFINE(cls, writer, bool)                                                             \
    LUMO_LOG_DEFINE(cls, writer, char)                                                             \
    LUMO_LOG_DEFINE(cls, writer, signed char)                                                      \
    LUMO_LOG_DEFINE(cls, writer, unsigned char)                                                    \
    LUMO_LOG_DEFINE(cls, writer, short)                                                            \
    LUMO_LOG_DEFINE(cls, writer, unsigned short)                                                   \
    LUMO_LOG_DEFINE(cls, writer, int)                                                              \
    LUMO_LOG_DEFINE(cls, writer, unsigned int)                                                     \
    LUMO_LOG_DEFINE(cls, writer, long)                                                             \
    LUMO_LOG_DEFINE(cls, writer, unsigned long)                                                    \
    LUMO_LOG_DEFINE(cls, writer, float)                                                            \
    LUMO_LOG_DEFINE(cls, writer, double)                                                           \
    LUMO_LOG_DEFINE(cls, writer, long double)                                                      \
    LUMO_LOG_DEFINE(cls, writer, const char*)                                                      \
    LUMO_LOG_DEFINE(cls, writer, const signed char*)                                               \
    LUMO_LOG_DEFINE(cls, writer, const unsigned char*)                                             \
    LUMO_LOG_DEFINE(cls, writer, const std::string&)                                               \
    LUMO_LOG_DEFINE(cls, writer, const void*)                                                      \
    LUMO_LOG_DEFINE(cls, writer, const std::streambuf*)                                            \
    LUMO_LOG_DEFINE(cls, writer, const std::exception&)                                            \
    LUMO_LOG_DEFINE(cls, writer, ios_manip)                                                        \
    LUMO_LOG_DEFINE(cls, writer, basic_ios_manip)                                                  \
    LUMO_LOG_DEFINE(cls, writer, ostream_manip)                                                    \
    LUMO_LOG_DEFINE(cls, writer, const endl_s&)

LUMO_LOG_DEFINE_ALL(log_c, write_normal)
LUMO_LOG_DEFINE_ALL(log_error_c, write_error)

#undef LUMO_LOG_DEFINE_ALL
#undef LUMO_LOG_DEFINE

void set_log_file(const char* path) {
    normal_file.set_path(path);
}
void set_error_log_file(const char* path) {
    error_file.set_path(path);
}
void set_logging(bool on) {
    logging = on;
}
bool logging_enabled() {
    return logging;
}
// The normal log's stream, opened and emptied at the first call; null with no path or after a
// failed open.
std::ostream* open_log_stream() {
    return normal_file.open();
}
// Closes only the normal file; the next write opens it again and empties it.
void close_log_stream() {
    normal_file.drop_stream();
}

// A null text logs nothing and shows an empty notice.
void print_exception(const char* text) {
    log_error << text << endl;
    platform::show_notice("Error!", text ? text : "");
}

void print_exception(const std::exception& e) {
    std::string text = std::string("Standard exception: ") + e.what();
    print_exception(text.c_str());
}

} // namespace lumo
