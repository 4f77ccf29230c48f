#pragma once
// The components a frame loop calls (every frame, or every physics step):
// those enabled on an active object, in creation order, so the loop never
// walks the many components of inactive panels and hidden pages.
//
// A component is added when its enabled step runs and removed when its
// disabled step runs, also while the loop walks the list. The walk keeps the
// order of creation: one added behind the walk waits for the next walk, one
// added ahead of it is reached, one removed is skipped. Removed entries are
// left empty during a walk and cleared after it.

#include <cstddef>
#include <vector>

namespace sc {
class Component;
}

namespace sc::detail {

class TickList {
public:
    // `order`: the component's place in creation order (its registry index).
    void add(Component& component, std::size_t order);
    void remove(std::size_t order);
    // Calls fn on each component of an order below `limit` (those made
    // before the walk began), in order.
    template <class Fn>
    void forEach(std::size_t limit, Fn&& fn) {
        walking_ = true;
        for (cursor_ = 0; cursor_ < entries_.size(); ++cursor_) {
            const Entry e = entries_[cursor_];
            if (e.order >= limit) {
                break;
            }
            if (e.component) {
                fn(*e.component);
            }
        }
        walking_ = false;
        clearEmpty();
    }
    // After the registry closed its gaps: every order read again from the
    // components (the order among them is unchanged).
    template <class OrderOf>
    void renumber(OrderOf&& orderOf) {
        clearEmpty(true);
        for (Entry& e : entries_) {
            e.order = orderOf(*e.component);
        }
    }
    std::size_t size() const { return entries_.size() - empty_; }

private:
    struct Entry {
        std::size_t order;
        Component* component;  // null once removed during a walk
    };
    void clearEmpty(bool all = false);

    std::vector<Entry> entries_;  // by order
    std::size_t empty_ = 0;
    std::size_t cursor_ = 0;
    bool walking_ = false;
};

}  // namespace sc::detail
