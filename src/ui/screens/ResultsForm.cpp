/*
 * Turns the results of a game into a title and two parallel columns, then puts them into the
 * form's three controls. Labels and values are built together, because a row added to one alone
 * would shift all rows below it.
 */
#include "ui/screens/ResultsForm.h"

#include <climits>

#include "session/game/RaceRecord.h"

namespace gui {

ResultTexts BuildResultTexts(const RaceResults& r)
{
    ResultTexts t;
    t.upper = r.roundOver ? "--[ Round Over ]--\n" : "--[ Round Stats ]--\n";
    // A place of 0 or less adds no line to the title.
    if (r.place == 1) t.upper += "1st place!\n";
    else if (r.place == 2) t.upper += "2nd place\n";
    else if (r.place == 3) t.upper += "3rd place\n";
    else if (r.place > 3) t.upper += std::to_string(r.place) + "th place\n";
    // The label brings its own line break and the value gets one here, so both columns grow by one
    // row per call.
    auto line = [&t](const char* label, const std::string& value) {
        t.labels += label;
        t.values += value + "\n";
    };
    // Times count as absent at 0, but a count of 0 is a real result and only a negative one is
    // hidden. A score may be negative too, so INT_MAX marks its absence.
    if (r.bestTime > 0) line("Best Time: \n", FormatRaceTime(r.bestTime));
    if (r.bestLap > 0) line("Best Lap: \n", FormatRaceTime(r.bestLap));
    if (r.averageLap > 0) line("Average Lap: \n", FormatRaceTime(r.averageLap));
    if (r.fragCount >= 0) line("Frag Count: \n", std::to_string(r.fragCount));
    if (r.suicideCount >= 0) line("Suicide Count: \n", std::to_string(r.suicideCount));
    if (r.score != INT_MAX) line("Score: \n", std::to_string(r.score));
    return t;
}

ResultsForm::ResultsForm()
{
    Load(FormFile);
    for (const char* control : {"upperpart", "vowels", "stats"}) RequireControl(*this, "ResultsForm", control);
}

void ResultsForm::SetStats(const RaceResults& results)
{
    m_results = results;
    const ResultTexts t = BuildResultTexts(results);
    if (Widget* w = FindChild("upperpart")) w->SetText(t.upper);
    if (Widget* w = FindChild("stats")) w->SetText(t.values);
    if (Widget* w = FindChild("vowels")) w->SetText(t.labels);
}

}  // namespace gui
