#pragma once

#include <string>

// Synthesises every sample and music track the game plays into dataDir/Sounds/... : WAV samples
// at 22.05 kHz mono, music as looping stereo MP3 at 44.1 kHz. Deterministic: the same files on
// every run. False (with a message on standard error) when a file cannot be written.
bool GenerateSounds(const std::string& dataDir);
