// The entry of the window tests: one QApplication for all tests of a program.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/Application.h"

int main(int argc, char** argv) {
    // ctest sets these; the defaults serve runs by hand and the listing of the tests.
    for (const auto& [name, value] :
         {std::pair{"QT_QPA_PLATFORM", "offscreen"}, std::pair{"QT_ENABLE_HIGHDPI_SCALING", "0"},
          std::pair{"QT_FONT_DPI", "96"}})
        if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
    // ctest gives a runtime folder; a run by hand or the listing at build time gets its own.
    const tagscope::RuntimeFolder runtime;
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
