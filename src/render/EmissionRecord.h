#pragma once

// The base of every record an emitter hands to a renderer. Each renderer reads only its own kind
// of record and checks the kind at the call, so a record meant for another renderer (an emitter
// pointed at the wrong index) is refused instead of being read past its end.
struct EmissionRecord {
    EmissionRecord() = default;
    EmissionRecord(const EmissionRecord&) = default;
    EmissionRecord& operator=(const EmissionRecord&) = default;
    virtual ~EmissionRecord() = default;
};
