#pragma once
// Translated terms. The table is the JSON asset "data/localization":
// {"languages": ["English", "Korean"], "terms": {term: {language: text}}}.
// A text may hold named parameters, "{[mul]}", filled by a LocalizedText.
// The language chosen is kept in the data folder ("language"); until one is
// chosen the system's locale decides (Korean for "ko...", else English).
// Choosing one redraws every LocalizedText shown.

#include <map>
#include <string>
#include <vector>

#include "platform/object.h"

namespace sc {

namespace Localization {
// Loads the table on first use; a missing table leaves every term as itself.
std::string translate(const std::string& term);
const std::string& language();
void setLanguage(const std::string& language);
std::vector<std::string> languages();
// The term in the current language with "{0}", "{1}", ... filled in order.
std::string format(const std::string& term, const std::vector<std::string>& args);
}  // namespace Localization

// Keeps a Text of the same object showing a term, in the current language,
// with its parameters filled (named "{[mul]}" or numbered "{0}"); on a text
// field, its placeholder.
class LocalizedText : public Component {
public:
    LocalizedText();
    ~LocalizedText() override;
    std::string term;
    void setParameter(const std::string& name, const std::string& value);
    // Writes the text now.
    void apply();

protected:
    void onEnable() override { apply(); }

private:
    std::map<std::string, std::string> params_;
};

}  // namespace sc
