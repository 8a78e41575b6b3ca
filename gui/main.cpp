// kbd_gui: the GUI program on the device's screen, started once by kbd_core.
#include "customevent.h"
#include "realtimedialog.h"
#include "serialport.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QTimer>

namespace {

enum { INPUT_RELEASE_DELAY_MS = 2000 };

void applyStyleSheet(QApplication &app)
{
    QFile file(QStringLiteral(":/static/css/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray content = file.readAll();
    int end = content.indexOf('\0');
    if (end >= 0)
        content.truncate(end);
    app.setStyleSheet(QString::fromLatin1(content));
    file.close();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    applyStyleSheet(app);
    app.setFont(QFont(QStringLiteral("ttf-wqy-microhei"), 10, QFont::Normal, false));

    // These three live as long as the process.
    auto *keypad = new serialport;
    auto *dispatcher = new customEvent;
    auto *liveView = new RealtimeDialog;

    QObject::connect(keypad, &serialport::speed, liveView, &RealtimeDialog::dealspeed);
    QObject::connect(keypad, &serialport::sendSignal, dispatcher, &customEvent::getKey);
    QObject::connect(liveView, &RealtimeDialog::soundSig, keypad, &serialport::setSound);
    QObject::connect(liveView, &RealtimeDialog::languageSig, dispatcher, &customEvent::reTranslateAllUi);
    app.installTranslator(liveView->translator());
    liveView->show();
    keypad->setInputState(KEYPAD_INPUT_SHOWN);

    QTimer release;
    release.setSingleShot(true);
    release.setInterval(INPUT_RELEASE_DELAY_MS);
    QObject::connect(&release, &QTimer::timeout, [keypad] {
        keypad->setInputState(KEYPAD_INPUT_RELEASED);
        qDebug() << "initialized set to 2";
    });
    release.start();
    return app.exec();
}
