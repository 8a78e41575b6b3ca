// How the start-up joins the program's long-lived objects; the tests join theirs the
// same way.
#pragma once

class RealtimeDialog;
class customEvent;
class serialport;

// Joystick speeds and key values from the keypad link, the keypad sound and the
// language from the live view.
void connectStartUp(serialport *keypad, customEvent *dispatcher, RealtimeDialog *liveView);
