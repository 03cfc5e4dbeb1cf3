#include "math/Vector3.h"

#include <cmath>

float Vector3::Length() const
{
    return std::sqrt(LengthSquared());
}

Vector3& Vector3::Normalize()
{
    float length = Length();
    if (length > 0.0f && std::isfinite(length)) {
        x /= length;
        y /= length;
        z /= length;
        return *this;
    }

    // Either the squared length overflowed or underflowed (bring the largest component to 1 and
    // try again) or there is no direction at all: zero, NaN or infinite components.
    const float largest = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
    if (!(largest > 0.0f) || !std::isfinite(largest) || std::isnan(x) || std::isnan(y) ||
        std::isnan(z)) {
        *this = Vector3{};
        return *this;
    }
    x /= largest;
    y /= largest;
    z /= largest;
    length = Length();
    x /= length;
    y /= length;
    z /= length;
    return *this;
}
