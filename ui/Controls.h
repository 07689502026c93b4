#pragma once
// The simple controls of the windows and the helpers that place them.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QStyledItemDelegate>
#include <string>
#include <string_view>
#include <utility>

// Creates a child control with its object name at its place in the parent's client area.
// Extra arguments go to the control's constructor, before the parent.
template <class T, class... Args>
T* MakeChild(QWidget* Parent, const char* Name, const QRect& Geometry, Args&&... A) {
    T* child = new T(std::forward<Args>(A)..., Parent);
    child->setObjectName(QString::fromLatin1(Name));
    child->setGeometry(Geometry);
    return child;
}

// A read-only edit with a flat 1-pixel border that the Tab key skips.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* Parent = nullptr);
    // Shows the start of the text, however long it is.
    void SetText(const QString& Text);
    // An 8-bit text in the system's code page.
    void SetAnsiText(std::string_view Text);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// A caption of fixed size, centred vertically, never read as markup.
class TLabel : public QLabel {
public:
    explicit TLabel(const QString& Caption, QWidget* Parent = nullptr);
};

// A lowered box frame that sits behind the controls it frames.
class TBevel : public QFrame {
public:
    explicit TBevel(QWidget* Parent = nullptr);
};

// A picture that sizes itself to its image.
class TImage : public QLabel {
public:
    explicit TImage(QWidget* Parent = nullptr);
    void SetPicture(const QPixmap& Picture);
};

// List rows of one fixed height.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    TRowHeightDelegate(int Height, QObject* Parent)
        : QStyledItemDelegate(Parent), FHeight(Height) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    int FHeight;
};

// An 8-bit text in the system's code page (Windows-1252) as Qt text.
QString FromAnsi(std::string_view Text);

// A file name or path (the file system's bytes) as the user sees it in a list or a message:
// control characters, line and paragraph separators and the marks and overrides of the text
// direction, which would break the line or reorder it, show as "?".
QString DisplayName(std::string_view Name);

// The user's decimal separator as the code page's character: the first character of the
// locale's setting, "." when it has none. Read anew on every call.
char DecimalSeparator();

// An 8-bit path (the file system's bytes) as Qt text, every character as it is.
QString PathText(const std::string& Path);
