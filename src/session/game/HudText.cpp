/*
 * Turns race and match figures into text and passes each to a canvas with its font, position and
 * colour. Clock and lap times go through one formatter that first limits them to a range it can
 * show, while stored records are formatted by FormatRaceTime. Nothing is kept between calls, so a
 * caller supplies the current values and position each time.
 */
#include "session/game/HudText.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "session/game/RaceRecord.h"
#include "world/Vehicle.h"

namespace hudtext {

namespace {

constexpr std::uint32_t kClockColour = 0xF0F0F0F0u;
constexpr std::uint32_t kCountColour = 0xFF80FFFFu;

HudTextItem Item(int font, int x, int y, std::uint32_t colour, std::uint32_t flags = 0)
{
    HudTextItem item;
    item.font = font;
    item.x = x;
    item.y = y;
    item.colour = colour;
    item.flags = flags;
    return item;
}

// The whole milliseconds of a time; what is not a time a clock can show (negative, NaN, past 32
// bits) reads as 0, so the split into minutes never sees a wrapped or undefined number.
std::int32_t WholeMs(double ms)
{
    if (!std::isfinite(ms) || ms < 0.0 || ms > double(std::numeric_limits<std::int32_t>::max())) return 0;
    // Fractions are cut off, not rounded: 1999.9 becomes 1999, so a clock never shows a
    // millisecond that has not fully passed.
    return static_cast<std::int32_t>(ms);
}

std::string Format(const char* label, double ms)
{
    const std::int32_t m = WholeMs(ms);
    char text[96];
    // 83456 gives 1 minute, 83 % 60 = 23 seconds and 456 ms: "01:23.456". Minutes do not roll over
    // into hours; the largest value accepted reads 35791:23.647.
    std::snprintf(text, sizeof text, "%s%.2d:%.2d.%.3d", label, m / 60000, (m / 1000) % 60, m % 1000);
    return text;
}

}  // namespace

std::string ClockText(double ms) { return Format("", ms); }

std::string PlaceText(int place)
{
    switch (place) {
    case 1: return "1st Place";
    case 2: return "2nd Place";
    case 3: return "3rd Place";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%dth Place", place);
    return text;
}

void DrawSpeed(HudCanvas& canvas, int x, int y, const Vehicle& vehicle)
{
    const Vector3 v = vehicle.GetVelocity();
    // The length of the whole velocity, so climbing and falling count as well as movement across
    // the ground. A result that is not finite is shown as 0.
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    char text[48];
    std::snprintf(text, sizeof text, "%.0f MPH", std::isfinite(speed) ? double(speed) : 0.0);
    canvas.DrawText(Item(1, x, y, 0xFF0000FFu), text);
}

void DrawMatchOver(HudCanvas& canvas) { canvas.DrawText(Item(3, 0, 0, 0xFF00FFFFu, 3), "MATCH OVER"); }

void DrawClockTime(HudCanvas& canvas, int x, int y, double ms)
{
    // Serves both directions: the race HUD passes time elapsed, the match HUD time left.
    canvas.DrawText(Item(1, x, y, kClockColour), ClockText(ms));
}

void DrawThisLapTime(HudCanvas& canvas, int x, int y, double ms)
{
    canvas.DrawText(Item(2, x, y, kClockColour), Format("This Lap Time: ", ms));
}

void DrawRaceCompleted(HudCanvas& canvas, int x, int y, double ms)
{
    canvas.DrawText(Item(2, x, y, kClockColour), Format("Race completed at: ", ms));
}

void DrawBestLapTime(HudCanvas& canvas, int x, int y, double ms)
{
    canvas.DrawText(Item(2, x, y, kClockColour), Format("Best Lap Time: ", ms));
}

void DrawPreviousRecord(HudCanvas& canvas, int x, int y, std::int32_t recordTime, std::int32_t recordLap)
{
    // The time alone decides; the lap value is not looked at when the time is 0.
    if (recordTime == 0) {
        canvas.DrawText(Item(2, x, y, kClockColour), "No Previous Record");
        return;
    }
    canvas.DrawText(Item(2, x, y, kClockColour), "Previous Record:");
    canvas.DrawText(Item(2, x, y + 16, kClockColour), "  Time " + FormatRaceTime(recordTime));
    canvas.DrawText(Item(2, x, y + 32, kClockColour), "  Lap " + FormatRaceTime(recordLap));
}

void DrawPlace(HudCanvas& canvas, int x, int y, int place)
{
    canvas.DrawText(Item(1, x, y, 0xFF1010FFu), PlaceText(place));
}

void DrawKills(HudCanvas& canvas, int x, int y, int frags, int fragLimit)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d Kills", frags, fragLimit);
    canvas.DrawText(Item(1, x, y, 0xFFFFFF80u), text);
}

void DrawLapCount(HudCanvas& canvas, int x, int y, int lapsCompleted, int laps)
{
    char text[48];
    // Completed laps become the lap being driven: 0 completed of 3 reads "Lap 1 of 3".
    std::snprintf(text, sizeof text, "Lap %d of %d", lapsCompleted + 1, laps);
    canvas.DrawText(Item(2, x, y, kCountColour), text);
}

void DrawCheckpointCount(HudCanvas& canvas, int x, int y, int nextCheckpoint, int checkpointCount)
{
    char text[48];
    // The checkpoint is an index from 0, so index 0 of 12 reads "Checkpoint 1 of 12".
    std::snprintf(text, sizeof text, "Checkpoint %d of %d", nextCheckpoint + 1, checkpointCount);
    canvas.DrawText(Item(2, x, y, kCountColour), text);
}

}  // namespace hudtext
