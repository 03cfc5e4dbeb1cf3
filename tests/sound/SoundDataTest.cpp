// The staged sound data: every sample and track the game asks for exists and reads as sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/SoundFileReader.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSounds = fs::path(QOR_RUN_DIR) / "data" / "Sounds";

// Returns the first word of each line and ignores the rest of it. Empty lines, lines of blanks
// only and lines starting with # add nothing. A list that cannot be opened gives an empty result,
// not an error, so the caller has to check the size.
std::vector<std::string> ListedNames(const std::string& list)
{
    std::ifstream in(kSounds / list);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

TEST(SoundData, EverySampleTheGamePlaysIsStaged)
{
    std::vector<std::string> names = {
        "Engine/dieselengine.wav", "misc/LowDamage.wav",  "misc/Meddamage.wav",     "misc/HighDamage.wav",
        "misc/screech.wav",        "misc/hit.wav",        "misc/shield.wav",        "misc/checkhit.wav",
        "Weapons/bulletfire.wav",  "Weapons/rockfire.wav", "Weapons/grenfire.wav", "Weapons/stinger.wav",
        "Weapons/homingfly.wav",
    };
    // Numbered variants run from 1 without gaps: Explosion1.wav to Explosion5.wav here.
    for (int i = 1; i <= 5; ++i) names.push_back("Weapons/Explosion" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 7; ++i) names.push_back("Weapons/ricochet" + std::to_string(i) + ".wav");
    for (int i = 1; i <= 5; ++i) names.push_back("Ambient/amb" + std::to_string(i) + ".wav");
    for (const char* list : {"MenuSounds.txt", "InGameSounds.txt"}) {
        const auto listed = ListedNames(list);
        // Catches a missing or nearly empty list, which would otherwise add no names and let the
        // test pass.
        EXPECT_GT(listed.size(), 5u) << list;
        names.insert(names.end(), listed.begin(), listed.end());
    }
    for (const std::string& name : names) {
        std::vector<std::int16_t> samples;
        int rate = 0;
        std::string error;
        // Stops at the first unreadable file, since rate and samples say nothing useful after a
        // failed read.
        ASSERT_TRUE(platform::audio::ReadMonoSamples((kSounds / name).string(), samples, rate, error))
            << name << ": " << error << " (the asset generator must make the sounds)";
        EXPECT_EQ(rate, 22050) << name;
        // 1000 samples at 22050 Hz are about 45 ms, enough to rule out an empty or stub file.
        EXPECT_GT(samples.size(), 1000u) << name;
    }
}

TEST(SoundData, EveryMusicTrackIsALongStereoStream)
{
    for (const char* name : {"Menu/MenuMusic.mp3", "Music/battle.mp3", "Music/music2.mp3",
                             "Music/(RACE1)destruct-dome.mp3"}) {
        std::string error;
        auto reader = platform::audio::SoundFileReader::Open((kSounds / name).string(), error);
        // Has to be an ASSERT: the reader is dereferenced right below.
        ASSERT_NE(reader, nullptr) << name << ": " << error;
        EXPECT_EQ(reader->Channels(), 2) << name;
        EXPECT_EQ(reader->Rate(), 44100) << name;
        // At 44100 frames a second this asks for more than ten seconds of music.
        EXPECT_GT(reader->Frames(), 44100 * 10) << name;
    }
}

}  // namespace
