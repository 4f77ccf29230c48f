#pragma once
// Calendar dates, the local date of today and the time now, from clocks
// tests can set.

#include <optional>

namespace sc {

struct Date {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    constexpr bool operator==(const Date&) const = default;
};

// A moment in local time, to the minute.
struct LocalTime {
    Date date;
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    constexpr bool operator==(const LocalTime&) const = default;
};

namespace Calendar {

// Seconds since 1970-01-01 00:00 UTC, or the moment a test set.
long long nowSeconds();
// Sets the moment nowSeconds() gives; none goes back to the system clock.
void setNow(std::optional<long long> seconds);
// That moment in the device's local time.
LocalTime localTime(long long seconds);

// Today in local time, or the date a test set.
Date today();
// Sets the date today() gives; none goes back to the system clock.
void setToday(std::optional<Date> date);

// Days since 1970-01-01 of a proleptic Gregorian date (negative before).
long long daysFromCivil(const Date& date);
// Whole days from the first date's midnight to the second date's.
inline long long daysBetween(const Date& from, const Date& to) {
    return daysFromCivil(to) - daysFromCivil(from);
}
// The date the given days after 1970-01-01.
Date civilFromDays(long long days);

}  // namespace Calendar

}  // namespace sc
