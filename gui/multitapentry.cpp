#include "multitapentry.h"

#include "customevent.h"
#include "pagekeys.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

// The characters of each key, the digit first; after the last one the cycle starts
// again with the digit.
const char *const cycle1[] = {"1", "~", "@", "#", "_", "^", "*", "%", "/", ",", ".", "+", ":", ";", "=", "$", "!", "?"};
const char *const cycle2[] = {"2", "a", "b", "c", "A", "B", "C"};
const char *const cycle3[] = {"3", "d", "e", "f", "D", "E", "F"};
const char *const cycle4[] = {"4", "g", "h", "i", "G", "H", "I"};
const char *const cycle5[] = {"5", "j", "k", "l", "J", "K", "L"};
const char *const cycle6[] = {"6", "m", "n", "o", "M", "N", "O"};
const char *const cycle7[] = {"7", "p", "q", "r", "s", "P", "Q", "R", "S"};
const char *const cycle8[] = {"8", "t", "u", "v", "T", "U", "V"};
const char *const cycle9[] = {"9", "w", "x", "y", "z", "W", "X", "Y", "Z"};

struct Cycle {
    const char *const *characters;
    int length;
};

template <size_t N> constexpr Cycle cycleOf(const char *const (&characters)[N])
{
    return {characters, int(N)};
}

const Cycle cycles[10] = {
    {nullptr, 0},    cycleOf(cycle1), cycleOf(cycle2), cycleOf(cycle3), cycleOf(cycle4),
    cycleOf(cycle5), cycleOf(cycle6), cycleOf(cycle7), cycleOf(cycle8), cycleOf(cycle9),
};

// The keypad's digit and point events (key values 13 to 15, 23 to 25, 33 to 35, 44, 45).
struct KeyEvent {
    int type;
    int key;
};

const KeyEvent keyEvents[] = {{275, 1},
                              {276, 2},
                              {277, 3},
                              {291, 4},
                              {292, 5},
                              {293, 6},
                              {307, 7},
                              {308, 8},
                              {309, 9},
                              {322, 0},
                              {323, MultiTapEntry::KEY_POINT}};

} // namespace

MultiTapEntry::MultiTapEntry(const char *context, QObject *parent) : QObject(parent), mContext(context)
{
    mTimer.setInterval(NUMKEY_PERIOD_MS);
    mTimer.setTimerType(Qt::PreciseTimer);
    connect(&mTimer, &QTimer::timeout, this, &MultiTapEntry::initNumkeyTimer);
}

int MultiTapEntry::keyOfEvent(int type)
{
    for (const KeyEvent &entry : keyEvents) {
        if (entry.type == type)
            return entry.key;
    }
    return KEY_NONE;
}

bool MultiTapEntry::isDeleteEvent(int type)
{
    return type == EVENT_KEY_DELETE;
}

bool MultiTapEntry::continuesCycle(int key, QLineEdit *field) const
{
    // A press replaces only the character that the previous press of the same key
    // put there: not one of another field, nor one the cursor or a delete has left.
    return key == mPreviousKey && field == mField && field->cursorPosition() == mCursorAfter &&
           field->text() == mTextAfter;
}

void MultiTapEntry::noteLastCharacter(QLineEdit *field)
{
    mField = field;
    mCursorAfter = field->cursorPosition();
    mTextAfter = field->text();
}

std::vector<TypedField> cameraFormFields(QLineEdit *ip, QLineEdit *port, QLineEdit *username, QLineEdit *password,
                                         QLineEdit *id)
{
    return {{ip, MultiTapFields::digits},
            {port, MultiTapFields::port},
            {username, MultiTapFields::userName},
            {password, MultiTapFields::password},
            {id, MultiTapFields::digits}};
}

std::optional<bool> MultiTapEntry::typingKey(int type, const std::vector<TypedField> &fields)
{
    int key = keyOfEvent(type);
    if (key != KEY_NONE) {
        numkeyPressed(key, fields);
        return true;
    }
    if (!isDeleteEvent(type))
        return std::nullopt;
    QLineEdit *field = focusedField(fields);
    numkeyDelete(field);
    return field == nullptr;
}

QLineEdit *MultiTapEntry::focusedField(const std::vector<TypedField> &fields)
{
    for (const TypedField &typed : fields) {
        if (hasKeyFocus(typed.field))
            return typed.field;
    }
    return nullptr;
}

void MultiTapEntry::numkeyPressed(int key, const std::vector<TypedField> &fields)
{
    for (const TypedField &typed : fields) {
        if (hasKeyFocus(typed.field)) {
            numkeyPressed(key, typed.field, typed.rule);
            return;
        }
    }
    numkeyPressed(key, nullptr, MultiTapFields::digits);
}

void MultiTapEntry::numkeyPressed(int key, QLineEdit *field, const MultiTapField &rule)
{
    if (key == 0 || key == KEY_POINT) {
        // These end the cycle for the next digit but leave the period running.
        mPreviousKey = key;
        if (!field)
            return;
        if (key == 0)
            delNumber0(field);
        else if (rule.acceptsPoint)
            delNumberpoint(field);
        return;
    }
    if (key < 1 || key > 9)
        return;
    if (!field || !continuesCycle(key, field)) {
        mPreviousKey = key;
        mTimer.stop();
        mKeycount = 0;
    }
    mTimer.start();
    ++mKeycount;
    if (!field)
        return;
    bool cycling = key == 1 ? rule.cycleKey1 : rule.cycleDigits;
    if (cycling)
        delNumber(key, mKeycount, field);
    else
        insert(field, cycles[key].characters[0]);
    noteLastCharacter(field);
}

void MultiTapEntry::delNumber(int key, int keycount, QLineEdit *guip)
{
    if (key < 1 || key > 9 || keycount < 0 || !guip)
        return;
    const Cycle &cycle = cycles[key];
    int phase = keycount % cycle.length;
    if (phase == 1 && keycount < cycle.length) {
        insert(guip, cycle.characters[0]);
        return;
    }
    // A later press: the character in front of the cursor makes way for the next one.
    guip->cursorBackward(false);
    guip->del();
    insert(guip, cycle.characters[phase == 0 ? cycle.length - 1 : phase - 1]);
}

void MultiTapEntry::delNumber0(QLineEdit *guip)
{
    insert(guip, "0");
}

void MultiTapEntry::delNumberpoint(QLineEdit *guip)
{
    insert(guip, ".");
}

void MultiTapEntry::numkeyDelete(QLineEdit *field)
{
    if (!field)
        return;
    field->cursorBackward(false);
    field->del();
}

void MultiTapEntry::initNumkeyTimer()
{
    mTimer.stop();
    mKeycount = 0;
}

void MultiTapEntry::reciData(QLineEdit *lineEdit, QString value)
{
    if (lineEdit)
        lineEdit->setText(value);
}

void MultiTapEntry::insert(QLineEdit *guip, const char *character)
{
    guip->insert(QCoreApplication::translate(mContext, character));
}
