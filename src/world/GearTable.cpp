/*
 * Holds the gear rows in ascending order of speed limit and picks one by squared speed, which
 * spares callers a square root.
 */
#include "world/GearTable.h"

#include "math/Vector3.h"

GearTable::GearTable()
    : m_rows{{
          {30.0f, 10000.0f, 25.0f * RadiansPerDegree},
          {45.0f, 5000.0f, 22.0f * RadiansPerDegree},
          {60.0f, 4000.0f, 20.0f * RadiansPerDegree},
          {90.0f, 1000.0f, 20.0f * RadiansPerDegree},
          {120.0f, 100.0f, 20.0f * RadiansPerDegree},
      }}
{
}

std::size_t GearTable::RowFor(float speedSquared) const
{
    // A speed of 50 gives 2500: above 900 and 2025, below 3600, so row 2.
    for (std::size_t i = 0; i < RowCount; ++i) {
        const float limit = m_rows[i].speedLimit;
        if (limit * limit > speedSquared) return i;
    }
    return RowCount - 1;
}
