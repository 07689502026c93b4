#include "ui/Application.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QWidget>
#include <QtEndian>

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

void SetupApplication(const QString& Title, const QString& IconBase) {
    QApplication::setApplicationDisplayName(Title);
    QApplication::setWindowIcon(ProgramIcon(IconBase));
    QApplication::setFont(DefaultFont());
}
