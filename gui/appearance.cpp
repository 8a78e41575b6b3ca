/*
 * Gives the whole application its style sheet and font, and sets the letter spacing of single
 * widgets; the functions share no state.
 */
#include "appearance.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QWidget>

void applyStyleSheet(QApplication &app)
{
    QFile file(QStringLiteral(":/static/css/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray content = file.readAll();
    int end = content.indexOf('\0');
    if (end >= 0)
        content.truncate(end);
    app.setStyleSheet(QString::fromLatin1(content));
    file.close();
}

void applyApplicationFont(QApplication &app)
{
    app.setFont(QFont(QStringLiteral("ttf-wqy-microhei"), 10, QFont::Normal, false));
}

void setLetterSpacing(QWidget *widget, double pixels)
{
    QFont font = widget->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    // The spacing was set on a copy, so the widget takes it only through this call.
    widget->setFont(font);
}
