#pragma once

#include <string>

#include "session/game/RaceResults.h"
#include "ui/screens/MenuForm.h"

namespace gui {

// The three texts of the results screen: the title with the place, the labels and the values
// (one per line, in the same order).
struct ResultTexts {
    std::string upper;
    std::string labels;
    std::string values;
};
ResultTexts BuildResultTexts(const RaceResults& results);

// What a finished or abandoned game leaves on top of the rebuilt menus, until the player closes it.
class ResultsForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/endform.form";

    ResultsForm();
    ~ResultsForm() override = default;

    // Shows the results in "upperpart", "vowels" and "stats".
    void SetStats(const RaceResults& results);
    const RaceResults& GetResults() const { return m_results; }

private:
    RaceResults m_results;
};

}  // namespace gui
