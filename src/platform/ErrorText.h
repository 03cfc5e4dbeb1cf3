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

// The network layer's codes (platform/net). kNetPending is a success: the operation goes on and
// reports its outcome later.
constexpr Result kNetPending = int32_t(0x0A770001u);
constexpr Result kNetAlreadyHosting = int32_t(0x8A770001u);
constexpr Result kNetAlreadyConnected = int32_t(0x8A770002u);
constexpr Result kNetNotHosting = int32_t(0x8A770003u);
constexpr Result kNetNoConnection = int32_t(0x8A770004u);
constexpr Result kNetInvalidAddress = int32_t(0x8A770005u);
constexpr Result kNetHostFailed = int32_t(0x8A770006u);
constexpr Result kNetInvalidPlayer = int32_t(0x8A770007u);
constexpr Result kNetMessageTooLarge = int32_t(0x8A770008u);
constexpr Result kNetSendQueueFull = int32_t(0x8A770009u);
constexpr Result kNetSessionFull = int32_t(0x8A77000Au);
constexpr Result kNetApplicationMismatch = int32_t(0x8A77000Bu);
constexpr Result kNetTimedOut = int32_t(0x8A77000Cu);
constexpr Result kNetRefused = int32_t(0x8A77000Du);
constexpr Result kNetCancelled = int32_t(0x8A77000Eu);
constexpr Result kNetSessionClosed = int32_t(0x8A77000Fu);
constexpr Result kNetConnectionLost = int32_t(0x8A770010u);

constexpr bool Failed(Result r) { return r < 0; }
constexpr bool Succeeded(Result r) { return r >= 0; }

// "S_OK", "E_FAIL", ...; "UNKNOWN" for a code the table does not hold.
const char* ResultName(Result result);
// A sentence describing the code; "Unknown result code" for one the table does not hold.
const char* ResultDescription(Result result);

}  // namespace platform
