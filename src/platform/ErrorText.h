#pragma once

#include <cstdint>

// Result codes of the platform layer and their texts for log lines. A failed operation returns a
// negative code; the log writes the code's name, " : " and its description.
namespace platform {

using Result = int32_t;

constexpr Result kOk = 0;
constexpr Result kFail = int32_t(0x80004005u);
constexpr Result kOutOfMemory = int32_t(0x8007000Eu);
constexpr Result kInvalidArg = int32_t(0x80070057u);
constexpr Result kInvalidCall = int32_t(0x8A760001u);
constexpr Result kMoreData = int32_t(0x8A760002u);
constexpr Result kNotAvailable = int32_t(0x8A760003u);
constexpr Result kWasStillDrawing = int32_t(0x8A760004u);
constexpr Result kNotFound = int32_t(0x8A760005u);
constexpr Result kCompileFailed = int32_t(0x8A760006u);

constexpr bool Failed(Result r) { return r < 0; }
constexpr bool Succeeded(Result r) { return r >= 0; }

// "S_OK", "E_FAIL", ...; "UNKNOWN" for a code the table does not hold.
const char* ResultName(Result result);
// A sentence describing the code; "Unknown result code" for one the table does not hold.
const char* ResultDescription(Result result);

}  // namespace platform
