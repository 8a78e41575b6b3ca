// The search page's keys: the joystick walks the result table, the four buttons and
// the login fields; OK ticks a row or presses a button (the search button starts a
// search); the number keys type the login. One deflection is one step, and neither a
// direction nor OK acts while a search is on its way.
#include "autosearchdlg.h"
#include "checktable.h"
#include "customevent.h"
#include "ui_autosearchdlg.h"

void autoSearchDlg::toLastRow()
{
    int rows = ui->searchTable->rowCount();
    if (rows == 0)
        return;
    ui->searchTable->setFocus(Qt::OtherFocusReason);
    CheckTable::selectAndMark(ui->searchTable, rows - 1);
}

bool autoSearchDlg::stepUp()
{
    return joystickStep([this] {
        if (hasKeyFocus(ui->searchTable))
            CheckTable::stepUp(ui->searchTable);
        else if (hasKeyFocus(ui->freshBtn))
            toLastRow();
        else
            moveFocus(mUpMoves);
        return true;
    });
}

bool autoSearchDlg::stepDown()
{
    return joystickStep([this] {
        if (hasKeyFocus(ui->searchTable))
            CheckTable::stepDown(ui->searchTable, ui->freshBtn);
        else
            moveFocus(mDownMoves);
        return true;
    });
}

std::optional<bool> autoSearchDlg::stepLeft()
{
    if (hasKeyFocus(ui->searchTable)) {
        leavePage();
        joystickReleased = 1;
        return true;
    }
    if (!anyHasFocus(focusWidgets()))
        return false; // nothing of the page has the focus: not the page's step
    return joystickStep([this] {
        if (hasKeyFocus(ui->freshBtn))
            toLastRow();
        else if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, -1);
        else
            moveFocus(mLeftMoves);
        return true;
    });
}

bool autoSearchDlg::stepRight()
{
    return joystickStep([this] {
        if (hasKeyFocus(ui->searchTable))
            CheckTable::leaveTo(ui->searchTable, ui->freshBtn);
        else if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, 1);
        else if (!moveFocus(mRightMoves))
            setAutoChildFocus(); // the menu has just handed the page the keys
        return true;
    });
}

bool autoSearchDlg::confirm()
{
    if (hasKeyFocus(ui->searchTable)) {
        CheckTable::toggleTick(ui->searchTable, ui->searchTable->currentRow());
    } else if (hasKeyFocus(ui->freshBtn)) {
        searchStarted = 1;
        ui->freshBtn->click();
    } else {
        confirmFocused({}, this);
    }
    return true;
}

bool autoSearchDlg::leavePage()
{
    CheckTable::reset(ui->searchTable);
    return leaveWith(focusWidgets());
}

std::optional<bool> autoSearchDlg::pageKey(int type)
{
    if (std::optional<bool> typed = mEntry->typingKey(type, mFields))
        return typed;
    bool direction = type >= EVENT_FOCUS_UP && type <= EVENT_FOCUS_RIGHT;
    if (direction && joystickReleased != 1)
        return true;
    // While a search is on its way neither a direction nor OK acts: the results are
    // not there yet, and the search button starts no second search.
    if ((direction || type == EVENT_CONFIRM) && searchBusy == 1)
        return true;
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
        return joystickCentred();
    default:
        return std::nullopt;
    }
}
