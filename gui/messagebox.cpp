#include "messagebox.h"

#include "customevent.h"
#include "ui_messagebox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>

bool messageBox::isTrue = false;
int messageBox::sClosingLoops = 0;

namespace {

const char *const messageIcons[] = {
    ":/static/images/information.png", ":/static/images/warning.png", ":/static/images/question.png",
    ":/static/images/success.png",     ":/static/images/error.png",
};

// Where a single button stands.
const QPoint singleButtonPosition(230, 140);

} // namespace

messageBox::messageBox(QWidget *parent) : QDialog(parent), ui(new Ui::messageBox)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    connect(ui->btn_ok, &QPushButton::clicked, this, &messageBox::onOkClicked);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &messageBox::onCancelClicked);
    qApp->installEventFilter(this);
}

messageBox::~messageBox()
{
    qApp->removeEventFilter(this);
    delete ui;
}

int messageBox::showMessageBox(QWidget *parent, const QString &text, MessageType type, MessageButtonType buttons,
                               bool modal)
{
    auto *box = new messageBox(parent);
    box->setContentText(text);
    box->setMessageType(type);
    box->setButtonType(buttons);
    if (parent && parent->metaObject()->indexOfSignal("msgCloseSig()") >= 0)
        connect(parent, SIGNAL(msgCloseSig()), box, SLOT(closeMsglog()));
    if (!modal) {
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return -1;
    }
    int result = box->exec();
    delete box;
    return result;
}

void messageBox::setContentText(const QString &text)
{
    ui->content_text->setText(text);
}

void messageBox::setMessageType(MessageType type)
{
    if (type >= MESSAGE_INFORMATION && type <= MESSAGE_ERROR)
        ui->content_icon->setPixmap(QPixmap(QString::fromLatin1(messageIcons[type])));
    else
        ui->content_icon->clear();
}

void messageBox::setButtonType(MessageButtonType buttons)
{
    ui->btn_ok->setVisible(buttons != MESSAGE_BUTTON_CANCEL && buttons != MESSAGE_BUTTON_NONE);
    ui->btn_cancel->setVisible(buttons != MESSAGE_BUTTON_OK && buttons != MESSAGE_BUTTON_NONE);
    switch (buttons) {
    case MESSAGE_BUTTON_OK:
        ui->btn_ok->move(singleButtonPosition);
        ui->btn_ok->setFocus();
        break;
    case MESSAGE_BUTTON_CANCEL:
        ui->btn_cancel->move(singleButtonPosition);
        ui->btn_cancel->setFocus();
        break;
    case MESSAGE_BUTTON_NONE:
        // No button can take the focus: the box holds it, so no key presses a hidden button.
        setFocus();
        break;
    default:
        ui->btn_ok->setFocus();
        break;
    }
}

int messageBox::exec()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    isTrue = true;
    QEventLoop loop;
    mLoop = &loop;
    loop.exec();
    mLoop = nullptr;
    if (mClosing) {
        mClosing = false;
        --sClosingLoops;
    }
    return mResult;
}

bool messageBox::closing()
{
    return sClosingLoops > 0;
}

void messageBox::onOkClicked()
{
    mResult = MESSAGE_RESULT_OK;
    close();
}

void messageBox::onCancelClicked()
{
    mResult = MESSAGE_RESULT_CANCEL;
    close();
}

void messageBox::closeMsglog()
{
    onOkClicked();
}

void messageBox::closeEvent(QCloseEvent *event)
{
    if (mLoop && !mClosing) {
        mClosing = true;
        ++sClosingLoops;
        // The joystick came back to the centre while the box ran, which no window saw
        // under the box's module: the one the box returns to gets it once the box's
        // caller has gone on (a step that opened the box ends first), before the keys
        // queued behind the closing one, else its next step would wait for another.
        if (mJoystickCentred && parentWidget())
            QCoreApplication::postEvent(parentWidget(), new MyEvent(QEvent::Type(EVENT_JOYSTICK_CENTRED)));
        mLoop->quit();
    }
    isTrue = false;
    event->accept();
}

bool messageBox::bothButtonsVisible() const
{
    return !ui->btn_ok->isHidden() && !ui->btn_cancel->isHidden();
}

bool messageBox::stepFocus(QPushButton *from, QPushButton *to, bool forward)
{
    if (!bothButtonsVisible())
        return false;
    if (focusWidget() == from) {
        focusNextPrevChild(forward);
        to->setFocus();
    }
    return true;
}

bool messageBox::eventFilter(QObject *watched, QEvent *event)
{
    if (!isTrue)
        return QDialog::eventFilter(watched, event);
    switch (int(event->type())) {
    case EVENT_MESSAGE_UP:
        return stepFocus(ui->btn_cancel, ui->btn_ok, false);
    case EVENT_MESSAGE_DOWN:
        return stepFocus(ui->btn_ok, ui->btn_cancel, true);
    case EVENT_JOYSTICK_CENTRED:
        mJoystickCentred = true;
        return false;
    case EVENT_MESSAGE_PRESS:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            if (!button->isHidden())
                button->click();
        }
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void messageBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(QColor(204, 0, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    QDialog::paintEvent(event);
}
