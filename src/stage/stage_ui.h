#pragma once
// Small helpers of the stage for the objects and texts that the scene builder
// gives it (src/scenes), any of which a scene may leave unset.

#include <string>

#include "platform/engine.h"

namespace sc::stage_ui {

inline void show(const Ref<GameObject>& o, bool shown) {
    if (o) {
        o->setActive(shown);
    }
}

inline bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

inline void setText(const Ref<Text>& t, const std::string& s) {
    if (t) {
        t->setText(s);
    }
}

}  // namespace sc::stage_ui
