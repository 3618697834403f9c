#include "game/services/call_notifications.h"

#include <cstdio>

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "platform/device/device.h"
#include "platform/log/log.h"

int SecondsOfDay(const std::string& time) {
    if (auto full = engine::ParseDateTime(time)) return full->hour * 3600 + full->minute * 60 + full->second;
    int h = 0, m = 0, s = 0;
    char tail = 0;
    const int read = std::sscanf(time.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail);
    if ((read != 2 && read != 3) || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return 0;
    return h * 3600 + m * 60 + (read == 3 ? s : 0);
}

namespace {
engine::DateTime Now() {
    return Modules::device ? Modules::device->GetClock().Now() : engine::DateTime{};
}
}  // namespace

int CallNotifications::CountToDate(int m) const {
    if (m > 7) m -= 7;
    const int n = static_cast<int>(dayOfWeek.size());
    int count = 0;
    for (int i = m - 1; i >= 0 && i < n; ++i) {
        if (dayOfWeek[static_cast<std::size_t>(i)].alowRemind) break;
        ++count;
    }
    if (count > 0) return count;
    if (m - 1 < 1) return 0;
    for (int i = 0; i <= m - 2 && i < n; ++i)
        if (dayOfWeek[static_cast<std::size_t>(i)].alowRemind) return i;
    return m - 1;
}

int CallNotifications::SecondOnDate(int index) const {
    const engine::DateTime now = Now();
    const int at = index >= 0 && index < static_cast<int>(dayOfWeek.size())
                       ? SecondsOfDay(dayOfWeek[static_cast<std::size_t>(index)].time)
                       : 0;
    return at - (now.hour * 3600 + now.minute * 60 + now.second);
}

void CallNotifications::Schedule(int weekday) {
    if (notifier) notifier->Cancel(1);
    const int b = CountToDate(weekday + minDate);
    timeDelay = SecondOnDate(minDate + b - 1) + (minDate + b) * 86400;
    engine::Log("=====\nRimind after: ", minDate + b, " days count down: ", timeDelay, " secs\n======");
    if (!notifier) return;
    engine::notify::Notification n;
    n.id = 1;
    n.fireAt = engine::ToCalendarSeconds(Now()) + timeDelay;
    n.repeatSeconds = loopRemind ? timeDelay : 0;
    n.title = AllLanguages::Pick(AllLanguages::notifiTitle, Modules::indexLanguage);
    n.text = AllLanguages::Pick(AllLanguages::notifiContent, Modules::indexLanguage);
    notifier->Schedule(n);
}

void CallNotifications::Start() {
    // 1970-01-01 was a Thursday.
    const std::int64_t days = engine::ToCalendarSeconds(Now()) / 86400;
    Schedule(static_cast<int>(((days + 4) % 7 + 7) % 7));
}
