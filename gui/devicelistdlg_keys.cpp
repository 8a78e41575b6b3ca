// The device list page's keys: the joystick walks the table's rows, the list's buttons
// and the edit form; OK ticks a row, opens and closes the protocol list and presses
// buttons; the number keys type into the edit form. The directions are passed on after
// they acted; one deflection is one step.
#include "checktable.h"
#include "customevent.h"
#include "devicelistdlg.h"
#include "ui_devicelistdlg.h"

#include <QAbstractItemView>

void deviceListDlg::upFromSelectAll()
{
    int rows = ui->tableWidget->rowCount();
    if (rows == 0)
        return;
    ui->tableWidget->setFocus(Qt::OtherFocusReason);
    CheckTable::selectAndMark(ui->tableWidget, rows - 1);
}

bool deviceListDlg::stepUp()
{
    joystickStep([this] {
        if (hasKeyFocus(ui->tableWidget))
            CheckTable::stepUp(ui->tableWidget);
        else if (hasKeyFocus(ui->selectAllBtn))
            upFromSelectAll();
        else if (comboListHasFocus(ui->protocolCombo))
            stepComboList(ui->protocolCombo, -1);
        else
            moveFocus(mUpMoves);
        return true;
    });
    return false;
}

bool deviceListDlg::stepDown()
{
    joystickStep([this] {
        if (hasKeyFocus(ui->tableWidget))
            CheckTable::stepDown(ui->tableWidget, ui->selectAllBtn);
        else if (comboListHasFocus(ui->protocolCombo))
            stepComboList(ui->protocolCombo, 1);
        else
            moveFocus(mDownMoves);
        return true;
    });
    return false;
}

bool deviceListDlg::stepLeft()
{
    if (joystickReleased == 1 && hasKeyFocus(ui->tableWidget)) {
        // Leaving from the table frees the joystick for the menu's column.
        leavePage();
        joystickReleased = 1;
        return true;
    }
    joystickStep([this] {
        if (hasKeyFocus(ui->selectAllBtn))
            upFromSelectAll();
        else if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, -1);
        else
            moveFocus(mLeftMoves);
        return true;
    });
    return false;
}

bool deviceListDlg::stepRight()
{
    joystickStep([this] {
        if (hasKeyFocus(ui->tableWidget))
            CheckTable::leaveTo(ui->tableWidget, ui->selectAllBtn);
        else if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, 1);
        else if (!anyHasFocus(focusWidgets()))
            setChildFocus(); // the menu has just handed the page the keys
        else
            moveFocus(mRightMoves);
        return true;
    });
    return false;
}

bool deviceListDlg::confirm()
{
    if (hasKeyFocus(ui->tableWidget))
        CheckTable::toggleTick(ui->tableWidget, ui->tableWidget->currentRow());
    else
        confirmFocused({ui->protocolCombo}, this);
    return true;
}

bool deviceListDlg::leavePage()
{
    CheckTable::reset(ui->tableWidget);
    return leaveWith(focusWidgets(), {ui->protocolCombo});
}

std::optional<bool> deviceListDlg::pageKey(int type)
{
    if (std::optional<bool> typed = mEntry->typingKey(type, mFields))
        return typed;
    switch (type) {
    case EVENT_FOCUS_UP:
        return stepUp();
    case EVENT_FOCUS_DOWN:
        return stepDown();
    case EVENT_FOCUS_LEFT:
        return stepLeft();
    case EVENT_FOCUS_RIGHT:
        return stepRight();
    case EVENT_CONFIRM:
        return confirm();
    case EVENT_BACK:
        return leavePage();
    case EVENT_JOYSTICK_CENTRED:
        joystickCentred();
        return false;
    default:
        return std::nullopt;
    }
}
