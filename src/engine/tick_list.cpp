/*
 * Keeps entries sorted by order and finds them by binary search, so components can come and go
 * while forEach walks the list. Removal only nulls an entry and counts it in empty_; clearEmpty
 * compacts the vector later, outside a walk. The walk shares cursor_ with add, which corrects it
 * when an insertion moves the entries.
 */
#include "engine/tick_list.h"

#include <algorithm>

namespace sc::detail {

namespace {
template <class Entries>
auto at(Entries& entries, std::size_t order) {
    return std::lower_bound(entries.begin(), entries.end(), order,
                            [](const auto& e, std::size_t o) { return e.order < o; });
}
}  // namespace

void TickList::add(Component& component, std::size_t order) {
    auto it = at(entries_, order);
    // An entry emptied earlier under the same order is filled again, so it no longer counts as
    // empty.
    if (it != entries_.end() && it->order == order) {
        if (!it->component) {
            --empty_;
        }
        it->component = &component;
        return;
    }
    const auto index = static_cast<std::size_t>(it - entries_.begin());
    entries_.insert(it, Entry{order, &component});
    // The insertion moved the entry being called up by one. With cursor_ at 2 and an insertion at
    // 1 it now sits at 3; without the step the walk would call it a second time.
    if (walking_ && index <= cursor_) {
        ++cursor_;  // behind the walk: keeps its place for the next one
    }
}

void TickList::remove(std::size_t order) {
    auto it = at(entries_, order);
    if (it == entries_.end() || it->order != order || !it->component) {
        return;
    }
    it->component = nullptr;
    ++empty_;
    clearEmpty();
}

void TickList::clearEmpty(bool all) {
    // Erasing during a walk would shift entries under cursor_. Otherwise the erase waits until a
    // quarter are empty: of 20 entries, 4 empty ones stay and the fifth clears them. renumber
    // passes all, since it dereferences each component.
    if (walking_ || empty_ == 0 || (!all && empty_ * 4 < entries_.size())) {
        return;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.component == nullptr; });
    empty_ = 0;
}

}  // namespace sc::detail
