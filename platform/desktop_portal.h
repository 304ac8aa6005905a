#pragma once

#include <QString>

// Where the desktop portal's front end answers on the session bus: every portal interface is on this one
// object of this one service.
namespace DesktopPortal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace DesktopPortal
