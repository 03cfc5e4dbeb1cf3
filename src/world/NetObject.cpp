/*
 * Defines the virtual destructor out of line; the base owns nothing to release.
 */
#include "world/NetObject.h"

NetObject::~NetObject() = default;
