#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The window's QML module is linked statically: its plugin must be imported by name.
Q_IMPORT_QML_PLUGIN(TidemarkPlugin)

// The window tests draw with no display, in the style the program itself uses.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle("Basic");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
