// A page's modal message box: while it is open the keys are the box's (module
// "message"); afterwards they go back to whichever module held them before, the page's
// own or the menu's.
#pragma once

#include "messagebox.h"

#include <QString>

class QWidget;

int showPageMessage(QWidget *page, const QString &text, MessageType type,
                    MessageButtonType buttons = MESSAGE_BUTTON_OK);
