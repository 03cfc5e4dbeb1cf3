/*
 * Lets the player set four volumes by scroll box and hear them at once. Moving a box runs its
 * change handler, which applies the volume to the sound manager and, except for music, plays a
 * sample at it. The volumes found on opening are kept, so Cancel can put them back, while Okay
 * applies the boxes and saves. The form must be loaded and the old volumes read before the boxes
 * are set, because setting them already changes the volumes.
 */
#include "ui/screens/AudioForm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/EventManager.h"
#include "app/Timer.h"
#include "sound/SoundManager.h"
#include "sound/SoundStopEvent.h"
#include "ui/ScrollBox.h"
#include "ui/screens/MenuForm.h"

namespace gui {

namespace {

constexpr const char* kScreen = "AudioForm";

// A looping preview is cut short after a second of the real clock, paused game or not.
void StopLater(int channel)
{
    EventManager* events = EventManager::Instance();
    Timer* timer = Timer::Instance();
    // A negative channel means there is no sound to stop.
    if (channel < 0 || !events || !timer) return;
    // Brings the clock up to date first, so the second counts from now and not from the last tick.
    timer->Tick();
    events->Schedule(std::make_unique<SoundStopEvent>(channel), TimerSpec{timer->RealTime() + 1000.0, 0.0, 1},
                     EventClock::Real);
}

// Plays a sample at the given volume; a looping one needs stopSoon, or nothing here would end it.
void Preview(const char* sample, int volume, bool loop, bool stopSoon)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    const int channel = sound->PlaySound(sample, nullptr, nullptr, volume, loop, false, nullptr, nullptr);
    if (stopSoon) StopLater(channel);
    sound->Update();
}

ScrollBox* FindBox(const Form& form, const char* name)
{
    // Null if the control is missing or is no ScrollBox, which the callers allow for.
    return dynamic_cast<ScrollBox*>(RequireControl(form, kScreen, name));
}

}  // namespace

// Spreads indices 0 to 10 over volumes 0 to 255, dropping the fraction: 1 gives 25, 4 gives 102
// and 10 gives 255.
int AudioForm::VolumeOf(int index) { return int(index * 25.5); }

// Rounds up to undo the dropped fraction: 25 gives 0.98 and so index 1. The divisor is a little
// over 25.5, so an exact step such as 102 gives 3.998 and returns to 4, where a rounding error
// could otherwise tip it to 5. A volume between steps, such as 30, moves up to 2.
int AudioForm::IndexOf(int volume) { return int(std::ceil(volume * (1.0 / 25.51))); }

AudioForm::AudioForm()
{
    SetEventHandler("OkayClick", [this](Widget* w) { OkayClick(w); });
    SetEventHandler("CancelClick", [this](Widget* w) { CancelClick(w); });
    SetEventHandler("DefaultClick", [this](Widget* w) { DefaultClick(w); });
    SetEventHandler("OnChangeMusic", [this](Widget* w) { OnChangeMusic(w); });
    SetEventHandler("OnChangeVehicle", [this](Widget* w) { OnChangeVehicle(w); });
    SetEventHandler("OnChangeEffects", [this](Widget* w) { OnChangeEffects(w); });
    SetEventHandler("OnChangeAmbient", [this](Widget* w) { OnChangeAmbient(w); });
    Load(FormFile);
    m_music = FindBox(*this, "MusicBox");
    m_vehicle = FindBox(*this, "VehicleBox");
    m_effects = FindBox(*this, "EffectsBox");
    m_ambient = FindBox(*this, "AmbientBox");
    for (ScrollBox* box : {m_music, m_vehicle, m_effects, m_ambient})
        if (box) box->SetNumberRange(0, 11);
    // Read before any SetIndex below, whose handlers would overwrite the values Cancel needs.
    if (SoundManager* sound = SoundManager::Instance()) {
        m_oldMusic = sound->GetMusicVolume();
        m_oldVehicle = sound->GetVehicleVolume();
        m_oldEffects = sound->GetEffectsVolume();
        m_oldAmbient = sound->GetAmbientVolume();
    }
    // Setting each box runs its change handler: the volumes snap to the steps shown.
    if (m_music) m_music->SetIndex(IndexOf(m_oldMusic));
    if (m_vehicle) m_vehicle->SetIndex(IndexOf(m_oldVehicle));
    if (m_effects) m_effects->SetIndex(IndexOf(m_oldEffects));
    if (m_ambient) m_ambient->SetIndex(IndexOf(m_oldAmbient));
}

