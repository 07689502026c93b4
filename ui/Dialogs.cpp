#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {
TMessageSink& Sink() {
    static TMessageSink sink;
    return sink;
}
}  // namespace

void ShowMessage(const QString& Text) {
    if (Sink()) {
        Sink()(Text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Text,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // Some styles put a picture on dialog buttons; the box has a plain "OK".
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
    box.exec();
}

TMessageSink SetMessageSink(TMessageSink NewSink) {
    TMessageSink old = std::move(Sink());
    Sink() = std::move(NewSink);
    return old;
}
