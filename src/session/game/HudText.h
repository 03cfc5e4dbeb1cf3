#pragma once

#include <cstdint>
#include <string>

#include "render/Camera.h"

class Vehicle;

// Where the HUD's texts go: the owning state's camera in the game; tests record them instead.
class HudCanvas {
public:
    virtual ~HudCanvas() = default;
    virtual void DrawText(const HudTextItem& item, const std::string& text) = 0;
};

// The camera's HUD fonts.
class CameraCanvas : public HudCanvas {
public:
    explicit CameraCanvas(Camera* camera) : m_camera(camera) {}
    void DrawText(const HudTextItem& item, const std::string& text) override
    {
        if (m_camera) m_camera->DrawHudText(item, text.c_str());
    }

private:
    Camera* m_camera;
};

// The texts of the race and match HUDs, each in its own font, colour and flags. Times are game
// milliseconds, shown as minutes, seconds and milliseconds.
namespace hudtext {

// "mm:ss.mmm"; a negative or absurd time shows as 00:00.000 rather than as garbage.
std::string ClockText(double ms);
// "1st Place", "2nd Place", "3rd Place", then "<n>th Place" for every other number.
std::string PlaceText(int place);

void DrawSpeed(HudCanvas& canvas, int x, int y, const Vehicle& vehicle);
void DrawMatchOver(HudCanvas& canvas);
void DrawClockTime(HudCanvas& canvas, int x, int y, double ms);
void DrawThisLapTime(HudCanvas& canvas, int x, int y, double ms);
void DrawRaceCompleted(HudCanvas& canvas, int x, int y, double ms);
void DrawBestLapTime(HudCanvas& canvas, int x, int y, double ms);
// A record time of 0 is no record.
void DrawPreviousRecord(HudCanvas& canvas, int x, int y, std::int32_t recordTime, std::int32_t recordLap);
void DrawPlace(HudCanvas& canvas, int x, int y, int place);
void DrawKills(HudCanvas& canvas, int x, int y, int frags, int fragLimit);
void DrawLapCount(HudCanvas& canvas, int x, int y, int lapsCompleted, int laps);
void DrawCheckpointCount(HudCanvas& canvas, int x, int y, int nextCheckpoint, int checkpointCount);

}  // namespace hudtext
