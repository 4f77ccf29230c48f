#pragma once
// Multicast events: any number of handlers, called in the order they were
// added. Assigning nullptr removes every handler at once. Invoking runs over a
// snapshot, so a handler may add, remove or clear handlers safely.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sc {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using HandlerId = std::uint64_t;

    Event() = default;

    HandlerId add(Handler handler) {
        const HandlerId id = ++lastId_;
        handlers_.emplace_back(id, std::move(handler));
        return id;
    }
    Event& operator+=(Handler handler) {
        add(std::move(handler));
        return *this;
    }
    void remove(HandlerId id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    Event& operator=(std::nullptr_t) {
        handlers_.clear();
        return *this;
    }

    void invoke(Args... args) const {
        const auto snapshot = handlers_;
        for (const auto& [id, handler] : snapshot) {
            handler(args...);
        }
    }
    void operator()(Args... args) const { invoke(std::forward<Args>(args)...); }

    bool empty() const { return handlers_.empty(); }
    std::size_t size() const { return handlers_.size(); }

private:
    std::vector<std::pair<HandlerId, Handler>> handlers_;
    HandlerId lastId_ = 0;
};

}  // namespace sc
