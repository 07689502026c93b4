#include "ui/Application.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// Loading the bitmap font makes Qt report its missing bearings many times over; that one
// report says nothing to the user, everything else goes on as before.
void FilterMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Message.contains(QLatin1String("Failed to compute left/right minimum bearings"))) return;
    if (PreviousHandler) PreviousHandler(Type, Context, Message);
}

// The fonts of a Windows .fon file (an NE executable) declare their 8-bit character set, for
// which FreeType offers no Unicode character map, so Qt would find no glyph in them. Marked
// as Macintosh fonts they get a map by character code, which Qt takes; codes 32..126 and
// 160..255 of the code page are the Unicode characters of the same number.
bool MarkFontsAsMacintosh(QByteArray& Data) {
    // -1 marks a value past the end; widened first, so that it does not become 0xFFFFFFFF.
    const auto u16 = [&](qint64 Offset) -> qint64 {
        if (Offset < 0 || Offset + 2 > Data.size()) return -1;
        return qint64(qFromLittleEndian<quint16>(Data.constData() + Offset));
    };
    const auto u32 = [&](qint64 Offset) -> qint64 {
        if (Offset < 0 || Offset + 4 > Data.size()) return -1;
        return qint64(qFromLittleEndian<quint32>(Data.constData() + Offset));
    };
    constexpr int RT_FONT = 0x8008, CharSetOffset = 85, MacCharSet = 77;
    if (!Data.startsWith("MZ")) return false;
    const qint64 ne = u32(0x3C);
    if (ne < 0 || Data.mid(ne, 2) != "NE") return false;
    const qint64 table = u16(ne + 0x24);
    if (table < 0) return false;
    qint64 p = ne + table;
    const qint64 shift = u16(p);
    if (shift < 0 || shift > 16) return false;
    p += 2;
    int marked = 0;
    // Resource types, each followed by its entries of 12 bytes; type 0 ends the table.
    for (qint64 type = u16(p); type > 0; type = u16(p)) {
        const qint64 count = u16(p + 2);
        if (count < 0) return false;
        p += 8;
        for (qint64 i = 0; i < count; ++i, p += 12) {
            const qint64 unit = u16(p);
            if (unit < 0) return false;
            const qint64 font = unit << shift;
            if (type == RT_FONT && font + CharSetOffset < Data.size()) {
                Data[font + CharSetOffset] = char(MacCharSet);
                ++marked;
            }
        }
    }
    return marked > 0;
}

void LoadFontOnce() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    PreviousHandler = qInstallMessageHandler(FilterMessages);
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("wine/fonts/sserife.fon"));
    if (file.isEmpty()) return;
    QFile fon(file);
    if (!fon.open(QIODevice::ReadOnly)) return;
    QByteArray data = fon.readAll();
    if (MarkFontsAsMacintosh(data)) QFontDatabase::addApplicationFontFromData(data);
}

}  // namespace

QFont DefaultFont() {
    LoadFontOnce();
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

void ApplyFont(QWidget* Widget) { Widget->setFont(DefaultFont()); }

QIcon ProgramIcon(const QString& IconBase) {
    QIcon icon;
    icon.addFile(IconBase + QStringLiteral("-16.png"), QSize(16, 16));
    icon.addFile(IconBase + QStringLiteral("-32.png"), QSize(32, 32));
    return icon;
}

QPalette ClassicPalette() {
    const QColor face(192, 192, 192), white(255, 255, 255), black(0, 0, 0), shadow(128, 128, 128);
    QPalette palette;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, face},
                                       {QPalette::Button, face},
                                       {QPalette::WindowText, black},
                                       {QPalette::ButtonText, black},
                                       {QPalette::Text, black},
                                       {QPalette::Base, white},
                                       {QPalette::AlternateBase, white},
                                       {QPalette::BrightText, white},
                                       {QPalette::Light, white},
                                       {QPalette::Midlight, QColor(223, 223, 223)},
                                       {QPalette::Mid, QColor(160, 160, 160)},
                                       {QPalette::Dark, shadow},
                                       {QPalette::Shadow, black},
                                       {QPalette::Highlight, QColor(0, 0, 128)},
                                       {QPalette::HighlightedText, white},
                                       {QPalette::ToolTipBase, QColor(255, 255, 225)},
                                       {QPalette::ToolTipText, black},
                                       {QPalette::PlaceholderText, shadow},
                                       {QPalette::Link, QColor(0, 0, 255)},
                                       {QPalette::LinkVisited, QColor(128, 0, 128)}})
        palette.setColor(role, colour);
    // Disabled controls: grey text etched in white, fields in the button face.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, shadow);
    palette.setColor(QPalette::Disabled, QPalette::Base, face);
    return palette;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the window title, then the icon's base name.
void SetupApplication(const QString& Title, const QString& IconBase) {
    // The style first: setting one puts back its own palette.
    if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(windows);
    QApplication::setPalette(ClassicPalette());
    QApplication::setApplicationDisplayName(Title);
    QApplication::setWindowIcon(ProgramIcon(IconBase));
    QApplication::setFont(DefaultFont());
}

namespace tagscope {

namespace {

// The folder's name for the signal handler, which may only use what is safe in a handler.
char RuntimeFolderName[4096];

// Ended by a signal, as by "kill" or Ctrl+C in a terminal, the program leaves no folder
// behind: it is removed (Qt puts nothing in it), then the signal ends the program as before.
extern "C" void RemoveRuntimeFolderAndDie(int Signal) {
    rmdir(RuntimeFolderName);
    raise(Signal);  // the handler was reset by SA_RESETHAND: the default action follows
}

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// One folder a process is looked after: the first that asks.
void RemoveOnSignals(const std::string& Folder) {
    if (RuntimeFolderName[0] || Folder.size() >= sizeof RuntimeFolderName) return;
    std::memcpy(RuntimeFolderName, Folder.c_str(), Folder.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveRuntimeFolderAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndingSignals) {
        struct sigaction before {};
        // A signal that was ignored or handled when the program started stays so.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL)
            sigaction(signal, &action, nullptr);
    }
}

void RestoreSignals(const std::string& Folder) {
    if (Folder != RuntimeFolderName) return;
    for (const int signal : EndingSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == RemoveRuntimeFolderAndDie)
            ::signal(signal, SIG_DFL);
    }
    RuntimeFolderName[0] = '\0';
}

}  // namespace

RuntimeFolder::RuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagscope-runtime-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return;  // Qt then says why it has none
    FPath = name.data();
    setenv("XDG_RUNTIME_DIR", FPath.c_str(), 1);
    RemoveOnSignals(FPath);
}

RuntimeFolder::~RuntimeFolder() {
    if (FPath.empty()) return;
    RestoreSignals(FPath);
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

}  // namespace tagscope
