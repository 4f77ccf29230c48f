/*
 * Haptic calls are appended to a bounded record and, when a rumble is installed, also turned into
 * motor strengths. Translation looks a term up in a table loaded on first use, under a language
 * settled from the data folder's saved choice or else the system's locale. Changing the language
 * saves it in the data folder and re-applies the registered texts, which join g_texts when
 * constructed and leave it when destroyed. Both halves keep their state in the file-level
 * variables below.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "engine/haptics_internal.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/haptics.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace sc {

// --- haptics --------------------------------------------------------------------

namespace {
std::vector<Haptics::Call> g_hapticCalls;
detail::Rumble g_rumble;

void record(Haptics::Call call) {
    // Dropping the older half at once spares a shift of the whole vector on each call: at 256
    // entries the oldest 128 go, and the next 128 calls append without erasing.
    if (g_hapticCalls.size() >= detail::HAPTIC_RECORD_LIMIT) {
        g_hapticCalls.erase(g_hapticCalls.begin(), g_hapticCalls.begin() + detail::HAPTIC_RECORD_LIMIT / 2);
    }
    g_hapticCalls.push_back(std::move(call));
}

// A controller has a heavy low-frequency motor and a light high-frequency
// one: frequency 0 is all low motor, 1 all high.
void rumble(float amplitude, float frequency, double seconds) {
    // Calling an empty std::function throws, so a missing rumble ends here; the call is already in
    // the record.
    if (!g_rumble || seconds <= 0.0) {
        return;
    }
    const float a = std::clamp(amplitude, 0.0f, 1.0f);
    const float f = std::clamp(frequency, 0.0f, 1.0f);
    // The two strengths add up to the amplitude: 0.8 at frequency 0.25 gives 0.6 on the low motor
    // and 0.2 on the high one.
    g_rumble(a * (1.0f - f), a * f, seconds);
}
}  // namespace

void detail::setRumble(Rumble r) { g_rumble = std::move(r); }

void Haptics::playEmphasis(float amplitude, float frequency) {
    // The record keeps the values as passed, before clamping, and a duration of 0 even though the
    // motor runs for EMPHASIS_SECONDS.
    record({"emphasis", amplitude, frequency, 0.0f});
    rumble(amplitude, frequency, detail::EMPHASIS_SECONDS);
}

void Haptics::playConstant(float amplitude, float frequency, float seconds) {
    record({"constant", amplitude, frequency, seconds});
    rumble(amplitude, frequency, seconds);
}

// This is the live record, not a copy: later calls grow or trim it, so references to its elements
// do not last.
const std::vector<Haptics::Call>& Haptics::calls() { return g_hapticCalls; }
void Haptics::clearCalls() { g_hapticCalls.clear(); }

// --- localisation -------------------------------------------------------------------

namespace {

// terms maps each term to an object of language name to text; languages lists the names that
// setLanguage and a saved choice may use.
struct Table {
    std::vector<std::string> languages;
    Json terms = Json::object();
};

std::optional<Table> g_table;
std::string g_language = "English";
bool g_languageChosen = false;  // else the saved choice or the system's is read on first use
std::string g_languageFolder;   // the data folder it was read for
// Pointers without ownership; the constructor and destructor of LocalizedText keep the set to
// living objects.
std::set<LocalizedText*> g_texts;

constexpr const char* LANGUAGE_FILE = "language";
constexpr const char* DEFAULT_LANGUAGE = "English";

const Table& table() {
    if (!g_table) {
        // Set before loading, so a failed load leaves an empty table and is not tried again at
        // every lookup. Terms then translate to themselves.
        g_table = Table{};
        auto json = Assets::loadJson("data/localization");
        if (!json) {
            Log::warn("localisation: {}", json.error());
        } else if (json.value().contains("terms") && json.value()["terms"].is_object()) {
            g_table->terms = json.value()["terms"];
            if (json.value().contains("languages")) {
                for (const auto& l : json.value()["languages"]) {
                    if (l.is_string()) {
                        g_table->languages.push_back(l.get<std::string>());
                    }
                }
            }
        }
    }
    return *g_table;
}

// With an empty table no name is known, not even the default language.
bool known(const std::string& language) {
    const auto& ls = table().languages;
    return std::find(ls.begin(), ls.end(), language) != ls.end();
}

// The language of the system's locale: Korean for "ko...", else English.
std::string systemLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is set and not empty decides: LC_ALL=C with LANG=ko_KR.UTF-8
        // gives English.
        if (v && *v) {
            return std::string_view(v).starts_with("ko") ? "Korean" : DEFAULT_LANGUAGE;
        }
    }
    return DEFAULT_LANGUAGE;
}

void chooseLanguage() {
    // Read once per data folder: a game has one, tests have one each.
    std::string folder = Files::dataFolder().string();
    if (g_languageChosen && folder == g_languageFolder) {
        return;
    }
    // Marked as chosen before the file is read, so the early returns below count too and a bad
    // file is logged once, not at every translation.
    g_languageChosen = true;
    g_languageFolder = std::move(folder);
    g_language = DEFAULT_LANGUAGE;
    const auto file = Files::dataFolder() / LANGUAGE_FILE;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        auto text = Files::readText(file, Files::SETTINGS_FILE);
        if (!text) {
            Log::error("localisation: {}; {} is used", text.error(), DEFAULT_LANGUAGE);
            return;
        }
        std::string saved = text.value();
        // setLanguage ends the file with a newline, so "Korean\n" has to become "Korean" to match
        // the table. The cast is needed because isspace is undefined for negative char values.
        while (!saved.empty() && std::isspace(static_cast<unsigned char>(saved.back()))) {
            saved.pop_back();
        }
        if (known(saved)) {
            g_language = saved;
            return;
        }
        Log::error("localisation: {} names no language of the table; {} is used", file.string(),
                   DEFAULT_LANGUAGE);
        return;
    }
    const std::string system = systemLanguage();
    // The system's choice is not written to the file, so it is looked up again on the next start
    // until setLanguage saves one.
    g_language = known(system) ? system : DEFAULT_LANGUAGE;
}

}  // namespace

// The loaded table stays; only the choice of language is made again.
void detail::resetLanguage() {
    g_languageChosen = false;
    g_language = DEFAULT_LANGUAGE;
}

std::string Localization::translate(const std::string& term) {
    chooseLanguage();
    const Table& t = table();
    auto it = t.terms.find(term);
    // A missing term, or below a missing language, shows the term itself rather than an empty
    // text.
    if (it == t.terms.end() || !it->is_object()) {
        return term;
    }
    auto l = it->find(g_language);
    if (l == it->end() || !l->is_string()) {
        return term;
    }
    return l->get<std::string>();
}

const std::string& Localization::language() {
    chooseLanguage();
    return g_language;
}

void Localization::setLanguage(const std::string& language) {
    // Settles the choice first; otherwise the next translate would do so and overwrite the
    // language set here.
    chooseLanguage();
    if (!known(language)) {
        Log::error("localisation: \"{}\" is not a language of the table", language);
        return;
    }
    g_language = language;
    // A failed write is only logged: the new language still applies to this run.
    if (Status s = Files::writeTextAtomic(Files::dataFolder() / LANGUAGE_FILE, language + "\n"); !s) {
        Log::error("localisation: the choice of language is not kept: {}", s.message());
    }
    // Every text on screen follows at once; hidden ones follow when shown.
    const std::vector<LocalizedText*> texts(g_texts.begin(), g_texts.end());
    for (LocalizedText* t : texts) {
        // The loop walks a copy because apply may create or destroy texts. The set is asked before
        // the pointer is used, as the text may be gone by then.
        if (g_texts.count(t) && t->isActiveAndEnabled()) {
            t->apply();
        }
    }
}

LocalizedText::LocalizedText() { g_texts.insert(this); }
LocalizedText::~LocalizedText() { g_texts.erase(this); }
std::vector<std::string> Localization::languages() { return table().languages; }

std::string Localization::format(const std::string& term, const std::vector<std::string>& args) {
    std::string text = translate(term);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string key = "{" + std::to_string(i) + "}";
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), args[i]);
            // Resuming after the inserted text keeps an argument that contains its own
            // placeholder, such as "{0}" for index 0, from being replaced forever.
            at += args[i].size();
        }
    }
    return text;
}

// Only stores the value; the text shows it after the next apply.
void LocalizedText::setParameter(const std::string& name, const std::string& value) { params_[name] = value; }

void LocalizedText::apply() {
    // Starts from the untouched translation each time, so the placeholders are still there when a
    // parameter or the language changes.
    std::string text = Localization::translate(term);
    for (const auto& [name, value] : params_) {
        const std::string key = "{[" + name + "]}";
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), value);
            at += value.size();
        }
    }
    if (auto* t = gameObject().getComponent<Text>()) {
        t->setText(std::move(text));
    }
}

}  // namespace sc
