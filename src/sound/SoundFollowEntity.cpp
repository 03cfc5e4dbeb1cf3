/*
 * Copies the owner's motion into the channel's record, which stays unchanged without an owner.
 */
#include "sound/SoundFollowEntity.h"

#include "sound/SoundChannel.h"
#include "world/BEntity.h"

void SoundFollowEntity(SoundChannel& record)
{
    if (!record.owner) return;
    record.position = record.owner->GetPosition();
    record.velocity = record.owner->GetVelocity();
}
