/*
 * Passes the stored channel to StopSound when fired, if a SoundManager exists.
 */
#include "sound/SoundStopEvent.h"

#include "sound/SoundManager.h"

void SoundStopEvent::HandleEvent()
{
    if (SoundManager* sound = SoundManager::Instance()) sound->StopSound(m_channel);
}
