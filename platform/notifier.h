#pragma once

#include <QString>
#include <functional>

// What the session asks of the desktop's notifications. A post returns at once; a desktop without a
// notification service shows nothing, with no error.
class Notifier {
  public:
    virtual ~Notifier() = default;

    // Posts a notification. With an `actionLabel`, it carries a button of that label whose press runs
    // `action` on the main thread, for as long as this notifier lives; with `clicked`, a click on the
    // notification itself runs that.
    virtual void post(const QString& summary, const QString& body, const QString& actionLabel = {},
                      std::function<void()> action = nullptr, std::function<void()> clicked = nullptr) = 0;
};
