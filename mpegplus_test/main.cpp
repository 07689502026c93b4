/*
 * Sets up the application's title and icon before building the window, then runs Qt's event loop.
 */
#include <QApplication>

#include "mpegplus_test/Main.h"
#include "ui/Application.h"

int main(int argc, char* argv[]) {
    const tagscope::RuntimeFolder Runtime;  // outlives the application object
    QApplication Application(argc, argv);
    InitApplication();
    TMainForm MainForm;
    MainForm.show();
    return Application.exec();
}
