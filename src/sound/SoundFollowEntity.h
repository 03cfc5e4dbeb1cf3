#pragma once

#include "sound/SoundChannel.h"

// The per-frame callback of a sound that follows its owner: the record takes the owner's
// current position and velocity. A record without an owner is left as it is. Projectiles, items
// and vehicles play their moving sounds with it and themselves as owner.
void SoundFollowEntity(SoundChannel& record);
