// Text from the keypad's number keys: a key pressed again within one second steps, in
// place, through its cycle of characters; a pause or another key fixes the character.
// Each page that takes typed text owns one instance and says, field by field, whether
// a key cycles or just inserts its digit.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

class QLineEdit;

// How a field takes the keys.
struct MultiTapField {
    bool cycleKey1;    // key 1 steps through its symbols; otherwise it inserts "1"
    bool cycleDigits;  // keys 2 to 9 step through their letters; otherwise they insert the digit
    bool acceptsPoint; // the point key inserts "."
};

namespace MultiTapFields {
constexpr MultiTapField digits = {false, false, true};  // addresses and numbers
constexpr MultiTapField port = {false, false, false};   // a port: digits only
constexpr MultiTapField userName = {false, true, true}; // letters on 2 to 9
constexpr MultiTapField password = {true, true, true};  // letters and symbols
} // namespace MultiTapFields

// A page's text field and the rule it takes the keys by.
struct TypedField {
    QLineEdit *field;
    MultiTapField rule;
};

// The fields of a camera's form (the manual add page, the device list's edit form).
std::vector<TypedField> cameraFormFields(QLineEdit *ip, QLineEdit *port, QLineEdit *username, QLineEdit *password,
                                         QLineEdit *id);

class MultiTapEntry : public QObject {
    Q_OBJECT

public:
    enum { KEY_NONE = -1, KEY_POINT = 10, NUMKEY_PERIOD_MS = 1000 };

    // `context` is the page's translation context: every inserted character is looked
    // up there first.
    MultiTapEntry(const char *context, QObject *parent);

    // The key (0 to 9, KEY_POINT) of a digit or point event of the keypad, KEY_NONE
    // for any other event type.
    static int keyOfEvent(int type);
    static bool isDeleteEvent(int type);

    // One digit or point key in `field` (null: nothing is inserted).
    void numkeyPressed(int key, QLineEdit *field, const MultiTapField &rule);
    // The same in whichever of the fields has the focus; with none, only the counting runs.
    void numkeyPressed(int key, const std::vector<TypedField> &fields);
    static QLineEdit *focusedField(const std::vector<TypedField> &fields);
    // The number, point and delete keys on a page with these fields: the digits and the
    // point are consumed, the delete key is passed on when a field had the focus and
    // consumed otherwise; nothing for any other event type.
    std::optional<bool> typingKey(int type, const std::vector<TypedField> &fields);
    // One multi-tap step of key 1 to 9 with its press count.
    void delNumber(int key, int keycount, QLineEdit *guip);
    void delNumber0(QLineEdit *guip);
    void delNumberpoint(QLineEdit *guip);
    // The delete key: the character before the cursor goes (the first one at the start).
    static void numkeyDelete(QLineEdit *field);

    int keycount() const { return mKeycount; }
    int previousKey() const { return mPreviousKey; }
    const QTimer &numkeyTimer() const { return mTimer; }

public slots:
    // End of the period: the next press of the same key starts a new character.
    void initNumkeyTimer();
    // The on-screen keyboard's finished text.
    void reciData(QLineEdit *lineEdit, QString value);

private:
    void insert(QLineEdit *guip, const char *character);
    // True while `field` still shows, at its cursor, the character the last press made.
    bool continuesCycle(int key, QLineEdit *field) const;
    void noteLastCharacter(QLineEdit *field);

    const char *mContext;
    QTimer mTimer;
    int mKeycount = 0;
    int mPreviousKey = KEY_NONE;
    // Where the last press left its character.
    QPointer<QLineEdit> mField;
    int mCursorAfter = -1;
    QString mTextAfter;
};
