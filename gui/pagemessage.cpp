/*
 * Puts "message" into customEvent::moudle while the box is open, then restores the saved value, so
 * calls can nest.
 */
#include "pagemessage.h"

#include "customevent.h"

int showPageMessage(QWidget *page, const QString &text, MessageType type, MessageButtonType buttons)
{
    QString before = customEvent::moudle;
    customEvent::moudle = QStringLiteral("message");
    int answer = messageBox::showMessageBox(page, text, type, buttons, true);
    customEvent::moudle = before;
    return answer;
}
