/*
 * Converts and checks calendar dates, reads the local date, and records resolution requests for
 * the headless platform.
 */
#include "engine/platform/platform.h"

#include <ctime>

namespace engine {

namespace {
bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
}  // namespace

// The proleptic Gregorian count: whole eras of 400 years, then the day within the era.
int64_t CalendarDate::DayNumber() const {
    // Years run from March here, so a leap day falls at the end of its year.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + doe - 719468;
}

bool CalendarDate::Valid() const {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const int last = month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
    return day <= last;
}

CalendarDate Platform::Today() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion yields the default date, 1970-01-01.
    if (!localtime_r(&now, &local)) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void HeadlessPlatform::SetResolution(int width, int height, bool fullScreen) {
    w_ = width;
    h_ = height;
    resolutionRequests.push_back({width, height, fullScreen});
}

}  // namespace engine
