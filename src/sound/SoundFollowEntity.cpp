#include "sound/SoundFollowEntity.h"

#include "world/BEntity.h"

void SoundFollowEntity(SoundChannel& record)
{
    // The sound manager only calls this for an owner that is alive and not on its way out.
    if (!record.owner) return;
    record.position = record.owner->GetPosition();
    record.velocity = record.owner->GetVelocity();
}
