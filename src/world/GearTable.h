#pragma once

#include <array>
#include <cstddef>

// The car's five gears, chosen by the chassis speed: below a row's speed limit the car is in that
// row. The limit (world units per second) is also the spin the wheels are driven towards, the
// drive force the most the wheel motors may push with, and the steering angle how far the front
// wheels turn at full lock.
struct GearRow {
    float speedLimit;
    float driveForce;
    float steeringAngle;  // radians
};

class GearTable {
public:
    static constexpr std::size_t RowCount = 5;

    GearTable();

    // The first row whose speed limit squared is above the squared speed; the top row when none
    // is (and for a speed that is not a number).
    std::size_t RowFor(float speedSquared) const;

    const GearRow& Row(std::size_t index) const { return m_rows[index < RowCount ? index : RowCount - 1]; }

private:
    std::array<GearRow, RowCount> m_rows;
};
