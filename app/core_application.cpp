#include "app/core_application.h"

#include "app/arguments.h"

#include <clocale>

std::unique_ptr<QCoreApplication> makeCoreApplication() {
    // QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tidemark";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}
