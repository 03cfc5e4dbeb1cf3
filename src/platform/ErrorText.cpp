#include "platform/ErrorText.h"

namespace platform {

namespace {

struct ResultText {
    Result code;
    const char* name;
    const char* description;
};

constexpr ResultText kTexts[] = {
    {kOk, "S_OK", "The operation succeeded"},
    {kFail, "E_FAIL", "An unspecified failure occurred"},
    {kOutOfMemory, "E_OUTOFMEMORY", "Not enough memory to complete the call"},
    {kInvalidArg, "E_INVALIDARG", "An argument is not valid"},
    {kInvalidCall, "GFX_INVALIDCALL", "The call is not valid in the current state or with these arguments"},
    {kMoreData, "GFX_MOREDATA", "More data is available than the given space holds"},
    {kNotAvailable, "GFX_NOTAVAILABLE", "The requested format or feature is not available on this device"},
    {kWasStillDrawing, "GFX_WASSTILLDRAWING", "The device was still drawing with the resource"},
    {kNotFound, "GFX_NOTFOUND", "The requested item was not found"},
    {kCompileFailed, "GFX_COMPILEFAILED", "The shader or effect could not be compiled"},
};

const ResultText* Find(Result result)
{
    for (const ResultText& t : kTexts)
        if (t.code == result) return &t;
    return nullptr;
}

}  // namespace

const char* ResultName(Result result)
{
    const ResultText* t = Find(result);
    return t ? t->name : "UNKNOWN";
}

const char* ResultDescription(Result result)
{
    const ResultText* t = Find(result);
    return t ? t->description : "Unknown result code";
}

}  // namespace platform
