#pragma once
// Small helpers of the stage for the objects and texts that the scene builder
// gives it (src/scenes), any of which a scene may leave unset.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace sc::stage_ui {

inline void show(const Ref<GameObject>& o, bool shown) {
    if (o) {
        o->setActive(shown);
    }
}

inline bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

// A plain text (a number, or nothing): a term shown there before no longer
// follows the language.
inline void setText(const Ref<Text>& t, const std::string& s) {
    if (t) {
        if (auto* term = t->getComponent<LocalizedText>()) {
            term->setEnabled(false);
        }
        t->setText(s);
    }
}

// A term with its parameters "{0}", "{1}", ...: shown in the player's
// language, and again in a new one when the player switches.
inline void setTerm(const Ref<Text>& t, const std::string& term, const std::vector<std::string>& args) {
    if (!t) {
        return;
    }
    auto* localized = t->getComponent<LocalizedText>();
    if (!localized) {
        localized = &t->gameObject().addComponent<LocalizedText>();
    }
    localized->term = term;
    for (std::size_t i = 0; i < args.size(); ++i) {
        localized->setParameter(std::to_string(i), args[i]);
    }
    localized->setEnabled(true);
    localized->apply();
}

}  // namespace sc::stage_ui
