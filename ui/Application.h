#pragma once
// What both programs set on the application object and their windows.
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <string>

class QWidget;

// The window font: "MS Sans Serif" at 11 pixels (the bitmap font of the Wine fonts, loaded
// from its file since fontconfig does not offer it), with Liberation Sans and DejaVu Sans
// to fall back on.
QFont DefaultFont();
void ApplyFont(QWidget* Widget);

// The program's icon in 16 x 16 and 32 x 32 pixels: IconBase + "-16.png" and "-32.png".
QIcon ProgramIcon(const QString& IconBase);

// The colours of the classic desktop: grey button faces (192, 192, 192) lit white above and
// left, shaded dark grey and black below and right; windows in the button face; white lists
// and edit fields; a navy selection.
QPalette ClassicPalette();

// Application title (the caption of message boxes), icon and font, and the look of the
// classic small utility: Qt's "Windows" style with ClassicPalette.
void SetupApplication(const QString& Title, const QString& IconBase);

namespace tagscope {

// Qt wants a private runtime folder named by XDG_RUNTIME_DIR and complains on every start
// when it is not set (as for root, or a start outside a login session). Made before the
// application object: when the variable is unset or empty, a new folder of mode 0700 under
// TMPDIR (default /tmp) is named by it, and removed, with what it holds, when this ends.
class RuntimeFolder {
public:
    RuntimeFolder();
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    // The folder made, or "" when the variable was set already (or no folder could be made).
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

}  // namespace tagscope
