#pragma once

#include <cstdio>
#include <string>
#include <vector>

class RaceTextLines;

// A career level's stored result: the best place, race time and lap reached on it.
struct CareerRecord {
    std::string levelName;
    int place = 0;  // 0: untried
    int time = 0;   // ms, 0: none
    int lap = 0;    // ms, 0: none
};

// What the career screen lists: the race levels, the career files, and a record per race level
// (the tried ones first, then the untried, each in listing order).
struct CareerTable {
    std::vector<std::string> levels;
    std::vector<std::string> prix;
    std::vector<std::string> careers;
    std::vector<CareerRecord> records;
};

// The career file of the record's level: "data/levels/" + level name + ".car".
std::string CareerFilePath(const std::string& levelName);

// Reads the lines of a career file into the record: LEVEL, TIME, LAP and PLACE; comments, empty
// lines and unknown keys are passed over, a later key overwrites an earlier one.
bool ReadCareerRecord(std::FILE* file, CareerRecord& record);
bool ReadCareerRecord(RaceTextLines& lines, CareerRecord& record);
// Writes the four lines, whole or not at all. A level name that would leave the levels folder
// writes nothing (logged); false then, and when the file cannot be written.
bool WriteCareerRecord(const CareerRecord& record);

// Lists the race levels and career files of the folder and reads every career file that belongs
// to a race level.
CareerTable BuildCareerTable(const std::string& folder = "data/levels/");
// The first record of that level; null when none.
const CareerRecord* FindCareerRecord(const std::string& levelName, const std::vector<CareerRecord>& records);

// The points a place is worth: 1st 10, 2nd 7, 3rd 4, 4th 1, any other 0.
int CareerPoints(int place);

// A race's result applied to the stored one: a finish time or best lap that is not 0 replaces a
// missing or slower one, each on its own; a place of 0 (no standings: the race was left before
// it began) keeps the stored place, a lower place replaces it.
void ApplyCareerResult(CareerRecord& record, int finishTime, int bestLap, int place);
