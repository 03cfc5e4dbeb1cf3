#pragma once

// The generators of the game's data. Each writes under dataDir (the run directory's "data"
// folder) and returns false after printing what went wrong.
#include <string>

bool GenerateSounds(const std::string& dataDir);
bool GenerateModels(const std::string& dataDir);
bool GenerateTextures(const std::string& dataDir);
bool GenerateInterfaceTextures(const std::string& dataDir);
bool GenerateHudTextures(const std::string& dataDir);
bool GenerateLevels(const std::string& dataDir);
