/*
 * Asks the session bus whether the menu registrar's name is taken, and answers false without a
 * connection.
 */
#include "app/global_menu_bar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

bool globalMenuBarAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar")).value();
}
