#include "app/Log.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace qlog {
namespace {

// Network callbacks log from their own threads: one lock keeps lines whole.
std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

std::ostream* g_stream = nullptr;

}  // namespace

void SetLogStream(std::ostream* stream)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    g_stream = stream;
}

void Write(std::string_view text)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::cout << text;
    // The file is flushed at once: a game that dies must still leave what it logged.
    if (g_stream) *g_stream << text << std::flush;
}

void WriteLogOnly(std::string_view text)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    if (g_stream) *g_stream << text << std::flush;
}

void Line(std::string_view text)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::cout << text << std::endl;
    if (g_stream) *g_stream << text << std::endl;
}

void Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        va_end(args);
        return;
    }
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    Write(text);
}

void Flush()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::cout.flush();
    if (g_stream) g_stream->flush();
}

}  // namespace qlog
