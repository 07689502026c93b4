#pragma once
// Helpers of the window tests.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/BrowserForm.h"
#include "ui/Dialogs.h"

// Records what ShowMessage would show, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder()
        : FPrevious(SetMessageSink([this](const QString& Text) { Texts.push_back(Text); })) {}
    ~MessageRecorder() { SetMessageSink(FPrevious); }
    std::vector<QString> Texts;

private:
    TMessageSink FPrevious;
};

// What the next modal message box showed; it is closed with its "OK" button.
struct SeenBox {
    bool Seen = false;
    QString Title, Text, Buttons;
    bool ButtonIcons = false;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::Information;
};

inline void CatchNextMessageBox(SeenBox& Box) {
    QTimer::singleShot(0, [&Box] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        Box.Seen = true;
        Box.Title = box->windowTitle();
        Box.Text = box->text();
        Box.Format = box->textFormat();
        Box.Icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            Box.Buttons += (Box.Buttons.isEmpty() ? "" : ",") + b->text();
            Box.ButtonIcons = Box.ButtonIcons || !b->icon().isNull();
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
}

// The process's current folder, changed for as long as it lives (the windows start there).
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& Folder)
        : FBefore(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(FBefore); }

private:
    std::filesystem::path FBefore;
};

inline QString Q(const std::string& Utf8) { return QString::fromStdString(Utf8); }

// Selects the listed file of that name, as a click on it does.
inline void SelectFile(TFileListBox& List, const std::string& Name) {
    for (int row = 0; row < List.Count(); ++row)
        if (List.Item(row) == Name) return List.SetItemIndex(row);
    ADD_FAILURE() << Name << " is not listed";
}

// The texts of the named edits, in the order given.
inline std::vector<QString> FieldTexts(const QWidget& Form,
                                       std::initializer_list<const char*> Names) {
    std::vector<QString> texts;
    for (const char* name : Names) texts.push_back(Form.findChild<QLineEdit*>(name)->text());
    return texts;
}

struct ControlPlace {
    const char* Name;
    QRect Geometry;
};
struct LabelCaption {
    const char* Name;
    const char* Caption;
};

// What both viewer windows must be: each control at its place and created in declaration
// order (the bevel lowered behind all others), the fixed window with its caption, font and
// icons, and plain-text labels centred vertically.
inline void ExpectViewerWindow(const TBrowserForm& Form, const QString& Title, QSize Client,
                               std::initializer_list<ControlPlace> Layout,
                               std::initializer_list<LabelCaption> Captions) {
    std::vector<std::string> order, expected;
    for (QObject* child : Form.children())
        if (child->isWidgetType() && !child->objectName().isEmpty())
            order.push_back(child->objectName().toStdString());
    for (const auto& [name, geometry] : Layout) {
        expected.push_back(name);
        const auto* control = Form.findChild<QWidget*>(name);
        ASSERT_TRUE(control) << name;
        EXPECT_EQ(control->geometry(), geometry) << name;
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "InfoBevel");
    order.erase(order.begin());
    expected.erase(std::find(expected.begin(), expected.end(), "InfoBevel"));
    EXPECT_EQ(order, expected);

    EXPECT_EQ(Form.objectName(), "MainForm");
    EXPECT_EQ(Form.windowTitle(), Title);
    EXPECT_EQ(QApplication::applicationDisplayName(), Title);
    EXPECT_EQ(Form.size(), Client);
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(QFontInfo(Form.font()).family(), "MS Sans Serif");
    EXPECT_EQ(Form.font().pixelSize(), 11);
    EXPECT_EQ(Form.IconImage->pixmap().size(), QSize(32, 32));
    const QList<QSize> iconSizes = QApplication::windowIcon().availableSizes();
    EXPECT_TRUE(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(32, 32)));

    for (const auto& [name, caption] : Captions) {
        const auto* label = Form.findChild<QLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    EXPECT_EQ(Form.CloseButton->text(), "Close");

    // The classic look: the window in the grey button face, the lowered frame dark grey above
    // and white below, the flat fields white inside a black line.
    EXPECT_EQ(QApplication::style()->name(), "windows");
    const QImage shot = const_cast<TBrowserForm&>(Form).grab().toImage();
    const QRect bevel = Form.InfoBevel->geometry();
    const QRect field = Form.findChild<QLineEdit*>()->geometry();
    const struct {
        const char* Where;
        QPoint At;
        QColor Colour;
    } pixels[] = {{"window", {4, 4}, QColor(192, 192, 192)},
                  {"frame above", {bevel.center().x(), bevel.top()}, QColor(128, 128, 128)},
                  {"frame below", {bevel.center().x(), bevel.bottom()}, QColor(255, 255, 255)},
                  {"field", {field.right() - 3, field.center().y()}, QColor(255, 255, 255)},
                  {"field's line", {field.right(), field.center().y()}, QColor(0, 0, 0)}};
    for (const auto& [where, at, colour] : pixels) EXPECT_EQ(shot.pixelColor(at), colour) << where;
}
