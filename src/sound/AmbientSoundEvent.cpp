/*
 * Keeps the ambience going as a chain of events: building one starts its sample at once, and
 * firing it stops that sample and schedules a newly built successor.
 */
#include "sound/AmbientSoundEvent.h"

#include <cstdlib>
#include <memory>

#include "app/EventManager.h"
#include "app/Timer.h"
#include "sound/SoundManager.h"

AmbientSoundEvent::AmbientSoundEvent(int random) : Event(-1)
{
    if (SoundManager* sound = SoundManager::Instance())
        m_channel = sound->PlaySound(SampleFor(random), nullptr, nullptr, 255, false, false, nullptr, nullptr);
}

const char* AmbientSoundEvent::SampleFor(int random)
{
    static constexpr const char* kSamples[5] = {"Ambient/amb1.wav", "Ambient/amb2.wav", "Ambient/amb3.wav",
                                                "Ambient/amb4.wav", "Ambient/amb5.wav"};
    // The second modulo brings a negative remainder back into range: -7 % 5 is -2, and (-2 + 5) %
    // 5 picks index 3.
    return kSamples[((random % 5) + 5) % 5];
}

void AmbientSoundEvent::HandleEvent()
{
    if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(m_channel);
    Timer* timer = Timer::Instance();
    EventManager* events = EventManager::Instance();
    if (!timer || !events) return;
    timer->Tick();
    // The successor's sample starts while it is built below; due, 2000 to 11999 ms ahead, is when
    // that sample gets stopped.
    const double due = timer->RealTime() + 2000.0 + static_cast<double>(std::rand() % 10000);
    events->Schedule(std::make_unique<AmbientSoundEvent>(std::rand()), TimerSpec{due, 0.0, 1}, EventClock::Real);
}
