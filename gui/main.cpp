// kbd_gui: the GUI program on the device's screen, started once by kbd_core.
#include "appearance.h"
#include "customevent.h"
#include "realtimedialog.h"
#include "serialport.h"
#include "startup.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace {

enum { INPUT_RELEASE_DELAY_MS = 2000 };

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    applyStyleSheet(app);
    applyApplicationFont(app);

    // These three live as long as the process.
    auto *keypad = new serialport;
    auto *dispatcher = new customEvent;
    auto *liveView = new RealtimeDialog;

    connectStartUp(keypad, dispatcher, liveView);
    app.installTranslator(liveView->translator());
    liveView->show();
    keypad->setInputState(KEYPAD_INPUT_SHOWN);

    QTimer release;
    release.setSingleShot(true);
    release.setTimerType(Qt::PreciseTimer);
    release.setInterval(INPUT_RELEASE_DELAY_MS);
    QObject::connect(&release, &QTimer::timeout, [keypad] {
        keypad->setInputState(KEYPAD_INPUT_RELEASED);
        qDebug() << "initialized set to 2";
    });
    release.start();
    return app.exec();
}