int AudioForm::VolumeIn(ScrollBox* box) const
{
    // A box the form lacks takes the music box's volume.
    ScrollBox* source = box ? box : m_music;
    // Without a music box either, the volume is 0.
    return source ? VolumeOf(source->GetIndex()) : 0;
}

void AudioForm::OnChangeMusic(Widget*)
{
    if (SoundManager* sound = SoundManager::Instance(); sound && m_music)
        sound->SetMusicVolume(VolumeOf(m_music->GetIndex()));
}

void AudioForm::OnChangeVehicle(Widget*)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound || !m_vehicle) return;
    sound->SetVehicleVolume(VolumeOf(m_vehicle->GetIndex()));
    // The engine sample loops, so it has to be stopped by the scheduled event.
    Preview("Engine/dieselengine.wav", sound->GetVehicleVolume(), true, true);
}

void AudioForm::OnChangeEffects(Widget*)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound || !m_effects) return;
    sound->SetEffectsVolume(VolumeOf(m_effects->GetIndex()));
    char name[32];
    // Picks one of the samples 1 to 5 at random, so repeated steps don't all sound alike.
    std::snprintf(name, sizeof name, "Weapons/Explosion%d.wav", std::rand() % 5 + 1);
    Preview(name, sound->GetEffectsVolume(), false, false);
}

void AudioForm::OnChangeAmbient(Widget*)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound || !m_ambient) return;
    sound->SetAmbientVolume(VolumeOf(m_ambient->GetIndex()));
    char name[32];
    std::snprintf(name, sizeof name, "Ambient/amb%d.wav", std::rand() % 4 + 1);
    // Not looped, but still cut after a second, so that long samples don't pile up while the box
    // is moved.
    Preview(name, sound->GetAmbientVolume(), false, true);
}

void AudioForm::OkayClick(Widget* w)
{
    if (SoundManager* sound = SoundManager::Instance()) {
        // Takes the volumes from the boxes again, so what is saved matches what is shown.
        sound->SetMusicVolume(VolumeIn(m_music));
        sound->SetVehicleVolume(VolumeIn(m_vehicle));
        sound->SetEffectsVolume(VolumeIn(m_effects));
        sound->SetAmbientVolume(VolumeIn(m_ambient));
        sound->SaveOptions();
    }
    CloseWindowClick(w);
}

void AudioForm::CancelClick(Widget* w)
{
    if (SoundManager* sound = SoundManager::Instance()) {
        // Restores the exact old values, which may lie between the steps the boxes can show.
        // Nothing is saved here.
        sound->SetMusicVolume(m_oldMusic);
        sound->SetVehicleVolume(m_oldVehicle);
        sound->SetEffectsVolume(m_oldEffects);
        sound->SetAmbientVolume(m_oldAmbient);
    }
    CloseWindowClick(w);
}

void AudioForm::DefaultClick(Widget*)
{
    // The change handlers apply these at once, as 102, 204, 153 and 204, and play their previews.
    // They are not saved until Okay, and Cancel still returns to the volumes found on opening.
    if (m_music) m_music->SetIndex(4);
    if (m_vehicle) m_vehicle->SetIndex(8);
    if (m_effects) m_effects->SetIndex(6);
    if (m_ambient) m_ambient->SetIndex(8);
}

}  // namespace gui
