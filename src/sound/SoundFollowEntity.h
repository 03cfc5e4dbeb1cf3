#pragma once

struct SoundChannel;

// A sound callback that keeps a channel at its owner entity's position and velocity.
void SoundFollowEntity(SoundChannel& record);
