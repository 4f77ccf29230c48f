/*
 * Gives the current time and date, and converts dates to and from day counts where 1970-01-01 is
 * day 0. A set time or date replaces the system clock until it is set to empty. The two are
 * independent: setting the time does not change today().
 */
#include "platform/calendar.h"

#include <ctime>

namespace sc {

namespace {
std::optional<Date> g_today;
std::optional<long long> g_now;
}  // namespace

long long Calendar::nowSeconds() { return g_now ? *g_now : static_cast<long long>(std::time(nullptr)); }

void Calendar::setNow(std::optional<long long> seconds) { g_now = seconds; }

LocalTime Calendar::localTime(long long seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min};
}

Date Calendar::today() {
    if (g_today) {
        return *g_today;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void Calendar::setToday(std::optional<Date> date) { g_today = date; }

// Howard Hinnant's days_from_civil: exact for every Gregorian date.
long long Calendar::daysFromCivil(const Date& date) {
    // The year starts in March here, which puts the leap day at its end: 1970-01-01 is taken as
    // month 10 of 1969 and comes out as 0.
    const long long y = static_cast<long long>(date.year) - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1
    // and year 399 within it.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long m = date.month;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date Calendar::civilFromDays(long long days) {
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February of
    // the following year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), m, d};
}

}  // namespace sc
