/*
 * Works out which widget has the keys and moves focus, lists and cursors from there. The functions
 * keep no state of their own: each call starts from keyFocusWidget, so an open popup list takes
 * precedence over the window behind it. Pages pass in their combo boxes and move tables, and
 * stepListOrFocus and confirmFocused try the boxes first.
 */
#include "pagekeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

QWidget *keyFocusWidget(const QWidget *inWindow)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget();
    return inWindow->window()->focusWidget();
}

bool hasKeyFocus(const QWidget *widget)
{
    return widget->isVisible() && keyFocusWidget(widget) == widget;
}

bool moveFocus(const std::vector<FocusMove> &moves)
{
    for (const FocusMove &move : moves) {
        if (!hasKeyFocus(move.from))
            continue;
        // The fallback itself is not tested for being enabled, so a table must name one that is.
        QWidget *target = move.ifDisabled && !move.to->isEnabled() ? move.ifDisabled : move.to;
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool anyHasFocus(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        if (hasKeyFocus(widget))
            return true;
    }
    return false;
}

bool comboListHasFocus(QComboBox *combo)
{
    return hasKeyFocus(combo->view());
}

void openComboList(QComboBox *combo)
{
    combo->showPopup();
    combo->view()->setFocus(Qt::OtherFocusReason);
}

void closeComboList(QComboBox *combo)
{
    combo->setFocus(Qt::OtherFocusReason);
    combo->hidePopup();
}

void stepComboList(QComboBox *combo, int delta)
{
    int index = combo->currentIndex() + delta;
    // The list stops at both ends. In an empty box the index is -1, and a step of +1 gives 0,
    // which equals the count and is refused.
    if (index < 0 || index >= combo->count())
        return;
    combo->setCurrentIndex(index);
    combo->view()->setCurrentIndex(combo->model()->index(index, combo->modelColumn()));
}

void stepListOrFocus(const std::vector<QComboBox *> &combos, int delta, const std::vector<FocusMove> &moves)
{
    for (QComboBox *combo : combos) {
        if (comboListHasFocus(combo)) {
            stepComboList(combo, delta);
            return;
        }
    }
    moveFocus(moves);
}

void confirmFocused(const std::vector<QComboBox *> &combos, QWidget *page)
{
    for (QComboBox *combo : combos) {
        if (hasKeyFocus(combo)) {
            openComboList(combo);
            return;
        }
        if (comboListHasFocus(combo)) {
            closeComboList(combo);
            return;
        }
    }
    auto *button = qobject_cast<QPushButton *>(keyFocusWidget(page));
    // The window's focus may be on a button outside this page, which must not be clicked from
    // here.
    if (button && page->isAncestorOf(button))
        button->click();
}

void setPlainComboList(QComboBox *combo)
{
    combo->setView(new QListView);
}

void stepCursor(QLineEdit *edit, int delta)
{
    int at = edit->cursorPosition();
    int end = edit->text().size();
    // With three characters, left from 0 goes to 3 and right from 3 to 0; in an empty field the
    // cursor stays at 0.
    if (delta < 0)
        edit->setCursorPosition(at > 0 ? at - 1 : end);
    else
        edit->setCursorPosition(at < end ? at + 1 : 0);
}
