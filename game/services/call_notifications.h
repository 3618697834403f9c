// The reminder: at every start the single pending reminder (id 1) is replaced by one due a few days later
// on an allowed day at that day's time, repeating by default.
#pragma once

#include <string>
#include <vector>

#include "platform/notify/notify.h"
#include "platform/scene/scene.h"

/// One day of the week of the reminder's table.
struct DayOfWeek {
    std::string dayName;
    bool alowRemind = true;
    std::string time;  ///< the reminder's time of day on this day, "HH:MM:SS" (or a whole date and time)
};

class CallNotifications : public engine::Behaviour<CallNotifications> {
public:
    /// Sunday first; every day allowed, in the evening.
    std::vector<DayOfWeek> dayOfWeek = {{"Sunday", true, "19:00:00"},   {"Monday", true, "19:00:00"},
                                        {"Tuesday", true, "19:00:00"},  {"Wednesday", true, "19:00:00"},
                                        {"Thursday", true, "19:00:00"}, {"Friday", true, "19:00:00"},
                                        {"Saturday", true, "19:00:00"}};
    int minDate = 4;
    int timeDelay = 10;  ///< seconds until the reminder; computed at start
    bool loopRemind = true;
    engine::notify::Notifier* notifier = nullptr;  ///< where the reminder goes; none: only computed

    /// The extra days past `minDateRemind` that the allowed days ask for.
    int CountToDate(int minDateRemind) const;
    /// Seconds from the device's time of day to entry `index`'s time of day (negative once it is past).
    int SecondOnDate(int index) const;
    /// The computation and the scheduling of the start, also for a given day of the week (0 = Sunday).
    void Schedule(int weekday);

    void Start() override;
};

/// The reminder's time of day from a table entry's text; 00:00:00 when it does not parse.
int SecondsOfDay(const std::string& time);
