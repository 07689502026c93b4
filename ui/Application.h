#pragma once
// What both programs set on the application object and their windows.
#include <QFont>
#include <QIcon>
#include <QString>

class QWidget;

// The window font: "MS Sans Serif" at 11 pixels (the bitmap font of the Wine fonts, loaded
// from its file since fontconfig does not offer it), with Liberation Sans and DejaVu Sans
// to fall back on.
QFont DefaultFont();
void ApplyFont(QWidget* Widget);

// The program's icon in 16 x 16 and 32 x 32 pixels: IconBase + "-16.png" and "-32.png".
QIcon ProgramIcon(const QString& IconBase);

// Application title (the caption of message boxes), icon and font.
void SetupApplication(const QString& Title, const QString& IconBase);
