/*
 * Joins three objects with Qt's default connection type, which picks direct or queued delivery at
 * each emit from the receiver's thread, so signals can cross threads.
 */
#include "startup.h"

#include "customevent.h"
#include "realtimedialog.h"
#include "serialport.h"

void connectStartUp(serialport *keypad, customEvent *dispatcher, RealtimeDialog *liveView)
{
    QObject::connect(keypad, &serialport::speed, liveView, &RealtimeDialog::dealspeed);
    QObject::connect(keypad, &serialport::sendSignal, dispatcher, &customEvent::getKey);
    QObject::connect(liveView, &RealtimeDialog::soundSig, keypad, &serialport::setSound);
    QObject::connect(liveView, &RealtimeDialog::languageSig, dispatcher, &customEvent::reTranslateAllUi);
}
