#pragma once
// Error values for bad data: a missing asset, a broken chart or save. The
// message names the path and what is wrong; callers report it once and go on.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace sc {

struct Error {
    std::string message;
};

class Status {
public:
    Status() = default;
    static Status ok() { return Status(); }
    static Status error(std::string message) { return Status(std::move(message)); }

    bool isOk() const { return !failed_; }
    explicit operator bool() const { return isOk(); }
    const std::string& message() const { return message_; }

private:
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
    bool failed_ = false;
    std::string message_;
};

template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit on purpose
    Result(Error error) : v_(std::move(error)) {}  // NOLINT

    bool isOk() const { return v_.index() == 0; }
    explicit operator bool() const { return isOk(); }

    const T& value() const& {
        assert(isOk());
        return std::get<0>(v_);
    }
    T& value() & {
        assert(isOk());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(isOk());
        return std::get<0>(std::move(v_));
    }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // The message of a failed result; empty for a good one.
    const std::string& error() const {
        static const std::string none;
        return isOk() ? none : std::get<1>(v_).message;
    }
    Status status() const { return isOk() ? Status::ok() : Status::error(error()); }

private:
    std::variant<T, Error> v_;
};

}  // namespace sc
