/*
 * Gives standard Qt widgets the plain look of the windows and turns 8-bit texts into Qt text. Two
 * kinds of input are kept apart: FromAnsi reads code page text, while DisplayName and PathText
 * decode file system bytes, the first for showing and the second unchanged.
 */
#include "ui/Controls.h"

#include <QFile>
#include <QLocale>
#include <QPainter>

#include "platform/Text.h"

using tagscope::AnsiToWide;
using tagscope::WideCharToAnsi;

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    // The frame is off because paintEvent draws its own border; the margins of 1 pixel keep the
    // text clear of it.
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
}

void TEdit::SetText(const QString& Text) {
    setText(Text);
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    setCursorPosition(0);
}

void TEdit::SetAnsiText(std::string_view Text) { SetText(FromAnsi(Text)); }

// The border is drawn after the base class has painted, or the edit's background would cover it. A
// 1-pixel pen reaches one pixel past the rectangle's size, hence the -1: a 100 x 20 edit draws 99
// x 19 and fills columns 0..99.
void TEdit::paintEvent(QPaintEvent* Event) {
    QLineEdit::paintEvent(Event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TLabel::TLabel(const QString& Caption, QWidget* Parent) : QLabel(Parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setText(Caption);
}

TBevel::TBevel(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lower();
}

TImage::TImage(QWidget* Parent) : QLabel(Parent) {}

void TImage::SetPicture(const QPixmap& Picture) {
    setPixmap(Picture);
    // The size is in logical pixels: an image 64 pixels wide with a device pixel ratio of 2 gives
    // a label 32 wide.
    resize(Picture.deviceIndependentSize().toSize());
}

QSize TRowHeightDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), FHeight};
}

QString FromAnsi(std::string_view Text) {
    const std::u16string wide = AnsiToWide(Text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

namespace {

// Characters that break a line of text or reorder the characters around them: a name such as
// "song\u202Eadc.mpc" would show as "songcpm.cda".
bool BreaksTheLine(char16_t C) {
    return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x061C || C == 0x200E || C == 0x200F ||
           (C >= 0x2028 && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

}  // namespace

QString DisplayName(std::string_view Name) {
    QString text = QFile::decodeName(QByteArray(Name.data(), static_cast<qsizetype>(Name.size())));
    // The test runs on decoded characters, not bytes, and replaces one for one, so the text keeps
    // its length. The result may no longer name the file.
    for (QChar& c : text)
        if (BreaksTheLine(c.unicode())) c = u'?';
    return text;
}

char DecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : WideCharToAnsi(point.at(0).unicode());
}

QString PathText(const std::string& Path) {
    return QFile::decodeName(QByteArray(Path.data(), static_cast<qsizetype>(Path.size())));
}
