#include <QApplication>

#include "mpegplus_test/Main.h"

int main(int argc, char* argv[]) {
    QApplication Application(argc, argv);
    InitApplication();
    TMainForm MainForm;
    MainForm.show();
    return Application.exec();
}
