// What the menu pages' key tables share: focus steps from one widget to another and
// the popup list of a combo box worked from the keypad; the menu's column asks which
// widget takes the keys here too.
#pragma once

#include <QList>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

// The widget that takes the keys in the window of `inWindow`: the focus widget of the
// open popup list, else of that window. Not Qt's application focus (hasFocus): that
// waits for the platform to activate a window just shown or uncovered, and the keys
// queued behind the key that showed it would find no widget with it.
QWidget *keyFocusWidget(const QWidget *inWindow);
// Whether `widget` is shown and takes the keys.
bool hasKeyFocus(const QWidget *widget);

// A focus step: from the widget that has the focus to `to`, or to `ifDisabled` while
// `to` is disabled. The target is set explicitly, whatever the focus chain holds.
struct FocusMove {
    QWidget *from;
    QWidget *to;
    QWidget *ifDisabled = nullptr;
};

// Takes the step whose `from` has the focus; false when none does.
bool moveFocus(const std::vector<FocusMove> &moves);
// Whether one of the page's widgets has the focus (none: the menu has the keys' focus).
bool anyHasFocus(const QList<QWidget *> &widgets);

// A combo box's popup list: open with the focus in it, closed with the focus back on
// the box, and stepped (the box's current item follows the list at once).
bool comboListHasFocus(QComboBox *combo);
void openComboList(QComboBox *combo);
void closeComboList(QComboBox *combo);
void stepComboList(QComboBox *combo, int delta);
// Up or down: a step of the open list among `combos`, else the focus step.
void stepListOrFocus(const std::vector<QComboBox *> &combos, int delta, const std::vector<FocusMove> &moves);
// OK: a focused combo box opens its list, a focused list closes, a focused button of
// the page is pressed.
void confirmFocused(const std::vector<QComboBox *> &combos, QWidget *page);
// Gives the combo box a plain list as its popup.
void setPlainComboList(QComboBox *combo);

// The joystick in a line edit: the cursor one character left (delta -1) or right
// (+1), from either end round to the other.
void stepCursor(QLineEdit *edit, int delta);
