#pragma once

#include <iosfwd>
#include <string_view>

// Every log message goes first to the standard output stream and then to the log file
// "qorout.txt" with the same text. The Application opens the log and hands its stream over with
// SetLogStream; before that (and in tests) messages reach standard output only.
namespace qlog {

void SetLogStream(std::ostream* stream);

// Writes the text as it is (callers carry their own "\n").
void Write(std::string_view text);

// Writes the text to the log file only (what the player's console need not see).
void WriteLogOnly(std::string_view text);

// Writes the text followed by a flushing line end on each stream.
void Line(std::string_view text);

// printf-style formatting into Write.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes both streams.
void Flush();

}  // namespace qlog
