/*
 * Gives each field a filter that switches its echo mode on focus in and out, and lets every event
 * through so the field still handles it.
 */
#include "passwordecho.h"

#include <QEvent>
#include <QLineEdit>

void PasswordEcho::install(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    field->installEventFilter(new PasswordEcho(field));
}

bool PasswordEcho::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && event->type() == QEvent::FocusIn)
        field->setEchoMode(QLineEdit::Normal);
    else if (field && event->type() == QEvent::FocusOut)
        field->setEchoMode(QLineEdit::Password);
    return false;
}
