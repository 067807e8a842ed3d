/*
 * Turns events into tab-separated lines in one file shared by all threads. callback(), call() and
 * note() differ in the kind they hand to write(), which builds the line before it takes the mutex.
 * Lines therefore never mix, but two threads' lines can stand slightly out of time order.
 */
#include "Timeline.h"

#include <chrono>
#include <pthread.h>

Timeline::Timeline(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

Timeline::~Timeline() {
    if (file_)
        std::fclose(file_);
}

void Timeline::callback(const char* name, std::initializer_list<Field> fields) {
    write("callback", name, fields);
}

void Timeline::call(const char* name, std::initializer_list<Field> fields) {
    write("call", name, fields);
}

void Timeline::note(const char* name, std::initializer_list<Field> fields) {
    write("note", name, fields);
}

std::string Timeline::threadName() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return "?";
    return escaped(name);
}

// "a b%" becomes "a%20b%25". An empty text becomes "%00", which no other text yields, since the
// loop ends at the first zero byte.
std::string Timeline::escaped(const char* text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char* at = text; *at; ++at) {
        // With a signed char, UTF-8 bytes would be negative, pass the test against ' ' and index
        // kHex below zero.
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c <= ' ' || c == '%' || c == 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "%00" : out;
}

void Timeline::write(const char* kind, const char* name, std::initializer_list<Field> fields) {
    using namespace std::chrono;
    const long long ms =
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    std::string line = std::to_string(ms) + "\t" + threadName() + "\t" + kind + "\t" + name + "\t";
    bool first = true;
    for (const Field& field : fields) {
        if (!first)
            line += ' ';
        first = false;
        line += field.name;
        line += '=';
        line += field.text;
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        return;
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}
