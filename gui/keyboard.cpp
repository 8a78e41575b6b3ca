/*
 * Collects text in the keyboard's own line edit and emits it for the field a caller named. While
 * customEvent::moudle is "key", an application-wide event filter turns keypad events into focus
 * moves and clicks, and each button's click ends in btn_clicked, which separates function keys
 * from characters. The constructor takes the keypad through initKeyBoard and giveKeysBack returns
 * it, so a keyboard used again needs initKeyBoard first.
 */
#include "keyboard.h"

#include "customevent.h"
#include "pagekeys.h"
#include "ui_keyboard.h"

#include <QApplication>
#include <QDebug>

namespace {

const char keyboardStyle[] =
    "QDialog#keyBoard{ background: #BABABA}QPushButton{ border-radius: 3px; background: #FFFFFF; font-size: 18px; "
    "color: #8C8C8C; border: none;}QPushButton:hover{ background: #DBDBDB}QPushButton:focus{ background: #DBDBDB}";

// The joystick walks the keys in this order.
const char *const keyOrder[] = {
    "btn_1", "btn_2", "btn_3", "btn_4",      "btn_5",   "btn_6",   "btn_7", "btn_8", "btn_9", "btn_0",
    "btn_close", "btn_Q", "btn_W", "btn_E",  "btn_R",   "btn_T",   "btn_Y", "btn_U", "btn_I", "btn_O",
    "btn_P", "btn_symbol", "btn_A", "btn_S", "btn_D",   "btn_F",   "btn_G", "btn_H", "btn_J", "btn_K",
    "btn_L", "btn_del", "btn_change", "btn_Z", "btn_X", "btn_C",   "btn_V", "btn_B", "btn_N", "btn_M",
    "btn_enter"};
// Each character is also the end of a button's object name, and its place picks the entry of
// digitSymbols: "1" shows "[", "0" shows "-".
const char digitKeys[] = "1234567890";
// Pairs by place with letterSymbols, so both must keep the same order: place 0 gives Q the "_",
// place 24 gives N the "`".
const char letters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";

// The symbol page: the texts of the digit row, then of the letters in their rows
// (btn_M has none: it is hidden).
const char *const digitSymbols[] = {"[", "]", "{", "}", "#", "%", "^", "*", "+", "-"};
const char *const letterSymbols[] = {"_", "\\", "|", "~", "<", ">", "€", "￡", "￥", "·", "/", ":", ";",
                                     "(", ")", "$", "&&", "@", "\"", ".", ",", "?", "!", "'", "`"};

const char lowerCaseText[] = "abc";
const char upperCaseText[] = "ABC";
const char symbolsText[] = "#+=";

} // namespace

keyBoard::keyBoard(QWidget *parent) : QDialog(parent), ui(new Ui::keyBoard)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    move(100, 0);
    setStyleSheet(QString::fromLatin1(keyboardStyle));
    for (QPushButton *button : findChildren<QPushButton *>())
        connect(button, &QPushButton::clicked, this, &keyBoard::btn_clicked);
    qApp->installEventFilter(this);
    initKeyBoard();
}

keyBoard::~keyBoard()
{
    qApp->removeEventFilter(this);
    delete ui;
}

QList<QPushButton *> keyBoard::keys() const
{
    QList<QPushButton *> ordered;
    // The names must match the form's object names: findChild returns null for an unknown one.
    for (const char *name : keyOrder)
        ordered << findChild<QPushButton *>(QLatin1String(name));
    return ordered;
}

QList<QPushButton *> keyBoard::letterKeys() const
{
    QList<QPushButton *> found;
    for (const char *letter = letters; *letter; ++letter)
        found << findChild<QPushButton *>(QStringLiteral("btn_") + QLatin1Char(*letter));
    return found;
}

void keyBoard::getParentObjName(QString parentWin, QLineEdit *lineEdit)
{
    mParentWin = parentWin;
    // A QPointer, so it turns null if the field is destroyed while the keyboard is open, and Enter
    // then sends nothing.
    mTarget = lineEdit;
}

void keyBoard::initKeyBoard()
{
    ui->btn_1->setFocus(Qt::OtherFocusReason);
    // A second call while the keyboard already has the keys must not save "key" itself, or
    // giveKeysBack could hand them back to the keyboard.
    if (customEvent::moudle != QLatin1String("key"))
        mPreviousMoudle = customEvent::moudle;
    customEvent::moudle = QStringLiteral("key");
}

