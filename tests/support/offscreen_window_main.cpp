#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The window's QML module is linked statically: its plugin must be imported by name.
Q_IMPORT_QML_PLUGIN(TidemarkPlugin)

// Read by AddressSanitizer's leak checker, where the tests are built with it. Qt's software scene graph
// frees the textures of image items that went away (a language change rebuilds menus and chips) on its
// next frame, and none comes once a test ends and its window goes. Those textures, and only those, are
// not counted as leaks. Qt's libraries keep no frame pointers, so telling them apart from anything else
// takes the slow unwinder on every allocation; ten frames reach the functions named here (six did, here)
// at less than half the cost of the default thirty, which took most of these tests' time.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QSGRenderContext::textureForFactory\n"
           "leak:QQuickTextureFactory::textureFactoryForImage\n"
           "leak:QQuickImage::updatePaintNode\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:malloc_context_size=10";
}

// The window tests draw with no display, in the style the program itself uses.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle("Basic");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