bool keyBoard::eventFilter(QObject *obj, QEvent *event)
{
    if (customEvent::moudle != QLatin1String("key"))
        return QDialog::eventFilter(obj, event);
    QList<QPushButton *> ordered = keys();
    // Stays -1 when no key of the keyboard has the focus; the three events below then do nothing.
    int at = -1;
    for (int index = 0; index < ordered.size(); ++index) {
        if (hasKeyFocus(ordered[index]))
            at = index;
    }
    switch (int(event->type())) {
    case EVENT_FOCUS_DOWN:
        // The walk does not wrap: down on btn_0 goes to btn_close, the next in keyOrder, but on
        // btn_enter it stays put.
        if (at >= 0 && at + 1 < ordered.size())
            ordered[at + 1]->setFocus(Qt::OtherFocusReason);
        break;
    case EVENT_FOCUS_UP:
        if (at > 0)
            ordered[at - 1]->setFocus(Qt::OtherFocusReason);
        break;
    case EVENT_CONFIRM:
        if (at >= 0)
            ordered[at]->click();
        break;
    default:
        break;
    }
    // The event is never consumed here, so it still reaches its receiver.
    return false;
}

void keyBoard::insertValue(QString value)
{
    ui->lineEdit->insert(value);
}

void keyBoard::deleteValue()
{
    ui->lineEdit->backspace();
}

void keyBoard::giveKeysBack()
{
    // The window named through getParentObjName comes first; the module saved by initKeyBoard
    // serves when none was named.
    customEvent::moudle = mParentWin.isEmpty() ? mPreviousMoudle : mParentWin;
    // Nothing typed stays behind for the next caller.
    ui->lineEdit->clear();
    close();
}

QPushButton *keyBoard::digitKey(int index) const
{
    return findChild<QPushButton *>(QStringLiteral("btn_") + QLatin1Char(digitKeys[index]));
}

void keyBoard::showLetters(bool upper)
{
    for (QPushButton *key : letterKeys()) {
        // Drops "btn_", so "btn_Q" gives "Q". Starting from the object name restores the letter
        // even after a symbol has replaced the key's text.
        QString letter = key->objectName().mid(4);
        key->setText(upper ? letter : letter.toLower());
    }
}

void keyBoard::showSymbols()
{
    QList<QPushButton *> lettersInRows = letterKeys();
    for (int index = 0; index < 10; ++index)
        digitKey(index)->setText(QString::fromUtf8(digitSymbols[index]));
    // 25 symbols against the 26 keys of letterKeys; the last key, btn_M, is left over and hidden.
    int count = int(sizeof letterSymbols / sizeof *letterSymbols);
    for (int index = 0; index < count; ++index)
        lettersInRows[index]->setText(QString::fromUtf8(letterSymbols[index]));
    ui->btn_M->hide();
    ui->btn_symbol->setText(QStringLiteral("..."));
    // A change of case would write letters over the symbols, so the key stays off until the
    // letters return.
    ui->btn_change->setEnabled(false);
}

void keyBoard::btn_clicked()
{
    // Null when the slot is called directly and not through a button's signal.
    auto *key = qobject_cast<QPushButton *>(sender());
    if (!key)
        return;
    QString name = key->objectName();
    if (key == ui->btn_del) {
        deleteValue();
    } else if (key == ui->btn_close) {
        giveKeysBack();
    } else if (key == ui->btn_enter) {
        // Only to a field its caller named; an empty line sends nothing.
        if (!ui->lineEdit->text().isEmpty() && mTarget)
            emit sendData(mTarget, ui->lineEdit->text());
        // Comes after the signal, because it clears the line edit whose text was just sent.
        giveKeysBack();
    } else if (key == ui->btn_change) {
        // The label itself holds the state: on "ABC" this press shows capitals and the label
        // becomes "abc".
        bool upper = ui->btn_change->text() == QLatin1String(upperCaseText);
        showLetters(upper);
        ui->btn_change->setText(QString::fromLatin1(upper ? lowerCaseText : upperCaseText));
    } else if (key == ui->btn_symbol) {
        if (ui->btn_symbol->text() == QLatin1String(symbolsText)) {
            showSymbols();
        } else {
            for (int index = 0; index < 10; ++index)
                digitKey(index)->setText(QString(QLatin1Char(digitKeys[index])));
            showLetters(false);
            ui->btn_M->show();
            ui->btn_change->setEnabled(true);
            ui->btn_symbol->setText(QString::fromLatin1(symbolsText));
        }
    } else {
        // A button draws "&&" as a single "&", so the label is doubled and the typed text is not.
        // Only the copy is changed.
        QString text = key->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (!text.isEmpty())
            insertValue(text);
        return; // a character: nothing of it goes to the log
    }
    qDebug() << "choice:" << name;
}
